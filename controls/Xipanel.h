// TXiPanel: a container panel that paints its whole face itself — a two-colour
// gradient (horizontal, vertical or diagonal), up to two bevel frames and its
// caption. Both application windows use one as their background.
#pragma once

#include "TColor.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace Xi {
class PixelCanvas;
}

namespace Xipanel {
Q_NAMESPACE

enum TFillDirection : std::uint8_t { fdHorizontal, fdVertical, fdDiagonal };
Q_ENUM_NS(TFillDirection)

// The panel's own schemes; the button's enumeration of the same name differs.
enum TColorScheme : std::uint8_t { csCustom, csDesert, csGrass, csSilver, csSky, csRose, csSun };
Q_ENUM_NS(TColorScheme)

enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
Q_ENUM_NS(TBevelCut)

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

}  // namespace Xipanel

class TXiPanel : public QWidget {
    Q_OBJECT
    // Declared in the order a stored layout restores them: the four colours
    // (each marks the scheme custom), then the scheme (a named one overwrites
    // them), then the direction. Write accessors follow both of uic's paths:
    // setProperty() with stdset="0", setXxx() by naming convention otherwise.
    Q_PROPERTY(TColor ColorFace READ ColorFace WRITE setColorFace)
    Q_PROPERTY(TColor ColorGrad READ ColorGrad WRITE setColorGrad)
    Q_PROPERTY(TColor ColorLight READ ColorLight WRITE setColorLight)
    Q_PROPERTY(TColor ColorDark READ ColorDark WRITE setColorDark)
    Q_PROPERTY(Xipanel::TColorScheme ColorScheme READ ColorScheme WRITE setColorScheme)
    Q_PROPERTY(Xipanel::TFillDirection FillDirection READ FillDirection WRITE setFillDirection)
    Q_PROPERTY(Xipanel::TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(Xipanel::TBevelCut BevelInner READ BevelInner WRITE setBevelInner)
    Q_PROPERTY(Xipanel::TBevelCut BevelOuter READ BevelOuter WRITE setBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE setBevelWidth)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    enum ColorIndex { ciFace = 0, ciGrad = 1, ciLight = 2, ciDark = 3 };

    explicit TXiPanel(QWidget* parent = nullptr);

    TColor ColorFace() const { return FColorFace; }
    TColor ColorGrad() const { return FColorGrad; }
    TColor ColorLight() const { return FColorLight; }
    TColor ColorDark() const { return FColorDark; }
    Xipanel::TColorScheme ColorScheme() const { return FColorScheme; }
    Xipanel::TFillDirection FillDirection() const { return FFillDirection; }
    Xipanel::TAlignment Alignment() const { return FAlignment; }
    Xipanel::TBevelCut BevelInner() const { return FBevelInner; }
    Xipanel::TBevelCut BevelOuter() const { return FBevelOuter; }
    int BevelWidth() const { return FBevelWidth; }
    QString Caption() const { return FCaption; }

    // Writer of the four colours (index 0 face, 1 grad, 2 light, 3 dark; other
    // indexes store nothing). Always switches the scheme to csCustom.
    void SetColors(int index, TColor value);
    // Stores the scheme; a named one sets all four colours (face always white).
    void SetColorScheme(Xipanel::TColorScheme value);
    void SetFillDirection(Xipanel::TFillDirection value);
    void SetAlignment(Xipanel::TAlignment value);
    void SetBevelInner(Xipanel::TBevelCut value);
    void SetBevelOuter(Xipanel::TBevelCut value);
    // At least 1; smaller values are raised to 1.
    void SetBevelWidth(int value);
    void SetCaption(const QString& value);

    void setColorFace(TColor v) { SetColors(ciFace, v); }
    void setColorGrad(TColor v) { SetColors(ciGrad, v); }
    void setColorLight(TColor v) { SetColors(ciLight, v); }
    void setColorDark(TColor v) { SetColors(ciDark, v); }
    void setColorScheme(Xipanel::TColorScheme v) { SetColorScheme(v); }
    void setFillDirection(Xipanel::TFillDirection v) { SetFillDirection(v); }
    void setAlignment(Xipanel::TAlignment v) { SetAlignment(v); }
    void setBevelInner(Xipanel::TBevelCut v) { SetBevelInner(v); }
    void setBevelOuter(Xipanel::TBevelCut v) { SetBevelOuter(v); }
    void setBevelWidth(int v) { SetBevelWidth(v); }
    void setCaption(const QString& v) { SetCaption(v); }

    // The whole face as the next paint will show it (width() x height(), RGB32).
    QImage RenderFace() const;
    // The same face for a screen with this device pixel ratio: above 1, every
    // logical pixel becomes a block of identical device pixels and the text is
    // drawn at the device's resolution (the image carries the ratio).
    QImage RenderFace(qreal devicePixelRatio) const;

    // Fills `rect` with n + 1 lines from `begin` to `end` (n = width, height or
    // their sum by direction), clipped to `rect`.
    void GradientFillRect(Xi::PixelCanvas& canvas, const QRect& rect, TColor begin, TColor end,
                          Xipanel::TFillDirection direction) const;
    // `count` one-pixel rings from inset `inset` inwards, over the panel's size.
    void DrawFrame(Xi::PixelCanvas& canvas, int inset, int count, TColor topLeft,
                   TColor bottomRight) const;
    // One bevel outline: left and top edges (with both left corners) in
    // `topLeft`, right edge (with both right corners) and bottom in `bottomRight`.
    void DrawBevel(Xi::PixelCanvas& canvas, int x, int y, int w, int h, TColor topLeft,
                   TColor bottomRight) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TColor FColorFace = clWhite;
    TColor FColorGrad = clWhite;
    TColor FColorLight = clWhite;
    TColor FColorDark = clWhite;
    Xipanel::TFillDirection FFillDirection = Xipanel::fdVertical;
    Xipanel::TColorScheme FColorScheme = Xipanel::csCustom;
    Xipanel::TAlignment FAlignment = Xipanel::taCenter;
    Xipanel::TBevelCut FBevelInner = Xipanel::bvNone;
    Xipanel::TBevelCut FBevelOuter = Xipanel::bvRaised;
    int FBevelWidth = 1;
    QString FCaption;
};

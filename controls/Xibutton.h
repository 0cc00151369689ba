// TXiButton: a push button that draws every pixel itself — a gradient or solid
// face, a one-pixel border, optional bevel lines, an optional glyph beside the
// caption and a focus rectangle — in four looks (normal, pointer over, pressed,
// disabled), each with its own six colours. It behaves as a dialog button:
// Space and Enter click it, it can be the window's default (Enter) or cancel
// (Escape) button, it answers its caption's accelerator character, and a click
// hands its ModalResult to its window.
#pragma once

#include "ButtonDraw.h"
#include "TColor.h"

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>

namespace Xi {
class PixelCanvas;
}

namespace Xibutton {
Q_NAMESPACE

enum TBtnState : std::uint8_t { bsNormal, bsOver, bsDown };
Q_ENUM_NS(TBtnState)

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
Q_ENUM_NS(TButtonLayout)

// The button's own schemes; the panel's enumeration of the same name differs.
enum TColorScheme : std::uint8_t {
    csNeoDesert,
    csNeoSky,
    csNeoGrass,
    csNeoSilver,
    csNeoRose,
    csNeoSun,
    csDesert,
    csGrass,
    csSky,
    csSun,
    csRose,
    csSilver,
    csCustom
};
Q_ENUM_NS(TColorScheme)

// The 25 colours' indexes and their count, as the drawing core names them.
using Xi::button::TColorIndex;
using enum Xi::button::TColorIndex;
using Xi::button::ColorCount;

}  // namespace Xibutton

class TXiButton : public QWidget {
    Q_OBJECT
    // Declared in the order a stored layout restores them: the 25 colours (each
    // marks the scheme custom), then the scheme (a named one overwrites them and
    // sets Gradient), then the rest; Gradient restored after the scheme has the
    // last word. Write accessors follow both of uic's paths: setProperty() with
    // stdset="0", setXxx() by naming convention otherwise.
    Q_PROPERTY(TColor ColorFace READ ColorFace WRITE setColorFace)
    Q_PROPERTY(TColor ColorGrad READ ColorGrad WRITE setColorGrad)
    Q_PROPERTY(TColor ColorDark READ ColorDark WRITE setColorDark)
    Q_PROPERTY(TColor ColorLight READ ColorLight WRITE setColorLight)
    Q_PROPERTY(TColor ColorBorder READ ColorBorder WRITE setColorBorder)
    Q_PROPERTY(TColor ColorText READ ColorText WRITE setColorText)
    Q_PROPERTY(TColor OverColorFace READ OverColorFace WRITE setOverColorFace)
    Q_PROPERTY(TColor OverColorGrad READ OverColorGrad WRITE setOverColorGrad)
    Q_PROPERTY(TColor OverColorDark READ OverColorDark WRITE setOverColorDark)
    Q_PROPERTY(TColor OverColorLight READ OverColorLight WRITE setOverColorLight)
    Q_PROPERTY(TColor OverColorBorder READ OverColorBorder WRITE setOverColorBorder)
    Q_PROPERTY(TColor OverColorText READ OverColorText WRITE setOverColorText)
    Q_PROPERTY(TColor DownColorFace READ DownColorFace WRITE setDownColorFace)
    Q_PROPERTY(TColor DownColorGrad READ DownColorGrad WRITE setDownColorGrad)
    Q_PROPERTY(TColor DownColorDark READ DownColorDark WRITE setDownColorDark)
    Q_PROPERTY(TColor DownColorLight READ DownColorLight WRITE setDownColorLight)
    Q_PROPERTY(TColor DownColorBorder READ DownColorBorder WRITE setDownColorBorder)
    Q_PROPERTY(TColor DownColorText READ DownColorText WRITE setDownColorText)
    Q_PROPERTY(TColor DisabledColorFace READ DisabledColorFace WRITE setDisabledColorFace)
    Q_PROPERTY(TColor DisabledColorGrad READ DisabledColorGrad WRITE setDisabledColorGrad)
    Q_PROPERTY(TColor DisabledColorDark READ DisabledColorDark WRITE setDisabledColorDark)
    Q_PROPERTY(TColor DisabledColorLight READ DisabledColorLight WRITE setDisabledColorLight)
    Q_PROPERTY(TColor DisabledColorBorder READ DisabledColorBorder WRITE setDisabledColorBorder)
    Q_PROPERTY(TColor DisabledColorText READ DisabledColorText WRITE setDisabledColorText)
    Q_PROPERTY(TColor ColorFocusRect READ ColorFocusRect WRITE setColorFocusRect)
    Q_PROPERTY(Xibutton::TColorScheme ColorScheme READ ColorScheme WRITE setColorScheme)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE setCtl3D)
    Q_PROPERTY(Xibutton::TButtonLayout Layout READ Layout WRITE setLayout)
    Q_PROPERTY(QPixmap Glyph READ GlyphPixmap WRITE setGlyph)
    Q_PROPERTY(int Spacing READ Spacing WRITE setSpacing)
    Q_PROPERTY(bool TransparentGlyph READ TransparentGlyph WRITE setTransparentGlyph)
    Q_PROPERTY(bool Gradient READ Gradient WRITE setGradient)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE setHotTrack)
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Default READ Default WRITE setDefault)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(bool TabStop READ TabStop WRITE setTabStop)

public:
    explicit TXiButton(QWidget* parent = nullptr);
    ~TXiButton() override;

    // --- colours -----------------------------------------------------------
    TColor Color(int index) const;  // 0..24; clBlack for any other index
    // The single write path of all 25 colours: stores the colour at `index`
    // (0..24, others store nothing) and marks the scheme csCustom.
    void SetColors(int index, TColor value);
    Xibutton::TColorScheme ColorScheme() const { return FColorScheme; }
    // A named scheme writes its colours (25, or 21 for a solid one) and
    // Gradient; csCustom changes nothing but the stored value.
    void SetColorScheme(Xibutton::TColorScheme value);
    // The current colours as 25 text lines ("ColorFace:= $00C6ECFF;" ...).
    QStringList GetColorScheme() const;

    TColor ColorFace() const { return FColors[Xibutton::ciColorFace]; }
    TColor ColorGrad() const { return FColors[Xibutton::ciColorGrad]; }
    TColor ColorDark() const { return FColors[Xibutton::ciColorDark]; }
    TColor ColorLight() const { return FColors[Xibutton::ciColorLight]; }
    TColor ColorBorder() const { return FColors[Xibutton::ciColorBorder]; }
    TColor ColorText() const { return FColors[Xibutton::ciColorText]; }
    TColor OverColorFace() const { return FColors[Xibutton::ciOverColorFace]; }
    TColor OverColorGrad() const { return FColors[Xibutton::ciOverColorGrad]; }
    TColor OverColorDark() const { return FColors[Xibutton::ciOverColorDark]; }
    TColor OverColorLight() const { return FColors[Xibutton::ciOverColorLight]; }
    TColor OverColorBorder() const { return FColors[Xibutton::ciOverColorBorder]; }
    TColor OverColorText() const { return FColors[Xibutton::ciOverColorText]; }
    TColor DownColorFace() const { return FColors[Xibutton::ciDownColorFace]; }
    TColor DownColorGrad() const { return FColors[Xibutton::ciDownColorGrad]; }
    TColor DownColorDark() const { return FColors[Xibutton::ciDownColorDark]; }
    TColor DownColorLight() const { return FColors[Xibutton::ciDownColorLight]; }
    TColor DownColorBorder() const { return FColors[Xibutton::ciDownColorBorder]; }
    TColor DownColorText() const { return FColors[Xibutton::ciDownColorText]; }
    TColor DisabledColorFace() const { return FColors[Xibutton::ciDisabledColorFace]; }
    TColor DisabledColorGrad() const { return FColors[Xibutton::ciDisabledColorGrad]; }
    TColor DisabledColorDark() const { return FColors[Xibutton::ciDisabledColorDark]; }
    TColor DisabledColorLight() const { return FColors[Xibutton::ciDisabledColorLight]; }
    TColor DisabledColorBorder() const { return FColors[Xibutton::ciDisabledColorBorder]; }
    TColor DisabledColorText() const { return FColors[Xibutton::ciDisabledColorText]; }
    TColor ColorFocusRect() const { return FColors[Xibutton::ciColorFocusRect]; }

    void setColorFace(TColor v) { SetColors(Xibutton::ciColorFace, v); }
    void setColorGrad(TColor v) { SetColors(Xibutton::ciColorGrad, v); }
    void setColorDark(TColor v) { SetColors(Xibutton::ciColorDark, v); }
    void setColorLight(TColor v) { SetColors(Xibutton::ciColorLight, v); }
    void setColorBorder(TColor v) { SetColors(Xibutton::ciColorBorder, v); }
    void setColorText(TColor v) { SetColors(Xibutton::ciColorText, v); }
    void setOverColorFace(TColor v) { SetColors(Xibutton::ciOverColorFace, v); }
    void setOverColorGrad(TColor v) { SetColors(Xibutton::ciOverColorGrad, v); }
    void setOverColorDark(TColor v) { SetColors(Xibutton::ciOverColorDark, v); }
    void setOverColorLight(TColor v) { SetColors(Xibutton::ciOverColorLight, v); }
    void setOverColorBorder(TColor v) { SetColors(Xibutton::ciOverColorBorder, v); }
    void setOverColorText(TColor v) { SetColors(Xibutton::ciOverColorText, v); }
    void setDownColorFace(TColor v) { SetColors(Xibutton::ciDownColorFace, v); }
    void setDownColorGrad(TColor v) { SetColors(Xibutton::ciDownColorGrad, v); }
    void setDownColorDark(TColor v) { SetColors(Xibutton::ciDownColorDark, v); }
    void setDownColorLight(TColor v) { SetColors(Xibutton::ciDownColorLight, v); }
    void setDownColorBorder(TColor v) { SetColors(Xibutton::ciDownColorBorder, v); }
    void setDownColorText(TColor v) { SetColors(Xibutton::ciDownColorText, v); }
    void setDisabledColorFace(TColor v) { SetColors(Xibutton::ciDisabledColorFace, v); }
    void setDisabledColorGrad(TColor v) { SetColors(Xibutton::ciDisabledColorGrad, v); }
    void setDisabledColorDark(TColor v) { SetColors(Xibutton::ciDisabledColorDark, v); }
    void setDisabledColorLight(TColor v) { SetColors(Xibutton::ciDisabledColorLight, v); }
    void setDisabledColorBorder(TColor v) { SetColors(Xibutton::ciDisabledColorBorder, v); }
    void setDisabledColorText(TColor v) { SetColors(Xibutton::ciDisabledColorText, v); }
    void setColorFocusRect(TColor v) { SetColors(Xibutton::ciColorFocusRect, v); }
    void setColorScheme(Xibutton::TColorScheme v) { SetColorScheme(v); }

    // --- look and behaviour ----------------------------------------------------
    bool Ctl3D() const { return FCtl3D; }
    Xibutton::TButtonLayout Layout() const { return FLayout; }
    const QImage& Glyph() const { return FGlyph; }
    QPixmap GlyphPixmap() const;
    int Spacing() const { return FSpacing; }
    bool TransparentGlyph() const { return FTransparentGlyph; }
    bool Gradient() const { return FGradient; }
    bool HotTrack() const { return FHotTrack; }
    bool Cancel() const { return FCancel; }
    QString Caption() const { return FCaption; }
    bool Default() const { return FDefault; }
    int ModalResult() const { return FModalResult; }
    bool TabStop() const;

    void SetCtl3D(bool value);
    void SetLayout(Xibutton::TButtonLayout value);
    // Copies the image; the caller keeps its own. A null image empties the glyph.
    void SetGlyph(const QImage& value);
    void SetGlyph(const QPixmap& value);
    void SetSpacing(int value);
    void SetTransparentGlyph(bool value);
    void SetGradient(bool value);
    void SetHotTrack(bool value);  // stores and repaints later
    void SetCancel(bool value);
    void SetModalResult(int value);
    void SetDefault(bool value);
    void SetCaption(const QString& value);
    void SetTabStop(bool value);

    void setCtl3D(bool v) { SetCtl3D(v); }
    void setLayout(Xibutton::TButtonLayout v) { SetLayout(v); }
    void setGlyph(const QPixmap& v) { SetGlyph(v); }
    void setSpacing(int v) { SetSpacing(v); }
    void setTransparentGlyph(bool v) { SetTransparentGlyph(v); }
    void setGradient(bool v) { SetGradient(v); }
    void setHotTrack(bool v) { FHotTrack = v; }  // the property writes the field only
    void setCancel(bool v) { FCancel = v; }
    void setCaption(const QString& v) { SetCaption(v); }
    void setDefault(bool v) { SetDefault(v); }
    void setModalResult(int v) { SetModalResult(v); }
    void setTabStop(bool v) { SetTabStop(v); }

    // --- state (read-only; moved only by the event handlers) ------------------
    Xibutton::TBtnState State() const { return static_cast<Xibutton::TBtnState>(FInput.state); }
    bool Focused() const { return FFocused; }
    bool MousePressed() const { return FInput.mousePressed; }

    // In a design tool the pointer does not change the look.
    void SetDesignMode(bool value) { FDesignMode = value; }
    bool DesignMode() const { return FDesignMode; }

    // Hands ModalResult to the window, shows the normal look, then emits clicked().
    virtual void Click();

    // Enter/Escape offered by the window before the focused widget sees them;
    // returns true when the button took the key (and clicked).
    bool DialogKey(int key, Qt::KeyboardModifiers modifiers);
    // An accelerator character offered by the window; true when it clicked.
    bool DialogChar(QChar ch);
    // The caption's accelerator: the character after the last single '&';
    // a null QChar when there is none.
    static QChar Accelerator(const QString& caption);

    // The whole face as the next paint will show it (width() x height(), RGB32).
    QImage RenderFace() const;
    // The same face for a screen with this device pixel ratio: above 1, every
    // logical pixel becomes a block of identical device pixels and the text is
    // drawn at the device's resolution (the image carries the ratio).
    QImage RenderFace(qreal devicePixelRatio) const;
    // Rows from `begin` at the top to `end` at the bottom: height + 1 lines of
    // running, half-to-even rounded values, clipped to `rect`.
    void GradientFillRect(Xi::PixelCanvas& canvas, const QRect& rect, TColor begin,
                          TColor end) const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    // Handlers named after the events they stand for; the Qt overrides below
    // translate Qt's events into these.
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RepaintNow();
    bool CanFocus() const;
    void HandleEnter();
    void HandleLeave();

    std::array<TColor, Xibutton::ColorCount> FColors{};
    bool FFocused = false;
    Xibutton::TColorScheme FColorScheme = Xibutton::csCustom;
    bool FCtl3D = true;
    Xibutton::TButtonLayout FLayout = Xibutton::blGlyphLeft;
    QImage FGlyph;
    bool FTransparentGlyph = true;
    bool FGradient = false;
    int FSpacing = 4;
    int FModalResult = 0;
    bool FCancel = false;
    bool FDefault = false;
    bool FHotTrack = true;
    Xi::button::InputState FInput;  // the look input left it in, and whether the mouse button is held
    QString FCaption;

    bool FDesignMode = false;
    bool FPointerInside = false;   // as last reported, to follow the pointer while captured
    bool FClickArmed = false;      // the left button went down here (not a double-click's second press)
};

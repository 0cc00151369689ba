// The drawing core's pixel canvas over a QImage: pens, fills and lines follow
// the window system's rules (a line includes its start point and excludes its
// end point in whichever direction it runs, a zero-length line draws nothing,
// the pen position carries from one line to the next, everything outside the
// image is clipped). QPainter's aliased lines and drawRect do not follow these
// rules, so faces are drawn by the core's RasterCanvas and QPainter is used
// only for text.
#pragma once

#include "Gradient.h"
#include "RasterCanvas.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <vector>
#include <QPoint>
#include <QRect>
#include <QRgb>

class QWidget;

namespace Xi {

class PixelCanvas : public RasterCanvas {
public:
    // Draws into `image`, which must be Format_RGB32 or Format_ARGB32(_Premultiplied)
    // and outlive the canvas.
    explicit PixelCanvas(QImage& image);

    QImage& Image() { return m_image; }
    QPoint PenPos() const { return QPoint(PenX(), PenY()); }

    using RasterCanvas::FillRect;
    using RasterCanvas::FrameRect;
    // Fills the half-open rectangle [left, right) x [top, bottom).
    void FillRect(int left, int top, int right, int bottom, QRgb color) {
        FillRect(Rect{left, top, right, bottom}, color);
    }
    // One-pixel outline of the half-open rectangle: columns left and right - 1,
    // rows top and bottom - 1.
    void FrameRect(int left, int top, int right, int bottom, QRgb color) {
        FrameRect(Rect{left, top, right, bottom}, color);
    }

    // Drawing stays inside this rectangle (and the image); the whole image by default.
    void SetClipRect(const QRect& clip);
    QRect ClipRect() const;

    // The font text is measured and drawn in; the application's default until set.
    void SetFont(const QFont& font) { m_font = font; }

    int TextWidth(std::u16string_view text) override;
    int TextHeight(std::u16string_view text) override;
    int FontHeight() override;
    void DrawTextAt(int x, int y, std::u16string_view text, Argb color) override;
    void DrawCaption(const Rect& box, std::u16string_view caption, Argb color) override;

    // For a high-density screen: text is kept aside instead of drawn, so that it
    // can be drawn at the device's resolution over the enlarged face (ScaleFace).
    void DeferText(bool defer) { m_deferText = defer; }

protected:
    Argb* Row(int y) override { return reinterpret_cast<QRgb*>(m_image.scanLine(y)); }
    const Argb* ConstRow(int y) const override { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y)); }

private:
    friend QImage ScaleFace(const PixelCanvas& canvas, int factor);
    struct DeferredText {
        bool caption;  // DrawCaption (else DrawTextAt)
        Rect box;      // DrawTextAt: its top-left only
        QString text;
        Argb color;
    };
    void PaintText(QImage& target, const DeferredText& t) const;

    QImage& m_image;
    QFont m_font;
    bool m_deferText = false;
    std::vector<DeferredText> m_deferred;
};

// How many device pixels a logical pixel of a face spans on a screen with this
// device pixel ratio: 1 up to a ratio of 1, else the ratio rounded up.
int FaceScale(qreal devicePixelRatio);

// The canvas's face enlarged `factor` times, each pixel a block of identical
// pixels (no interpolation), with the text it kept aside drawn at the enlarged
// resolution. The result carries `factor` as its device pixel ratio.
QImage ScaleFace(const PixelCanvas& canvas, int factor);

// A blank off-screen image for one paint of `widget`'s whole face (null when the
// widget has no area), with the screen's resolution so text on it is sized as on
// the widget itself.
QImage NewFaceImage(const QWidget& widget);

// A core rectangle from a Qt one and back.
inline Rect ToRect(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
inline QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace Xi

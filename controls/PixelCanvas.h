// Pixel primitives over a QImage with the drawing rules the gradient controls
// rely on: a line includes its start point and excludes its end point in
// whichever direction it runs (a zero-length line draws nothing), the pen
// position carries from one line to the next, and everything outside the
// image is clipped. QPainter's aliased lines and drawRect do not follow these
// rules, so faces are drawn here and QPainter is used only for text.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>

class QWidget;

namespace Xi {

class PixelCanvas {
public:
    // Draws into `image`, which must be Format_RGB32 or Format_ARGB32(_Premultiplied)
    // and outlive the canvas.
    explicit PixelCanvas(QImage& image);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    QImage& Image() { return m_image; }

    void SetPenColor(QRgb color) { m_pen = color; }
    QRgb PenColor() const { return m_pen; }
    QPoint PenPos() const { return m_pos; }

    void MoveTo(int x, int y) { m_pos = QPoint(x, y); }
    // Bresenham from the pen position to (x, y): start drawn, end not; the pen
    // ends at (x, y).
    void LineTo(int x, int y);

    // Fills the half-open rectangle [left, right) x [top, bottom).
    void FillRect(int left, int top, int right, int bottom, QRgb color);
    // One-pixel outline of the half-open rectangle: columns left and right - 1,
    // rows top and bottom - 1.
    void FrameRect(int left, int top, int right, int bottom, QRgb color);

    void SetPixel(int x, int y, QRgb color);
    QRgb Pixel(int x, int y) const;

    // Drawing stays inside this rectangle (and the image); the whole image by default.
    void SetClipRect(const QRect& clip);
    QRect ClipRect() const { return m_clip; }

private:
    QImage& m_image;
    QRect m_clip;
    QRgb m_pen = 0xFF000000u;
    QPoint m_pos;
};

// A blank off-screen image for one paint of `widget`'s whole face (null when the
// widget has no area), with the screen's resolution so text on it is sized as on
// the widget itself.
QImage NewFaceImage(const QWidget& widget);

// The line colours of an n-step gradient from `begin` to `end`. The per-line step is
// fixed once and the running values are accumulated line after line (not worked out
// from the line number), each channel rounded half to even: so the last visible line
// of a fill stops one step short of `end`. A count of 0 gives `begin` throughout.
class GradientSteps {
public:
    GradientSteps(QRgb begin, QRgb end, int n);
    QRgb Current() const;
    void Next();

private:
    double m_r, m_g, m_b;
    double m_stepR, m_stepG, m_stepB;
};

}  // namespace Xi

#include "PixelCanvas.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Xi {

PixelCanvas::PixelCanvas(QImage& image) : m_image(image), m_clip(image.rect()) {}

void PixelCanvas::SetClipRect(const QRect& clip) { m_clip = clip & m_image.rect(); }

void PixelCanvas::SetPixel(int x, int y, QRgb color) {
    if (!m_clip.contains(x, y)) return;
    reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = color;
}

QRgb PixelCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height()) return 0;
    return reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x];
}

void PixelCanvas::LineTo(int x1, int y1) {
    int x = m_pos.x();
    int y = m_pos.y();
    m_pos = QPoint(x1, y1);

    const int dx = std::abs(x1 - x);
    const int dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1;
    const int sy = y < y1 ? 1 : -1;
    int err = dx + dy;
    // Horizontal runs go straight to the scanline: the gradients are made of them.
    if (dy == 0 && dx > 0) {
        if (y < m_clip.top() || y > m_clip.bottom()) return;
        const int from = sx > 0 ? x : x1 + 1;
        const int to = sx > 0 ? x1 : x + 1;  // exclusive
        const int l = std::max(from, m_clip.left());
        const int r = std::min(to, m_clip.right() + 1);
        if (l >= r) return;
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        std::fill(line + l, line + r, m_pen);
        return;
    }
    while (x != x1 || y != y1) {
        SetPixel(x, y, m_pen);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void PixelCanvas::FillRect(int left, int top, int right, int bottom, QRgb color) {
    const int l = std::max(left, m_clip.left());
    const int r = std::min(right, m_clip.right() + 1);
    const int t = std::max(top, m_clip.top());
    const int b = std::min(bottom, m_clip.bottom() + 1);
    if (l >= r || t >= b) return;
    for (int y = t; y < b; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        std::fill(line + l, line + r, color);
    }
}

void PixelCanvas::FrameRect(int left, int top, int right, int bottom, QRgb color) {
    if (left >= right || top >= bottom) return;
    FillRect(left, top, right, top + 1, color);
    FillRect(left, bottom - 1, right, bottom, color);
    FillRect(left, top, left + 1, bottom, color);
    FillRect(right - 1, top, right, bottom, color);
}

QImage NewFaceImage(const QWidget& widget) {
    QImage image(std::max(widget.width(), 0), std::max(widget.height(), 0), QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(qRound(widget.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(widget.logicalDpiY() / 0.0254));
    return image;
}

GradientSteps::GradientSteps(QRgb begin, QRgb end, int n)
    : m_r(qRed(begin)), m_g(qGreen(begin)), m_b(qBlue(begin)),
      m_stepR(n ? (double(qRed(end)) - qRed(begin)) / n : 0.0),
      m_stepG(n ? (double(qGreen(end)) - qGreen(begin)) / n : 0.0),
      m_stepB(n ? (double(qBlue(end)) - qBlue(begin)) / n : 0.0) {}

QRgb GradientSteps::Current() const {
    auto channel = [](double v) { return std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255); };
    return qRgb(channel(m_r), channel(m_g), channel(m_b));
}

void GradientSteps::Next() {
    m_r += m_stepR;
    m_g += m_stepG;
    m_b += m_stepB;
}

}  // namespace Xi

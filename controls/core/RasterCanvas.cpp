/*
 * Draws the canvas primitives straight into memory rows. Every write goes through Row and is
 * clipped to m_clip, which SetClip always keeps inside the surface. Pixel reads go through
 * ConstRow and are checked against the whole surface, not the clip. MoveTo and LineTo share the
 * pen position, and LineTo leaves the pen at its end point, ready for the next segment.
 */
#include "RasterCanvas.h"

#include <algorithm>
#include <cstdlib>

namespace Xi {

// Negative sizes clamp to zero, so the starting clip (the whole surface) is never inverted.
RasterCanvas::RasterCanvas(Argb* pixels, int width, int height, std::ptrdiff_t stride)
    : m_pixels(pixels), m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_stride(stride),
      m_clip{0, 0, m_width, m_height} {}

RasterCanvas::RasterCanvas(int width, int height) : RasterCanvas(nullptr, width, height, 0) {}

// A clip reaching past the surface is cut to it, so FillRect and the horizontal run in LineTo can
// index rows without further bounds checks.
void RasterCanvas::SetClip(const Rect& clip) { m_clip = clip.Intersected(Rect{0, 0, m_width, m_height}); }

void RasterCanvas::SetPixel(int x, int y, Argb color) {
    if (!m_clip.Contains(x, y)) return;
    Row(y)[x] = color;
}

// Outside the surface this returns 0, a fully transparent black, rather than reading memory.
Argb RasterCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return ConstRow(y)[x];
}

void RasterCanvas::MoveTo(int x, int y) {
    m_x = x;
    m_y = y;
}

// Bresenham's line from the pen to (x1, y1), not including the end point: the loop stops as soon
// as it arrives there. A zero-length line draws nothing.
void RasterCanvas::LineTo(int x1, int y1) {
    int x = m_x;
    int y = m_y;
    m_x = x1;
    m_y = y1;

    const int dx = std::abs(x1 - x);
    const int dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1;
    const int sy = y < y1 ? 1 : -1;
    int err = dx + dy;
    // Horizontal runs go straight to the row: the gradients are made of them.
    if (dy == 0 && dx > 0) {
        if (y < m_clip.top || y >= m_clip.bottom) return;
        // The run covers the start point up to, but not including, the end point in either
        // direction. From (0,y) to (3,y) it fills columns 0..2; from (5,y) to (2,y) it fills 3..5.
        const int from = sx > 0 ? x : x1 + 1;
        const int to = sx > 0 ? x1 : x + 1;  // exclusive
        const int l = std::max(from, m_clip.left);
        const int r = std::min(to, m_clip.right);
        if (l >= r) return;
        Argb* line = Row(y);
        std::fill(line + l, line + r, m_pen);
        return;
    }
    // Each pixel goes through SetPixel, so sloped and vertical lines are clipped one pixel at a
    // time.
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

void RasterCanvas::FillRect(const Rect& r, Argb color) {
    const Rect a = r.Intersected(m_clip);
    if (a.IsEmpty()) return;
    for (int y = a.top; y < a.bottom; ++y) {
        Argb* line = Row(y);
        std::fill(line + a.left, line + a.right, color);
    }
}

// Each edge is a one-pixel FillRect, and the corners are painted twice with the same colour. An
// empty rectangle draws nothing.
void RasterCanvas::FrameRect(const Rect& r, Argb color) {
    if (r.IsEmpty()) return;
    FillRect({r.left, r.top, r.right, r.top + 1}, color);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillRect({r.left, r.top, r.left + 1, r.bottom}, color);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, color);
}

}  // namespace Xi

// The canvas primitives over 32-bit pixel rows in memory (0xAARRGGBB), with the
// window system's line rules written out, so that they hold wherever the rows
// live. It has no fonts: a host that shows text derives from it and supplies
// the text operations; here text measures 0 and draws nothing.
#pragma once

#include "Canvas.h"

#include <cstddef>
#include <cstdint>

namespace Xi {

class RasterCanvas : public Canvas {
public:
    // `width` x `height` pixels, row y starting at `pixels + y * stride` (stride in pixels).
    RasterCanvas(Argb* pixels, int width, int height, std::ptrdiff_t stride);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }

    void SetPenColor(Argb color) override { m_pen = color; }
    Argb PenColor() const { return m_pen; }
    int PenX() const { return m_x; }
    int PenY() const { return m_y; }

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(const Rect& r, Argb color) override;
    void FrameRect(const Rect& r, Argb color) override;
    void SetPixel(int x, int y, Argb color) override;
    Argb Pixel(int x, int y) const override;
    void SetClip(const Rect& clip) override;
    Rect Clip() const override { return m_clip; }

    int TextWidth(std::u16string_view) override { return 0; }
    int TextHeight(std::u16string_view) override { return 0; }
    int FontHeight() override { return 0; }
    void DrawTextAt(int, int, std::u16string_view, Argb) override {}
    void DrawCaption(const Rect&, std::u16string_view, Argb) override {}

protected:
    // For hosts whose rows are looked up anew each time (Row and ConstRow overridden).
    RasterCanvas(int width, int height);
    // Row y of the surface (0 <= y < Height()), to write to and to read.
    virtual Argb* Row(int y) { return m_pixels + y * m_stride; }
    virtual const Argb* ConstRow(int y) const { return m_pixels + y * m_stride; }

private:
    Argb* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::ptrdiff_t m_stride = 0;
    Rect m_clip;
    Argb m_pen = 0xFF000000u;
    int m_x = 0;
    int m_y = 0;
};

}  // namespace Xi

// The drawing core's canvas on Windows: a memory device context with a 32-bit
// top-down DIB section selected into it. Lines are GDI's own MoveToEx/LineTo
// (which already leave out a line's end point), fills FillRect, text DrawTextW
// in the font the host selects; the finished face goes to the screen in one
// BitBlt.
#pragma once

#include "Canvas.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

namespace Xi {

class GdiCanvas : public Canvas {
public:
    // A blank face of width x height pixels (a null one when either is 0 or less,
    // or when GDI refuses: IsNull() then says so and nothing is drawn).
    GdiCanvas(int width, int height);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    bool IsNull() const { return m_bits == nullptr; }
    HDC Dc() const { return m_dc; }
    // Selects `font` for text (the caller keeps it alive while drawing); null
    // means the stock GUI font.
    void SetFont(HFONT font);
    // Copies the whole face to `target` at (x, y) in one operation.
    void BlitTo(HDC target, int x, int y) const;
    // Every rectangle text was drawn into, in drawing order.
    const std::vector<Rect>& TextRects() const { return m_textRects; }

    // For a face shown in blocks of device pixels: text is measured as before
    // but kept aside instead of drawn, to be drawn at the device's resolution
    // over the enlarged face (Enlarged).
    void DeferText(bool defer) { m_deferText = defer; }
    // The face enlarged `factor` times, each pixel a block of identical pixels,
    // with the text kept aside drawn over it at its place times `factor`, in
    // `deviceFont(the font it was measured in)`. A null canvas when GDI refuses.
    std::unique_ptr<GdiCanvas> Enlarged(int factor, const std::function<HFONT(HFONT)>& deviceFont) const;

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void SetPenColor(Argb color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(const Rect& r, Argb color) override;
    void FrameRect(const Rect& r, Argb color) override;
    void SetPixel(int x, int y, Argb color) override;
    Argb Pixel(int x, int y) const override;
    void SetClip(const Rect& clip) override;
    Rect Clip() const override { return m_clip; }

    int TextWidth(std::u16string_view text) override;
    int TextHeight(std::u16string_view text) override;
    int FontHeight() override;
    void DrawTextAt(int x, int y, std::u16string_view text, Argb color) override;
    void DrawCaption(const Rect& box, std::u16string_view caption, Argb color) override;

private:
    SIZE Extent(std::u16string_view text) const;
    struct DeferredText {
        bool caption;  // DrawCaption (else DrawTextAt)
        Rect box;
        std::u16string text;
        Argb color;
        HFONT font;
    };
    void PaintText(const DeferredText& t, int factor);

    int m_width = 0;
    int m_height = 0;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldPen = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    HFONT m_font = nullptr;
    HPEN m_pen = nullptr;
    Argb m_penColor = 0;
    std::uint32_t* m_bits = nullptr;
    Rect m_clip;
    std::vector<Rect> m_textRects;
    bool m_deferText = false;
    std::vector<DeferredText> m_deferred;
};

// A Win32 COLORREF (0x00BBGGRR) for a pixel value.
inline COLORREF ToColorRef(Argb c) { return RGB(Red(c), Green(c), Blue(c)); }

}  // namespace Xi

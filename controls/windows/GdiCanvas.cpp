/*
 * Implements the Windows canvas over a 32-bit top-down DIB section selected into a memory DC, so
 * GDI drawing and direct pixel reads share one buffer. GdiFlush runs before m_bits is read, so
 * batched GDI work has reached the pixels first. Text is painted at once or, while deferred,
 * recorded with its box and font. Enlarged then copies the pixels into blocks on a canvas factor
 * times larger and paints that recorded text over it. Every text box goes into m_textRects either
 * way.
 */
#include "GdiCanvas.h"

#include <algorithm>

namespace Xi {

namespace {
// Reinterprets the UTF-16 data as wchar_t, which matches because wchar_t is 16 bits on Windows.
const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }
// GDI takes int counts, so longer text is clamped to INT_MAX.
int Length(std::u16string_view text) { return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)); }
}  // namespace

GdiCanvas::GdiCanvas(int width, int height) {
    // Leaves m_bits null, so IsNull() is true and every drawing call returns early.
    if (width <= 0 || height <= 0) return;
    m_dc = CreateCompatibleDC(nullptr);
    if (!m_dc) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so m_bits[y * width + x] is row y counted from the
    // top.
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_bitmap || !bits) return;
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    m_bits = static_cast<std::uint32_t*>(bits);
    m_width = width;
    m_height = height;
    m_clip = Rect{0, 0, width, height};
    // Every pixel starts as zero: black with a zero top byte.
    std::fill(m_bits, m_bits + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    SetBkMode(m_dc, TRANSPARENT);
    SetTextAlign(m_dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    // The stock GUI font is selected so that text can be measured before any SetFont; the DC's own
    // font is kept for the destructor.
    m_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    m_oldFont = SelectObject(m_dc, m_font);
    // m_pen is still null here, so this call always creates and selects the first pen.
    SetPenColor(0xFF000000u);
}

GdiCanvas::~GdiCanvas() {
    if (m_dc) {
        // The DC's original objects go back in before DeleteDC, so the pen and bitmap deleted
        // below are no longer selected.
        if (m_oldPen) SelectObject(m_dc, m_oldPen);
        if (m_oldFont) SelectObject(m_dc, m_oldFont);
        if (m_oldBitmap) SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_pen) DeleteObject(m_pen);
    if (m_bitmap) DeleteObject(m_bitmap);
}

void GdiCanvas::SetFont(HFONT font) {
    if (IsNull()) return;
    m_font = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SelectObject(m_dc, m_font);
}

void GdiCanvas::BlitTo(HDC target, int x, int y) const {
    if (IsNull()) return;
    GdiFlush();
    BitBlt(target, x, y, m_width, m_height, m_dc, 0, 0, SRCCOPY);
}

void GdiCanvas::SetPenColor(Argb color) {
    if (IsNull()) return;
    // Checking m_pen first means the colour comparison only skips work once a pen exists.
    if (m_pen && color == m_penColor) return;
    HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(color));
    if (!pen) return;
    HGDIOBJ old = SelectObject(m_dc, pen);
    // Only the first replaced object is the DC's original pen; the later ones are this canvas's
    // own pens, deleted on the next line.
    if (!m_oldPen) m_oldPen = old;
    if (m_pen) DeleteObject(m_pen);
    m_pen = pen;
    m_penColor = color;
}

void GdiCanvas::MoveTo(int x, int y) {
    if (!IsNull()) MoveToEx(m_dc, x, y, nullptr);
}

void GdiCanvas::LineTo(int x, int y) {
    if (!IsNull()) ::LineTo(m_dc, x, y);
}

void GdiCanvas::FillRect(const Rect& r, Argb color) {
    if (IsNull() || r.IsEmpty()) return;
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    if (!brush) return;
    const RECT rc{r.left, r.top, r.right, r.bottom};
    ::FillRect(m_dc, &rc, brush);
    DeleteObject(brush);
}

void GdiCanvas::FrameRect(const Rect& r, Argb color) {
    // Each edge is a one-pixel strip; for {0,0,4,3} the rows are y 0 and y 2 and the columns x 0
    // and x 3, all inside the rectangle.
    if (r.IsEmpty()) return;
    FillRect({r.left, r.top, r.right, r.top + 1}, color);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillRect({r.left, r.top, r.left + 1, r.bottom}, color);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, color);
}

void GdiCanvas::SetPixel(int x, int y, Argb color) {
    if (!IsNull()) SetPixelV(m_dc, x, y, ToColorRef(color));
}

Argb GdiCanvas::Pixel(int x, int y) const {
    // Reads outside the face return 0.
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    GdiFlush();
    // The top byte is set, so every pixel read back is reported opaque.
    return m_bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] |
           0xFF000000u;
}

void GdiCanvas::SetClip(const Rect& clip) {
    if (IsNull()) return;
    // When the intersection is empty or inverted, max() turns it into a zero-size region, so
    // nothing is drawn.
    m_clip = clip.Intersected(Rect{0, 0, m_width, m_height});
    HRGN region = CreateRectRgn(m_clip.left, m_clip.top, std::max(m_clip.left, m_clip.right),
                                std::max(m_clip.top, m_clip.bottom));
    SelectClipRgn(m_dc, region);  // copies the region
    if (region) DeleteObject(region);
}

SIZE GdiCanvas::Extent(std::u16string_view text) const {
    SIZE size{0, 0};
    if (!IsNull() && !text.empty()) GetTextExtentPoint32W(m_dc, Wide(text), Length(text), &size);
    return size;
}

int GdiCanvas::TextWidth(std::u16string_view text) { return static_cast<int>(Extent(text).cx); }

int GdiCanvas::TextHeight(std::u16string_view text) {
    // Empty text measures 0 x 0, so its height falls back to the font's line height.
    return text.empty() ? FontHeight() : static_cast<int>(Extent(text).cy);
}

int GdiCanvas::FontHeight() {
    TEXTMETRICW metrics{};
    if (IsNull() || !GetTextMetricsW(m_dc, &metrics)) return 0;
    return static_cast<int>(metrics.tmHeight);
}

void GdiCanvas::DrawTextAt(int x, int y, std::u16string_view text, Argb color) {
    if (IsNull() || text.empty()) return;
    const SIZE size = Extent(text);
    // The box is the text's extent in the current font; the font is kept so that Enlarged can pick
    // the matching device font.
    const DeferredText t{false, Rect{x, y, x + size.cx, y + size.cy}, std::u16string(text), color, m_font};
    if (m_deferText) m_deferred.push_back(t);
    else PaintText(t, 1);
    // The box is recorded whether the text is painted now or deferred.
    m_textRects.push_back(t.box);
}

void GdiCanvas::DrawCaption(const Rect& box, std::u16string_view caption, Argb color) {
    if (IsNull() || caption.empty()) return;
    const DeferredText t{true, box, std::u16string(caption), color, m_font};
    if (m_deferText) m_deferred.push_back(t);
    else PaintText(t, 1);
    m_textRects.push_back(box);
}

void GdiCanvas::PaintText(const DeferredText& t, int factor) {
    SetTextColor(m_dc, ToColorRef(t.color));
    // The box scales with the canvas; {2,3,10,8} at factor 2 becomes {4,6,20,16}.
    RECT rc{t.box.left * factor, t.box.top * factor, t.box.right * factor, t.box.bottom * factor};
    // Captions keep & prefix handling (the underlined accelerator); plain text shows & as it is.
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | (t.caption ? 0u : UINT(DT_NOPREFIX));
    DrawTextW(m_dc, Wide(t.text), Length(t.text), &rc, format);
}

std::unique_ptr<GdiCanvas> GdiCanvas::Enlarged(int factor, const std::function<HFONT(HFONT)>& deviceFont) const {
    // A factor below 1 is treated as 1.
    factor = std::max(factor, 1);
    auto large = std::make_unique<GdiCanvas>(m_width * factor, m_height * factor);
    // The new canvas is returned even when there is nothing to copy, so the caller still gets a
    // canvas of the enlarged size.
    if (IsNull() || large->IsNull()) return large;
    GdiFlush();
    const auto w = static_cast<std::size_t>(m_width);
    const auto f = static_cast<std::size_t>(factor);
    for (std::size_t y = 0; y < static_cast<std::size_t>(large->m_height); ++y) {
        // Target row y reads source row y / f, and target column x reads source column x / f; at f
        // 2, rows 0 and 1 both copy source row 0.
        const std::uint32_t* from = m_bits + (y / f) * w;
        std::uint32_t* to = large->m_bits + y * w * f;
        for (std::size_t x = 0; x < w * f; ++x) to[x] = from[x / f];
    }
    // Only deferred text is painted again; text drawn directly is already part of the copied
    // pixels.
    for (const Rect& r : m_textRects)
        large->m_textRects.push_back(Rect{r.left * factor, r.top * factor, r.right * factor, r.bottom * factor});
    for (const DeferredText& t : m_deferred) {
        // A null result from deviceFont selects the stock GUI font through SetFont.
        large->SetFont(deviceFont ? deviceFont(t.font) : t.font);
        large->PaintText(t, factor);
    }
    return large;
}

}  // namespace Xi

/*
 * Answers a window's DPI, builds the window rectangle around a client rectangle at a DPI, and
 * caches fonts scaled by a ratio. The two newer user32 functions are looked up once, on the first
 * call, through function-local statics; when they are missing, the code falls back to the older
 * calls. ScaledFonts owns each font it creates and deletes them in its destructor.
 */
#include "Dpi.h"

namespace Xi::win {

UINT WindowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<GetDpiForWindowFn>(
                            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                      : nullptr;
    }();
    // A zero from GetDpiForWindow falls through to the device-context path.
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    UINT dpi = 0;
    // With a null window GetDC returns the screen's DC, so the screen's LOGPIXELSX is used.
    if (HDC dc = GetDC(window)) {
        dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
        ReleaseDC(window, dc);
    }
    return dpi ? dpi : kDesignDpi;
}

RECT FrameAround(const RECT& client, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<AdjustFn>(
                            reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")))
                      : nullptr;
    }();
    RECT frame = client;
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi)) {
        // The failed DPI-aware call may have written to frame, so the client rectangle is restored
        // before the fallback.
        frame = client;
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return frame;
}

ScaledFonts::~ScaledFonts() {
    for (const auto& entry : m_fonts) DeleteObject(entry.second);
}

HFONT ScaledFonts::Get(HFONT base, int num, int den) {
    if (!base) base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // A zero or negative denominator cannot be used with MulDiv, so the base font is returned
    // unscaled.
    if (num == den || den <= 0) return base;
    // The key holds the ratio as given, so 3/2 and 6/4 are cached as separate fonts.
    const auto key = std::make_tuple(base, num, den);
    if (const auto it = m_fonts.find(key); it != m_fonts.end()) return it->second;
    LOGFONTW font{};
    if (!GetObjectW(base, sizeof(font), &font)) return base;
    // For example, a height of -12 at 144/96 becomes -18; the sign, and so the meaning of the
    // height, is kept.
    font.lfHeight = MulDiv(font.lfHeight, num, den);
    font.lfWidth = MulDiv(font.lfWidth, num, den);
    HFONT scaled = CreateFontIndirectW(&font);
    if (!scaled) return base;
    m_fonts.emplace(key, scaled);
    return scaled;
}

}  // namespace Xi::win

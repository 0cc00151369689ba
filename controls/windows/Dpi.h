// Drawing by a window's resolution. Layouts, label boxes and fonts are given at
// 96 dots per inch; a window shows them at its own DPI:
//  - sizes and positions scale by dpi / 96, rounded (MulDiv);
//  - the drawing core paints at a whole multiple of 96 DPI: each of its pixels
//    becomes a block of BlockFactor(dpi) x BlockFactor(dpi) device pixels, and
//    what the block leaves (125 %, 150 %, 250 % ...) the core draws as more
//    pixels, with the frames still one core pixel wide and the gradients one
//    step per core row;
//  - text is drawn at the device's resolution, in fonts scaled by dpi / 96.
#pragma once

#include <windows.h>

#include <map>
#include <tuple>

namespace Xi::win {

inline constexpr UINT kDesignDpi = 96;

// The DPI `window` is shown at: GetDpiForWindow where the system has it (looked
// up at run time, Windows 10 1607 and later), else the screen's LOGPIXELSX;
// 96 when neither answers.
UINT WindowDpi(HWND window);

// The window rectangle around a client rectangle at `dpi` for a window of
// these styles without a menu: AdjustWindowRectExForDpi where the system has it,
// else AdjustWindowRectEx (whose frame is the system's).
RECT FrameAround(const RECT& client, DWORD style, DWORD exStyle, UINT dpi);

// A length at 96 DPI shown at `dpi`, rounded to the nearest pixel.
inline int Scaled(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), kDesignDpi); }
// A rectangle at 96 DPI shown at `dpi`: its edges scale, so neighbours stay neighbours.
inline RECT Scaled(const RECT& r, UINT dpi) {
    return RECT{Scaled(r.left, dpi), Scaled(r.top, dpi), Scaled(r.right, dpi), Scaled(r.bottom, dpi)};
}
// How many device pixels wide and high one pixel of the drawing core is: the
// whole number of times 96 DPI goes into `dpi`, at least 1.
inline int BlockFactor(UINT dpi) { return dpi < 2 * kDesignDpi ? 1 : static_cast<int>(dpi / kDesignDpi); }

// Fonts derived from a 96-DPI font for other resolutions: the same face with its
// height multiplied by num / den. Each is made once and kept until the cache goes.
class ScaledFonts {
public:
    ScaledFonts() = default;
    ~ScaledFonts();
    ScaledFonts(const ScaledFonts&) = delete;
    ScaledFonts& operator=(const ScaledFonts&) = delete;

    // `base` itself when num == den; the stock GUI font stands for a null base.
    HFONT Get(HFONT base, int num, int den);

private:
    std::map<std::tuple<HFONT, int, int>, HFONT> m_fonts;
};

}  // namespace Xi::win

// TColor: the colour value of the gradient controls and the window layouts,
// free of any toolkit.
//
// A plain colour is 0x00BBGGRR (red in the low byte). A value with the top bit
// set, 0x80000000 + n, names window-system colour n; the host that draws
// resolves it onto its own theme (see ColorResolver).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

using TColor = std::int32_t;

namespace Xi {

// A drawn pixel: 0xAARRGGBB with alpha 0xFF for an opaque colour (the layout of
// a 32-bit DIB section's and of a QImage RGB32 pixel).
using Argb = std::uint32_t;

// Turns any TColor, window-system colours included, into an opaque pixel value.
using ColorResolver = std::function<Argb(TColor)>;

constexpr TColor SystemColor(std::uint32_t n) { return static_cast<TColor>(0x80000000u | n); }
constexpr bool IsSystemColor(TColor c) { return c < 0; }
// The number of a window-system colour: only the low byte selects it.
constexpr std::uint32_t SystemColorIndex(TColor c) { return static_cast<std::uint32_t>(c) & 0xFFu; }

// A plain colour straight from 0xBBGGRR as an opaque pixel.
constexpr Argb PlainToRgb(TColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

// The other way round, for colours picked on screen or in a design tool.
constexpr TColor RgbToColor(Argb rgb) {
    return static_cast<TColor>(((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu));
}

constexpr int Red(Argb p) { return static_cast<int>((p >> 16) & 0xFFu); }
constexpr int Green(Argb p) { return static_cast<int>((p >> 8) & 0xFFu); }
constexpr int Blue(Argb p) { return static_cast<int>(p & 0xFFu); }
constexpr Argb MakeArgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<Argb>(r & 0xFF) << 16) | (static_cast<Argb>(g & 0xFF) << 8) |
           static_cast<Argb>(b & 0xFF);
}

// "clBlack", "clBtnFace"... for a colour with a name, otherwise "$" and eight
// upper-case hexadecimal digits ("$00F3F3F3").
std::string ColorName(TColor c);

// Inverse of ColorName; also takes "$..." and "0x..." hexadecimal and decimal.
std::optional<TColor> ParseColor(std::string_view text);

}  // namespace Xi

// Plain named colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;

// Window-system colours, resolved by the host when drawn.
inline constexpr TColor clScrollBar = Xi::SystemColor(0);
inline constexpr TColor clBackground = Xi::SystemColor(1);
inline constexpr TColor clActiveCaption = Xi::SystemColor(2);
inline constexpr TColor clInactiveCaption = Xi::SystemColor(3);
inline constexpr TColor clMenu = Xi::SystemColor(4);
inline constexpr TColor clWindow = Xi::SystemColor(5);
inline constexpr TColor clWindowFrame = Xi::SystemColor(6);
inline constexpr TColor clMenuText = Xi::SystemColor(7);
inline constexpr TColor clWindowText = Xi::SystemColor(8);
inline constexpr TColor clCaptionText = Xi::SystemColor(9);
inline constexpr TColor clActiveBorder = Xi::SystemColor(10);
inline constexpr TColor clInactiveBorder = Xi::SystemColor(11);
inline constexpr TColor clAppWorkSpace = Xi::SystemColor(12);
inline constexpr TColor clHighlight = Xi::SystemColor(13);
inline constexpr TColor clHighlightText = Xi::SystemColor(14);
inline constexpr TColor clBtnFace = Xi::SystemColor(15);
inline constexpr TColor clBtnShadow = Xi::SystemColor(16);
inline constexpr TColor clGrayText = Xi::SystemColor(17);
inline constexpr TColor clBtnText = Xi::SystemColor(18);
inline constexpr TColor clInactiveCaptionText = Xi::SystemColor(19);
inline constexpr TColor clBtnHighlight = Xi::SystemColor(20);
inline constexpr TColor cl3DDkShadow = Xi::SystemColor(21);
inline constexpr TColor cl3DLight = Xi::SystemColor(22);
inline constexpr TColor clInfoText = Xi::SystemColor(23);
inline constexpr TColor clInfoBk = Xi::SystemColor(24);
inline constexpr TColor clHotLight = Xi::SystemColor(26);
inline constexpr TColor clGradientActiveCaption = Xi::SystemColor(27);
inline constexpr TColor clGradientInactiveCaption = Xi::SystemColor(28);
inline constexpr TColor clMenuHighlight = Xi::SystemColor(29);
inline constexpr TColor clMenuBar = Xi::SystemColor(30);

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

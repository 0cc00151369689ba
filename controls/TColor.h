// TColor: the colour value the gradient controls and the window layouts use.
//
// A plain colour is 0x00BBGGRR (red in the low byte). A value with the top bit
// set, 0x80000000 + n, names window-system colour n; it is resolved only when it
// is drawn, onto the current Qt palette, so a control follows the desktop theme
// the way the original system colours followed the Windows one.
#pragma once

#include <QRgb>
#include <QString>

#include <cstdint>
#include <optional>

class QPalette;

using TColor = std::int32_t;

namespace Xi {
constexpr TColor SystemColor(std::uint32_t n) { return static_cast<TColor>(0x80000000u | n); }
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

// Window-system colours, resolved onto the Qt palette when drawn.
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

namespace Xi {

constexpr bool IsSystemColor(TColor c) { return c < 0; }

// The colour as an opaque Qt pixel value (0xFFRRGGBB). A window-system colour is
// looked up in the Active group of `palette`; only its low byte selects the
// entry, as the original colour conversion did.
QRgb ResolveColor(TColor c, const QPalette& palette);

// A plain colour straight from 0xBBGGRR, no palette needed.
constexpr QRgb PlainToRgb(TColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

// The other way round, for colours picked on screen or in a design tool.
constexpr TColor RgbToColor(QRgb rgb) {
    return static_cast<TColor>(((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu));
}

// "clBlack", "clBtnFace"... for a colour with a name, otherwise "$" and eight
// upper-case hexadecimal digits ("$00F3F3F3").
QString ColorToString(TColor c);

// Inverse of ColorToString; also takes "$..." and "0x..." hexadecimal and decimal.
std::optional<TColor> StringToColor(const QString& text);

// The layouts name "MS Sans Serif" and "Microsoft Sans Serif", which Linux does
// not have; fontconfig would pick a much wider face. Maps both onto Liberation
// Sans (metric-near). Idempotent; the controls call it themselves, the program
// should call it once at start so that plain labels get it too.
void InstallFontSubstitutions();

}  // namespace Xi

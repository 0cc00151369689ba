// The gradient panel's look, free of any toolkit: its colour schemes and its
// whole paint, drawn on a Canvas. The widget classes of each toolkit keep the
// properties and call in here.
#pragma once

#include "Canvas.h"
#include "XiColor.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Xi::panel {

enum TFillDirection : std::uint8_t { fdHorizontal, fdVertical, fdDiagonal };
// The panel's own schemes; the button's enumeration of the same name differs.
enum TColorScheme : std::uint8_t { csCustom, csDesert, csGrass, csSilver, csSky, csRose, csSun };
enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

struct PanelColors {
    TColor face = clWhite;
    TColor grad = clWhite;
    TColor light = clWhite;
    TColor dark = clWhite;
};

// The four colours a named scheme sets (face always white); none for csCustom
// or a value outside the enumeration.
std::optional<PanelColors> SchemeColors(TColorScheme scheme);

struct PanelLook {
    PanelColors colors;
    TFillDirection direction = fdVertical;
    TAlignment alignment = taCenter;
    TBevelCut bevelInner = bvNone;
    TBevelCut bevelOuter = bvRaised;
    int bevelWidth = 1;
    std::u16string_view caption;
    Argb captionColor = 0xFF000000u;  // the font colour, as the host resolved it
};

// Fills `rect` with n + 1 lines from `begin` to `end` (n = width, height or
// their sum by direction), clipped to `rect`.
void GradientFill(Canvas& canvas, const Rect& rect, Argb begin, Argb end, TFillDirection direction);

// One bevel outline: left and top edges (with both left corners) in `topLeft`,
// right edge (with both right corners) and bottom in `bottomRight`.
void DrawBevel(Canvas& canvas, int x, int y, int w, int h, Argb topLeft, Argb bottomRight);

// `count` one-pixel rings from inset `inset` inwards, over a width x height face.
void DrawFrame(Canvas& canvas, int width, int height, int inset, int count, Argb topLeft, Argb bottomRight);

// The whole face over the canvas: gradient, caption, outer and inner bevel.
void Paint(Canvas& canvas, const PanelLook& look, const ColorResolver& resolve);

}  // namespace Xi::panel

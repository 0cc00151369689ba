// The gradient button's look, free of any toolkit: its 25 colours and named
// schemes, their text export, which six colours each look uses, where caption
// and glyph go, and the whole paint, drawn on a Canvas. The widget classes of
// each toolkit keep the properties and the input handling and call in here.
#pragma once

#include "Canvas.h"
#include "XiColor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Xi::button {

enum TBtnState : std::uint8_t { bsNormal, bsOver, bsDown };
enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The button's own schemes; the panel's enumeration of the same name differs.
enum TColorScheme : std::uint8_t {
    csNeoDesert, csNeoSky, csNeoGrass, csNeoSilver, csNeoRose, csNeoSun,
    csDesert, csGrass, csSky, csSun, csRose, csSilver,
    csCustom
};

// Indexes of the 25 colours; within each look: Face, Grad, Dark, Light, Border, Text.
enum TColorIndex : std::uint8_t {
    ciColorFace, ciColorGrad, ciColorDark, ciColorLight, ciColorBorder, ciColorText,
    ciOverColorFace, ciOverColorGrad, ciOverColorDark, ciOverColorLight, ciOverColorBorder,
    ciOverColorText,
    ciDownColorFace, ciDownColorGrad, ciDownColorDark, ciDownColorLight, ciDownColorBorder,
    ciDownColorText,
    ciDisabledColorFace, ciDisabledColorGrad, ciDisabledColorDark, ciDisabledColorLight,
    ciDisabledColorBorder, ciDisabledColorText,
    ciColorFocusRect
};

inline constexpr int ColorCount = 25;
using Colors = std::array<TColor, ColorCount>;

// The gradient schemes come first; the solid ones leave the Grad colours alone.
constexpr bool IsGradientScheme(TColorScheme s) { return s <= csNeoSun; }

// Writes a named scheme's colours into `colors` and returns the Gradient
// setting it brings; csCustom (or a value outside the enumeration) changes
// nothing and returns none.
std::optional<bool> ApplyScheme(Colors& colors, TColorScheme scheme);

// The colours of a new button: csNeoDesert, with white Grad colours for the
// hot, pressed and disabled looks (set behind the scheme's back).
Colors NewButtonColors();

// The export as Pascal assignments, one line per colour, 25 lines:
// "ColorFace:= $00C6ECFF;" ... "ColorFocusRect:=  $004080FF;".
std::vector<std::string> ColorSchemeText(const Colors& colors);

// The six colours of the look shown, by index offset: disabled wins, then
// pointer over, then pressed.
struct LookColors {
    TColor face, grad, dark, light, border, text;
};
LookColors ColorsFor(const Colors& colors, bool enabled, TBtnState state);

// The caption as drawn: "&&" becomes '&', a single '&' disappears.
std::u16string DisplayText(std::u16string_view caption);
// The caption's accelerator: the character after the last single '&'; 0 when none.
char16_t Accelerator(std::u16string_view caption);
// Case-insensitive match of a typed character against the accelerator (ASCII
// and Latin-1 letters fold).
bool MatchesAccelerator(std::u16string_view caption, char16_t typed);

// Top-left corners of the caption's box and of the glyph.
struct Placement {
    int textX = 0, textY = 0;
    int glyphX = 0, glyphY = 0;
};
// W x H face, caption box TW x TH, glyph GW x GH (hasGlyph false: no glyph),
// spacing between them; the pressed look shifts both one pixel right and down.
Placement Place(int W, int H, int TW, int TH, bool hasGlyph, int GW, int GH, bool hasCaption,
                TButtonLayout layout, int spacing, bool down);

// A glyph's pixels, 0xAARRGGBB not premultiplied, `stride` pixels per row.
struct GlyphView {
    const Argb* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    bool IsNull() const { return !pixels || width <= 0 || height <= 0; }
};

struct ButtonLook {
    Colors colors{};
    bool enabled = true;
    TBtnState state = bsNormal;
    bool focused = false;
    bool gradient = false;
    bool ctl3D = true;
    TButtonLayout layout = blGlyphLeft;
    int spacing = 4;
    bool transparentGlyph = true;
    GlyphView glyph;
    std::u16string_view caption;
};

// How the pointer, the mouse button, the keys and the focus move a button
// between its looks. Both hosts keep one and repaint at once after each step.
struct InputState {
    TBtnState state = bsNormal;
    bool mousePressed = false;  // the left mouse button went down on the button and is held

    // The pointer came over the face (also while the mouse button is held); the
    // host leaves it out without hot tracking or in a design tool.
    void PointerEntered() { state = mousePressed ? bsDown : bsOver; }
    // Pointer gone, Space released, focus lost, clicked: the normal look.
    void BackToNormal() { state = bsNormal; }
    void MousePressed() {
        mousePressed = true;
        state = bsDown;
    }
    // The left mouse button let go at (x, y) of a width x height face. Column 0
    // and row 0 count as outside here, unlike the click test.
    void MouseReleased(int x, int y, int width, int height, bool hotTrack) {
        mousePressed = false;
        if (x > 0 && x < width && y > 0 && y < height) state = hotTrack ? bsOver : bsNormal;
    }
    void SpacePressed() { state = bsDown; }
    // Whether a release at (x, y) clicks: anywhere on the face.
    static bool ClickPoint(int x, int y, int width, int height) {
        return x >= 0 && x < width && y >= 0 && y < height;
    }
};

// Rows from `begin` at the top to `end` at the bottom: height + 1 lines of
// running, half-to-even rounded values, clipped to `rect`.
void GradientFill(Canvas& canvas, const Rect& rect, Argb begin, Argb end);

// The whole face over the canvas: face, gradient, glyph, caption, border,
// bevel and focus rectangle, in that order.
void Paint(Canvas& canvas, const ButtonLook& look, const ColorResolver& resolve);

}  // namespace Xi::button

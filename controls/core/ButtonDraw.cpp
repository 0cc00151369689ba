/*
 * Implements the button's look on an abstract Canvas. ApplyScheme copies a column of the scheme
 * table into the 25-colour array, and ColorsFor reads one look's six colours from it at a fixed
 * offset. Caption helpers strip '&' marks and find the accelerator, and Place centres caption and
 * glyph together. Paint draws fill, gradient, glyph, caption, border, bevel and focus frame in
 * that order, each layer over the last.
 */
#include "ButtonDraw.h"

#include "Gradient.h"

namespace Xi::button {

namespace {

constexpr int kSchemeCount = 12;  // named schemes; csCustom has no column

// Rows: colour index 0..24. Columns: the named schemes in enumeration order,
// the six gradient schemes first. The solid schemes keep the Grad colours
// (rows 1, 7, 13, 19) as they are; their entries there are not used.
constexpr TColor kSchemes[ColorCount][kSchemeCount] = {
    // csNeoDesert csNeoSky  csNeoGrass csNeoSilver csNeoRose csNeoSun | csDesert  csGrass   csSky     csSun     csRose    csSilver
    {0xC6ECFF, 0xFFEEDD, 0xDDF9E8, 0xF3F3F3, 0xE8E8FF, 0xF0FFFF, 0x95DDFF, 0x98EBB7, 0xFFE0C1, 0xA8FFFF, 0xC6C6FF, 0xE0E0E0},  // ColorFace
    {0x37BEFF, 0xFFB66C, 0x5EDF8E, 0xBCBCBC, 0x9595FF, 0x20D8F9, 0, 0, 0, 0, 0, 0},                                            // ColorGrad
    {0x009CE8, 0xFFA851, 0x24B95C, 0xA7A7A7, 0x8282FF, 0x00BBBB, 0x009CE8, 0x24B95C, 0xFFA953, 0x00BBBB, 0x8282FF, 0xAEAEAE},  // ColorDark
    {0xB9E7FF, 0xFFECD9, 0xCBF5DB, 0xF7F7F7, 0xDDDDFF, 0xF2FFFF, 0xB9E7FF, 0xCBF5DB, 0xFFECD9, 0xF2FFFF, 0xDDDDFF, 0xF7F7F7},  // ColorLight
    {0x005680, 0xB35900, 0x156F37, 0x626262, 0x00009D, 0x006464, 0x005680, 0x156F37, 0xB35900, 0x006464, 0x00009D, 0x626262},  // ColorBorder
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},  // ColorText
    {0xB3E7FF, 0xFFEBD7, 0xBFF2D2, 0xF0F0F0, 0xDFDFFF, 0xD5FCFF, 0x6FD0FF, 0x68E196, 0xFFCD9B, 0x66F3FF, 0xB0B0FF, 0xCFCFCF},  // OverColorFace
    {0x00A3F0, 0xFFA346, 0x3DD877, 0xA6A6A6, 0x7777FF, 0x05BCDC, 0, 0, 0, 0, 0, 0},                                            // OverColorGrad
    {0x008ED2, 0xFF9E3E, 0x23B459, 0xA2A2A2, 0x6A6AFF, 0x00A6A6, 0x008ED2, 0x23B459, 0xFFB164, 0x00A6A6, 0x6A6AFF, 0x797979},  // OverColorDark
    {0x95DAFF, 0xFFE4CA, 0xB5F0CB, 0xEEEEEE, 0xD7D7FF, 0xCCFFFF, 0x95DAFF, 0xB5F0CB, 0xFFE4CA, 0xCCFFFF, 0xD7D7FF, 0xEEEEEE},  // OverColorLight
    {0x005680, 0xB35900, 0x17793D, 0x757575, 0x00009D, 0x006464, 0x005680, 0x17793D, 0xB35900, 0x006464, 0x00009D, 0x757575},  // OverColorBorder
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},  // OverColorText
    {0x2BBAFF, 0xFFB366, 0x4EDC83, 0xCACACA, 0xA6A6FF, 0x05D1F5, 0x6FD0FF, 0x4EDC83, 0xFFC082, 0x22EEFF, 0x9F9FFF, 0xD3D3D3},  // DownColorFace
    {0x77D2FF, 0xFFCE9D, 0x80E6A6, 0xDADADA, 0xB9B9FF, 0x66F0FB, 0, 0, 0, 0, 0, 0},                                            // DownColorGrad
    {0x8AD9FF, 0xFFD3A8, 0x89E7AC, 0xE9E9E9, 0xCECEFF, 0x66F3FF, 0x8AD9FF, 0x89E7AC, 0xFFD3A8, 0x66F3FF, 0x8888FF, 0xE9E9E9},  // DownColorDark
    {0x0077B7, 0xFF9E3E, 0x177D3E, 0x7C7C7C, 0x5E5EFF, 0x008484, 0x0077B7, 0x177D3E, 0xFF9122, 0x008484, 0x5E5EFF, 0x7C7C7C},  // DownColorLight
    {0x0070A6, 0xB35900, 0x167439, 0x4E4E4E, 0x00009D, 0x006464, 0x0070A6, 0x167439, 0xB35900, 0x006464, 0x00009D, 0x4E4E4E},  // DownColorBorder
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},  // DownColorText
    {0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2},  // DisabledColorFace
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0},                                            // DisabledColorGrad
    {0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8},  // DisabledColorDark
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA},  // DisabledColorLight
    {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4},  // DisabledColorBorder
    {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080},  // DisabledColorText
    {0x4080FF, 0xFFA953, 0x24B95C, 0xADADAD, 0x5E5EFF, 0x00BBBB, 0x4080FF, 0x00A421, 0xDC9B14, 0x008CF4, 0x5E5EFF, 0x8A8A8A},  // ColorFocusRect
};

// True only for 1, 7, 13 and 19, the Grad slot of each look; ApplyScheme skips these for solid
// schemes.
constexpr bool IsGradColor(int index) { return index < ciColorFocusRect && index % 6 == ciColorGrad; }

// Offset of each look's six colours among the 25.
constexpr int kNormalSet = ciColorFace;
constexpr int kOverSet = ciOverColorFace;
constexpr int kDownSet = ciDownColorFace;
constexpr int kDisabledSet = ciDisabledColorFace;

// Export order within a look: Face, Grad, Light, Dark, Border, Text.
constexpr int kExportOrder[6] = {0, 1, 3, 2, 4, 5};
// The export lists Light before Dark while storage keeps Dark first, so kExportOrder sends suffix
// 2 ("Light") to offset 3 and suffix 3 ("Dark") to offset 2.
const char* const kExportSuffix[6] = {"Face", "Grad", "Light", "Dark", "Border", "Text"};
const char* const kExportPrefix[4] = {"Color", "OverColor", "DownColor", "DisabledColor"};

// Place relies on this when the caption is wider than the face: 5 pixels too wide gives Half(-5) =
// -2, so the text starts two pixels left of the face.
int Half(int v) { return v / 2; }  // C++ division truncates toward zero
int Odd(int v) { return v % 2; }   // remainder with the sign of v

// Adds 0x20 to ASCII capitals and to 0xC0..0xDE bar one code point; any other character, including
// those beyond Latin-1, comes back unchanged and matches only itself.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
    return c;
}

}  // namespace

// Comparing with csCustom also keeps out-of-range values from indexing past the table's columns.
// Gradient schemes write all 25 colours; solid ones write 21, keeping the four Grad slots.
// Example: csDesert leaves the caller's Grad colours and returns false.
std::optional<bool> ApplyScheme(Colors& colors, TColorScheme scheme) {
    if (scheme >= csCustom) return std::nullopt;
    for (int i = 0; i < ColorCount; ++i)
        if (IsGradientScheme(scheme) || !IsGradColor(i)) colors[static_cast<std::size_t>(i)] = kSchemes[i][scheme];
    return IsGradientScheme(scheme);
}

// csNeoDesert is a gradient scheme, so all 25 colours come from it first; only three Grad colours
// are then replaced, and the normal Grad stays 0x37BEFF.
Colors NewButtonColors() {
    Colors colors{};
    ApplyScheme(colors, csNeoDesert);
    colors[ciOverColorGrad] = clWhite;
    colors[ciDownColorGrad] = clWhite;
    colors[ciDisabledColorGrad] = clWhite;
    return colors;
}

// Example: set 1, k 2 writes "OverColorLight:= " with colour 1 * 6 + 3 = 9, which is
// ciOverColorLight. Four looks of six lines plus the focus line make the 25 reserved.
std::vector<std::string> ColorSchemeText(const Colors& colors) {
    std::vector<std::string> lines;
    lines.reserve(ColorCount);
    for (int set = 0; set < 4; ++set)
        for (int k = 0; k < 6; ++k)
            lines.push_back(std::string(kExportPrefix[set]) + kExportSuffix[k] + ":= " +
                            ColorName(colors[static_cast<std::size_t>(set * 6 + kExportOrder[k])]) + ';');
    lines.push_back("ColorFocusRect:=  " + ColorName(colors[ciColorFocusRect]) + ';');
    return lines;
}

// Disabled is tested first, so it overrides any state; bsNormal keeps offset 0. Example: enabled
// and bsDown gives offset 12, so face is colour 12 and text colour 17.
LookColors ColorsFor(const Colors& colors, bool enabled, TBtnState state) {
    int set = kNormalSet;
    if (!enabled)
        set = kDisabledSet;
    else if (state == bsOver)
        set = kOverSet;
    else if (state == bsDown)
        set = kDownSet;
    auto at = [&](int i) { return colors[static_cast<std::size_t>(set + i)]; };
    return {at(ciColorFace), at(ciColorGrad), at(ciColorDark), at(ciColorLight), at(ciColorBorder), at(ciColorText)};
}

// A lone '&' is dropped, even as the last character; a doubled one yields one '&' and skips its
// partner. Example: "Save && &Exit" becomes "Save & Exit".
std::u16string DisplayText(std::u16string_view caption) {
    std::u16string out;
    out.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// The bound i + 1 < size keeps the index after ++i valid and ignores a trailing '&'. Jumping past
// the character after each '&' consumes "&&" as a pair, and later marks overwrite earlier ones:
// "&A&&&B" records 'A', skips the pair, then returns 'B'.
char16_t Accelerator(std::u16string_view caption) {
    char16_t found = 0;
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        ++i;
        if (caption[i] != u'&') found = caption[i];
    }
    return found;
}

bool MatchesAccelerator(std::u16string_view caption, char16_t typed) {
    const char16_t accel = Accelerator(caption);
    return accel != 0 && Fold(accel) == Fold(typed);
}

// The caption box starts centred; a glyph is then set beside it and both shift apart by half the
// glyph and half the spacing, so the pair is centred together. Example, blGlyphLeft, W 100, TW 40,
// a 16-wide glyph, spacing 4: text 30 becomes 38 with the glyph at 22; spacing then gives glyph 20
// and text 40, leaving 20 pixels each side.
Placement Place(int W, int H, int TW, int TH, bool hasGlyph, int GW, int GH, bool hasCaption,
                TButtonLayout layout, int spacing, bool down) {
    Placement p;
    int& tx = p.textX;
    int& ty = p.textY;
    int& gx = p.glyphX;
    int& gy = p.glyphY;
    tx = Half(W - TW);
    ty = Half(H - TH);
    const int S = spacing;
    if (hasGlyph) {
        switch (layout) {
        case blGlyphLeft:
            gx = tx - Half(GW);
            gy = Half(H - GH);
            tx = tx + Half(GW);
            if (hasCaption) {
                // An odd spacing's extra pixel goes to the glyph's side, so glyph and caption move
                // apart by the full spacing.
                gx = gx - Half(S) - Odd(S);
                tx = tx + Half(S);
            }
            break;
        case blGlyphRight:
            gx = tx + TW - Half(GW);
            gy = Half(H - GH);
            tx = tx - Half(GW);
            if (hasCaption) {
                gx = gx + Half(S) + Odd(S);
                tx = tx - Half(S);
            }
            break;
        case blGlyphTop:
            gx = Half(W - GW);
            // Odd(GH) gives an odd glyph's extra row to the space above: before spacing, a 15-high
            // glyph over a box at row 13 starts at 5 and the box moves to 20, right below it.
            gy = ty - Half(GH) - Odd(GH);
            ty = ty + Half(GH);
            if (hasCaption) {
                gy = gy - Half(S) - Odd(S);
                ty = ty + Half(S);
            }
            break;
        case blGlyphBottom:
            gx = Half(W - GW);
            gy = ty + TH - Half(GH);
            ty = ty - Half(GH);
            if (hasCaption) {
                gy = gy + Half(S) + Odd(S);
                ty = ty - Half(S);
            }
            break;
        }
    }
    // The pressed shift applies even without a glyph, whose coordinates are then unused.
    if (down) {
        ++gx;
        ++gy;
        ++tx;
        ++ty;
    }
    return p;
}

// Draws rows top to top + n; row top + n is bottom, outside the clip, so the visible rows stop one
// step short of `end`. Example: height 3 from red 0 to red 255 gives 0, 85 and 170, with 255
// clipped. The caller's clip is kept within and restored afterwards.
void GradientFill(Canvas& canvas, const Rect& rect, Argb begin, Argb end) {
    const int n = rect.Height();
    if (n < 0) return;
    // A zero height leaves a single row of `begin` (clipped away).
    GradientSteps colors(begin, end, n);
    const Rect savedClip = canvas.Clip();
    canvas.SetClip(savedClip.Intersected(rect));
    for (int i = 0; i <= n; ++i) {
        canvas.SetPenColor(colors.Current());
        canvas.MoveTo(rect.left, rect.top + i);
        canvas.LineTo(rect.right, rect.top + i);
        colors.Next();
    }
    canvas.SetClip(savedClip);
}

namespace {

// Paint calls this only when IsNull() is false, so pixels[0] exists. The key is compared on all 32
// bits. Alpha 0 pixels are skipped; partial ones blend over the canvas: alpha 128, source 255 over
// 0 gives (255 * 128 + 127) / 255 = 128.
void DrawGlyph(Canvas& canvas, const GlyphView& glyph, int gx, int gy, bool transparent) {
    // The top-left pixel names the transparent colour.
    const Argb key = glyph.pixels[0];
    for (int y = 0; y < glyph.height; ++y) {
        const Argb* src = glyph.pixels + y * glyph.stride;
        for (int x = 0; x < glyph.width; ++x) {
            const Argb p = src[x];
            if (transparent && p == key) continue;
            const int a = static_cast<int>(p >> 24);
            if (a == 255) {
                canvas.SetPixel(gx + x, gy + y, p | 0xFF000000u);
            } else if (a > 0) {
                const Argb d = canvas.Pixel(gx + x, gy + y);
                auto mix = [a](int s, int t) { return (s * a + t * (255 - a) + 127) / 255; };
                canvas.SetPixel(gx + x, gy + y,
                                MakeArgb(mix(Red(p), Red(d)), mix(Green(p), Green(d)), mix(Blue(p), Blue(d))));
            }
        }
    }
}

}  // namespace

void Paint(Canvas& canvas, const ButtonLook& look, const ColorResolver& resolve) {
    const int W = canvas.Width();
    const int H = canvas.Height();
    const LookColors c = ColorsFor(look.colors, look.enabled, look.state);

    // With Gradient set, GradientFill then repaints every row, so this fill shows only without it.
    canvas.FillRect(Rect{0, 0, W, H}, resolve(c.face));
    if (look.gradient) GradientFill(canvas, Rect{0, 0, W, H}, resolve(c.face), resolve(c.grad));

    // Measured as stored, '&' included, so a caption with an accelerator is
    // still centred on the button as a whole.
    const int TW = canvas.TextWidth(look.caption);
    const int TH = canvas.FontHeight();
    const bool hasGlyph = !look.glyph.IsNull();
    const bool hasCaption = !look.caption.empty();
    const Placement at = Place(W, H, TW, TH, hasGlyph, look.glyph.width, look.glyph.height, hasCaption,
                               look.layout, look.spacing, look.state == bsDown);

    if (hasGlyph) DrawGlyph(canvas, look.glyph, at.glyphX, at.glyphY, look.transparentGlyph);

    if (hasCaption) {
        // The text as drawn (accelerator marks removed) centred in the box of
        // the caption as stored, in whole pixels.
        const int shownWidth = canvas.TextWidth(DisplayText(look.caption));
        // Example: if "&Open" measures 40 with the '&' and 32 without, the text starts 4 pixels
        // into the box.
        const int x = at.textX + Half(TW - shownWidth);
        canvas.DrawCaption(Rect{x, at.textY, x + shownWidth, at.textY + TH}, look.caption, resolve(c.text));
    }

    canvas.FrameRect(Rect{0, 0, W, H}, resolve(c.border));
    // With LineTo leaving out end points, the light pen covers the left column and top row one
    // pixel inside the border; the dark pen then takes the top-right inner corner, the right
    // column and the bottom row, leaving the bottom-left inner corner light.
    if (look.ctl3D) {
        canvas.SetPenColor(resolve(c.light));
        canvas.MoveTo(1, H - 2);
        canvas.LineTo(1, 1);
        canvas.LineTo(W - 1, 1);
        canvas.SetPenColor(resolve(c.dark));
        canvas.MoveTo(W - 2, 1);
        canvas.LineTo(W - 2, H - 2);
        canvas.LineTo(1, H - 2);
    }
    // Columns 3 and W - 4, rows 3 and H - 4; the focus colour lies outside the looks, so every
    // state shares it.
    if (look.focused) canvas.FrameRect(Rect{3, 3, W - 3, H - 3}, resolve(look.colors[ciColorFocusRect]));
}

}  // namespace Xi::button

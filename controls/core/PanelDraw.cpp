#include "PanelDraw.h"

#include "Gradient.h"

#include <array>

namespace Xi::panel {

namespace {

struct SchemeRow {
    TColor grad, light, dark;
};

// Face is white in every named scheme; csCustom's row is never applied.
constexpr std::array<SchemeRow, 7> kSchemes{{
    {0, 0, 0},                       // csCustom
    {0xA4E1FF, 0x008FD5, 0x00699B},  // csDesert
    {0xB0F2CB, 0x3EB56A, 0x156F37},  // csGrass
    {0xDAE0DE, 0x7D7D7D, 0x626262},  // csSilver
    {0xFFE0C1, 0xF0964D, 0xB35900},  // csSky
    {0xCCCCFF, 0x0651CC, 0x00009D},  // csRose
    {0xBFFFFF, 0x009595, 0x006464},  // csSun
}};

// The sample whose height places every caption at the same height.
constexpr std::u16string_view kHeightSample = u"AaBbCcDd";

}  // namespace

std::optional<PanelColors> SchemeColors(TColorScheme scheme) {
    if (scheme == csCustom || static_cast<std::size_t>(scheme) >= kSchemes.size()) return std::nullopt;
    const SchemeRow& s = kSchemes[scheme];
    return PanelColors{clWhite, s.grad, s.light, s.dark};
}

void GradientFill(Canvas& canvas, const Rect& rect, Argb begin, Argb end, TFillDirection direction) {
    const int w = rect.Width();
    const int h = rect.Height();
    int n = 0;
    switch (direction) {
    case fdHorizontal: n = w; break;
    case fdVertical: n = h; break;
    case fdDiagonal: n = w + h; break;
    }
    if (n < 0) return;

    // A zero count (an empty rectangle) leaves a single line of `begin`.
    GradientSteps colors(begin, end, n);
    const Rect savedClip = canvas.Clip();
    canvas.SetClip(savedClip.Intersected(rect));
    const int x0 = rect.left;
    const int y0 = rect.top;
    for (int i = 0; i <= n; ++i) {
        const Argb color = colors.Current();
        canvas.SetPenColor(color);
        switch (direction) {
        case fdHorizontal:
            canvas.MoveTo(x0 + i, y0);
            canvas.LineTo(x0 + i, y0 + h);
            break;
        case fdVertical:
            canvas.MoveTo(x0, y0 + i);
            canvas.LineTo(x0 + w, y0 + i);
            break;
        case fdDiagonal:
            canvas.MoveTo(x0 + i, y0);
            canvas.LineTo(x0, y0 + i);
            // The excluded end point lies in column 0, which no other line
            // reaches: without it the left edge keeps whatever the surface held.
            canvas.SetPixel(x0, y0 + i, color);
            break;
        }
        colors.Next();
    }
    canvas.SetClip(savedClip);
}

void DrawBevel(Canvas& canvas, int x, int y, int w, int h, Argb topLeft, Argb bottomRight) {
    canvas.SetPenColor(topLeft);
    canvas.MoveTo(x, y + h);
    canvas.LineTo(x, y);
    canvas.LineTo(x + w, y);
    canvas.SetPenColor(bottomRight);
    canvas.LineTo(x + w, y + h);
    canvas.LineTo(x, y + h);
}

void DrawFrame(Canvas& canvas, int width, int height, int inset, int count, Argb topLeft, Argb bottomRight) {
    for (int j = 0; j < count; ++j) {
        const int a = inset + j;
        DrawBevel(canvas, a, a, width - 2 * a - 1, height - 2 * a - 1, topLeft, bottomRight);
    }
}

void Paint(Canvas& canvas, const PanelLook& look, const ColorResolver& resolve) {
    const int W = canvas.Width();
    const int H = canvas.Height();
    const int BW = look.bevelWidth;

    GradientFill(canvas, Rect{0, 0, W, H}, resolve(look.colors.face), resolve(look.colors.grad), look.direction);

    if (!look.caption.empty()) {
        const int TW = canvas.TextWidth(look.caption);
        const bool bothBevels = look.bevelInner != bvNone && look.bevelOuter != bvNone;
        int x = 0;
        switch (look.alignment) {
        case taLeftJustify: x = BW + 2 + (bothBevels ? BW : 0); break;
        case taRightJustify: x = W - BW - TW - 2 - (bothBevels ? BW : 0); break;
        case taCenter: x = (W - TW) / 2; break;
        }
        // Measured on a fixed sample, so every caption stands at the same height.
        const int y = (H - canvas.TextHeight(kHeightSample)) / 2;
        canvas.DrawTextAt(x, y, look.caption, look.captionColor);
    }

    const Argb light = resolve(look.colors.light);
    const Argb dark = resolve(look.colors.dark);
    auto drawCut = [&](TBevelCut cut, int inset) {
        switch (cut) {
        case bvNone: break;
        case bvLowered: DrawFrame(canvas, W, H, inset, BW, dark, light); break;
        case bvRaised:
        case bvSpace: DrawFrame(canvas, W, H, inset, BW, light, dark); break;
        }
    };
    drawCut(look.bevelOuter, 0);
    drawCut(look.bevelInner, look.bevelOuter != bvNone ? BW : 0);
}

}  // namespace Xi::panel

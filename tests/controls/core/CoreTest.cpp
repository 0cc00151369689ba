// The drawing core on its own, without any toolkit: the plain pixel canvas's
// line rules, the panels' gradient rows, and the button's schemes and export.
#include "ButtonDraw.h"
#include "FaceCases.h"
#include "PanelDraw.h"
#include "RasterCanvas.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// pixels is declared before canvas, so the buffer exists before the canvas takes pixels.data().
// The surface starts opaque white, and the stride equals the width.
struct Surface {
    Surface(int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu), canvas(pixels.data(), w, h, w) {}
    std::vector<Xi::Argb> pixels;
    Xi::RasterCanvas canvas;
    // Any pixel whose RGB is not white counts as inked, whatever its alpha.
    std::set<std::pair<int, int>> Inked() const {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x)
                if ((canvas.Pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) out.insert({x, y});
        return out;
    }
};

}  // namespace

TEST(RasterCanvas, LinesIncludeTheirStartExcludeTheirEndAndStayInsideTheClip) {
    struct Case {
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> inked;
    };
    const std::vector<Case> cases = {
        {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}}},
        {4, 2, 1, 2, {{4, 2}, {3, 2}, {2, 2}}},
        {2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 3, 3, 3, {}},
        // Clipped to the top five rows and the surface.
        {5, 3, 5, 9, {{5, 3}, {5, 4}}},
        {-2, 4, 9, 4, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}},
    };
    for (const Case& c : cases) {
        Surface s(8, 8);
        // The clip keeps rows 0..4. For example, (5,3)->(5,9) inks only (5,3) and (5,4). The line
        // (-2,4)->(9,4) is cut to x 0..7 by the surface edges.
        s.canvas.SetClip({0, 0, 8, 5});
        s.canvas.SetPenColor(0xFF000000u);
        s.canvas.MoveTo(c.x0, c.y0);
        s.canvas.LineTo(c.x1, c.y1);
        EXPECT_EQ(s.Inked(), c.inked) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        // The pen ends at the target even when the end lies outside the clip.
        EXPECT_EQ(s.canvas.PenX(), c.x1);
        EXPECT_EQ(s.canvas.PenY(), c.y1);
    }
}

TEST(PanelDraw, TheWindowPanelsRowsStepAsAccumulatedHalfToEvenValues) {
    struct Row {
        const char* face;
        int y;
        int red;
    };
    // These are expected red values at the centre column. Row 0 and the last row belong to the
    // black frame, so the gradient starts at row 1.
    const Row rows[] = {{"main panel", 1, 1},     {"main panel", 105, 127}, {"main panel", 106, 128},
                        {"main panel", 209, 253}, {"status panel", 1, 252}, {"status panel", 47, 128},
                        {"status panel", 92, 5}};
    for (const auto& face : xitest::WindowFaces()) {
        // Only the two panel faces are checked; the button faces are skipped.
        if (face.name.find("panel") == std::string::npos) continue;
        Surface s(face.width, face.height);
        face.paint(s.canvas);
        // The one-pixel black frame all round.
        for (int x = 0; x < face.width; ++x) {
            EXPECT_EQ(s.canvas.Pixel(x, 0) & 0xFFFFFFu, 0u);
            EXPECT_EQ(s.canvas.Pixel(x, face.height - 1) & 0xFFFFFFu, 0u);
        }
        for (const Row& r : rows) {
            if (face.name != r.face) continue;
            // The red value sits in bits 16..23, and green and blue must be zero.
            EXPECT_EQ(s.canvas.Pixel(face.width / 2, r.y) & 0xFFFFFFu, static_cast<Xi::Argb>(r.red) << 16)
                << r.face << " row " << r.y;
        }
    }
}

TEST(ButtonDraw, SchemesExportAndLookColours) {
    Xi::button::Colors colors = Xi::button::NewButtonColors();
    const auto text = Xi::button::ColorSchemeText(colors);
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[0], "ColorFace:= $00C6ECFF;");
    EXPECT_EQ(text[7], "OverColorGrad:= clWhite;");

    // A solid scheme keeps the Grad colours and turns the gradient off.
    EXPECT_EQ(Xi::button::ApplyScheme(colors, Xi::button::csNeoSilver), std::optional<bool>(true));
    // ApplyScheme reports whether the gradient is on, and csCustom yields nullopt. After csSilver,
    // OverColorGrad still holds 0xA6A6A6, which shows that a solid scheme keeps the Grad colours.
    EXPECT_EQ(Xi::button::ApplyScheme(colors, Xi::button::csSilver), std::optional<bool>(false));
    EXPECT_EQ(colors[Xi::button::ciOverColorGrad], 0xA6A6A6);
    EXPECT_EQ(Xi::button::ApplyScheme(colors, Xi::button::csCustom), std::nullopt);

    struct Look {
        bool enabled;
        Xi::button::TBtnState state;
        TColor face;
    };
    // The scheme is reapplied because the calls above changed colors. A disabled button gets
    // 0xEEEEEE even in the bsOver state.
    Xi::button::ApplyScheme(colors, Xi::button::csNeoSilver);
    for (const Look& l : {Look{true, Xi::button::bsNormal, 0xF3F3F3}, Look{true, Xi::button::bsOver, 0xF0F0F0},
                          Look{true, Xi::button::bsDown, 0xCACACA}, Look{false, Xi::button::bsOver, 0xEEEEEE}})
        EXPECT_EQ(Xi::button::ColorsFor(colors, l.enabled, l.state).face, l.face);
}

TEST(ButtonDraw, CaptionAcceleratorAndPlacement) {
    // "&&" stands for a literal ampersand, while a single "&" marks the accelerator and is dropped
    // from the shown text.
    EXPECT_EQ(Xi::button::DisplayText(u"&Save && Quit"), u"Save & Quit");
    // The accelerator comes from the single "&" before Q, not from the "&&". A caption with only
    // "&&" has none and returns 0.
    EXPECT_EQ(Xi::button::Accelerator(u"&Save && &Quit"), u'Q');
    EXPECT_EQ(Xi::button::Accelerator(u"A && B"), 0);
    EXPECT_TRUE(Xi::button::MatchesAccelerator(u"&Install", u'I'));
    // Matching ignores case.
    EXPECT_TRUE(Xi::button::MatchesAccelerator(u"&Install", u'i'));

    // 100 x 40 face, 40 x 10 caption, 16 x 16 glyph, spacing 4.
    const auto left = Xi::button::Place(100, 40, 40, 10, true, 16, 16, true, Xi::button::blGlyphLeft, 4, false);
    // The 40-wide caption alone would start at (100-40)/2 = 30. Glyph (16), spacing (4) and
    // caption together span 60, which starts at 30-8-2 = 20, so the text starts at 20+16+4 = 40.
    // The glyph's y is (40-16)/2 = 12.
    EXPECT_EQ(left.glyphX, 30 - 8 - 2);
    EXPECT_EQ(left.textX, 30 + 8 + 2);
    EXPECT_EQ(left.glyphY, 12);
    const auto pressed = Xi::button::Place(100, 40, 40, 10, false, 0, 0, true, Xi::button::blGlyphLeft, 4, true);
    // Without a glyph the text would sit at (30,15). The pressed state shifts it one pixel right
    // and one pixel down.
    EXPECT_EQ(pressed.textX, 31);
    EXPECT_EQ(pressed.textY, 16);
}

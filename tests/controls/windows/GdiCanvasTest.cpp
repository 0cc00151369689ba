// The two canvases draw the same faces: every window face through the GDI
// canvas and through the plain pixel canvas, compared pixel by pixel outside
// the text; and the GDI canvas on its own keeps the line and clip rules the
// controls rely on.
#include "FaceCases.h"
#include "GdiCanvas.h"
#include "RasterCanvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The layouts' caption font: "Microsoft Sans Serif", bold, 16 px character height.
HFONT CaptionFont() {
    return CreateFontW(-16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Microsoft Sans Serif");
}

struct Raster {
    explicit Raster(int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0xFF00FF00u), canvas(pixels.data(), w, h, w) {}
    std::vector<Xi::Argb> pixels;
    Xi::RasterCanvas canvas;
};

}  // namespace

TEST(GdiCanvas, EveryWindowFaceMatchesThePixelCanvasOutsideItsText) {
    HFONT font = CaptionFont();
    ASSERT_NE(font, nullptr);
    for (const auto& face : xitest::WindowFaces()) {
        Raster raster(face.width, face.height);
        face.paint(raster.canvas);

        Xi::GdiCanvas gdi(face.width, face.height);
        ASSERT_FALSE(gdi.IsNull()) << face.name;
        gdi.SetFont(font);
        face.paint(gdi);

        const xitest::PixelDiff d = xitest::CompareOutsideText(raster.canvas, gdi, gdi.TextRects());
        EXPECT_EQ(d.count, 0) << face.name << ": first at " << d.x << "," << d.y << std::hex << " pixel canvas 0x"
                              << d.a << ", GDI 0x" << d.b;
    }
    DeleteObject(font);
}

TEST(GdiCanvas, TheCaptionIsDrawnInsideItsRectangle) {
    HFONT font = CaptionFont();
    for (const auto& face : xitest::WindowFaces()) {
        if (face.name.find("button") == std::string::npos) continue;
        Xi::GdiCanvas gdi(face.width, face.height);
        gdi.SetFont(font);
        face.paint(gdi);
        ASSERT_EQ(gdi.TextRects().size(), 1u) << face.name;
        const Xi::Rect box = gdi.TextRects()[0];
        EXPECT_GT(box.Width(), 40) << face.name;
        EXPECT_GE(box.Height(), 14) << face.name;
        // Ink of the text colour (black, or grey when disabled) within the box.
        const Xi::Argb ink = face.name.find("disabled") != std::string::npos ? 0x808080u : 0x000000u;
        int inked = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if ((gdi.Pixel(x, y) & 0xFFFFFFu) == ink) ++inked;
        EXPECT_GT(inked, 50) << face.name;
    }
    DeleteObject(font);
}

TEST(GdiCanvas, PanelRowsStepFromBeginToOneStepShortOfEnd) {
    // The main window's panel: black at the top to red at the bottom in 211 steps.
    for (const auto& face : xitest::WindowFaces()) {
        if (face.name != "main panel") continue;
        Xi::GdiCanvas gdi(face.width, face.height);
        face.paint(gdi);
        struct Row {
            int y;
            Xi::Argb rgb;
        };
        for (const Row& r : {Row{1, 0x010000u}, Row{105, 0x7F0000u}, Row{106, 0x800000u}, Row{209, 0xFD0000u}})
            EXPECT_EQ(gdi.Pixel(50, r.y) & 0xFFFFFFu, r.rgb) << "row " << r.y;
        // The one-pixel black frame.
        for (const auto& [x, y] : {std::pair{0, 100}, std::pair{378, 100}, std::pair{200, 0}, std::pair{200, 210}})
            EXPECT_EQ(gdi.Pixel(x, y) & 0xFFFFFFu, 0u) << x << "," << y;
    }
}

TEST(GdiCanvas, LinesLeaveOutTheirEndAndStayInsideTheClip) {
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[] = {{1, 1, 6, 1}, {6, 2, 1, 2}, {2, 0, 2, 6}, {3, 6, 3, 0}, {4, 4, 4, 4}};
    for (const Case& c : cases) {
        Raster raster(8, 8);
        Xi::GdiCanvas gdi(8, 8);
        for (Xi::Canvas* canvas : {static_cast<Xi::Canvas*>(&raster.canvas), static_cast<Xi::Canvas*>(&gdi)}) {
            canvas->FillRect({0, 0, 8, 8}, 0xFFFFFFFFu);
            canvas->SetClip({0, 0, 8, 5});
            canvas->SetPenColor(0xFF000000u);
            canvas->MoveTo(c.x0, c.y0);
            canvas->LineTo(c.x1, c.y1);
        }
        const xitest::PixelDiff d = xitest::CompareOutsideText(raster.canvas, gdi, {});
        EXPECT_EQ(d.count, 0) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << ": first at " << d.x << ","
                              << d.y;
    }
}

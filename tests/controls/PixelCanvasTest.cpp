/*
 * Tests a pixel canvas that draws into a QImage. Each test paints white ink on a blank black
 * image, collects the white pixels with Inked and compares that set with the expected coordinates.
 * Lines must cover their start but not their end, be cut to the image and to the clip rectangle,
 * and leave the pen at the target. Frames and fills are checked against half-open rectangles,
 * where the right and bottom edges are excluded.
 */
#include "PixelCanvas.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using Xi::PixelCanvas;

namespace {

constexpr QRgb kBack = 0xFF000000u;
constexpr QRgb kInk = 0xFFFFFFFFu;

using Points = std::set<std::pair<int, int>>;

// Only exact kInk matches count. The std::set makes the order of drawing and any overdraw
// irrelevant to the comparison.
Points Inked(const QImage& img) {
    Points p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == kInk) p.insert({x, y});
    return p;
}

// Format_RGB32 keeps alpha at 0xFF, so pixel() returns values that compare equal to the opaque
// kBack and kInk.
QImage Blank(int w = 8, int h = 8) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kBack);
    return img;
}

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    Points expected;
};

}  // namespace

TEST(PixelCanvas, LinesIncludeTheirStartAndExcludeTheirEndInEveryDirection) {
    // The clipped anti-diagonal from (9,0) to (0,9) on the 8x8 image keeps (7,2) through (2,7).
    // The points (9,0), (8,1) and (1,8) fall off the image, and the end (0,9) is excluded anyway.
    const std::vector<LineCase> cases = {
        {"rightwards", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}}},
        {"leftwards", 4, 2, 1, 2, {{4, 2}, {3, 2}, {2, 2}}},
        {"downwards", 3, 1, 3, 4, {{3, 1}, {3, 2}, {3, 3}}},
        {"upwards", 3, 4, 3, 1, {{3, 4}, {3, 3}, {3, 2}}},
        {"anti-diagonal", 3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}}},
        {"diagonal up-left", 4, 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}}},
        {"zero length", 2, 2, 2, 2, {}},
        {"one pixel", 2, 2, 3, 2, {{2, 2}}},
        {"clipped left", -3, 1, 2, 1, {{0, 1}, {1, 1}}},
        {"clipped below", 1, 6, 1, 12, {{1, 6}, {1, 7}}},
        {"anti-diagonal clipped", 9, 0, 0, 9, {{7, 2}, {6, 3}, {5, 4}, {4, 5}, {3, 6}, {2, 7}}},
    };
    for (const auto& c : cases) {
        QImage img = Blank();
        PixelCanvas canvas(img);
        canvas.SetPenColor(kInk);
        canvas.MoveTo(c.x0, c.y0);
        canvas.LineTo(c.x1, c.y1);
        EXPECT_EQ(Inked(img), c.expected) << c.name;
        // The pen moves to the target even when nothing was drawn, as in the zero-length and
        // clipped cases.
        EXPECT_EQ(canvas.PenPos(), QPoint(c.x1, c.y1)) << c.name;
    }
}

TEST(PixelCanvas, ConnectedLinesMeetWithoutGapsOrOverdrawnEnds) {
    // Outline a 4x3 box with four connected lines: each corner is drawn exactly
    // once, by the line that starts there.
    QImage img = Blank();
    PixelCanvas canvas(img);
    canvas.SetPenColor(kInk);
    canvas.MoveTo(1, 1);
    canvas.LineTo(4, 1);
    canvas.LineTo(4, 3);
    canvas.LineTo(1, 3);
    canvas.LineTo(1, 1);
    const Points expected = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3},
                             {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    EXPECT_EQ(Inked(img), expected);
}

TEST(PixelCanvas, FrameRectOutlinesTheHalfOpenRectangle) {
    QImage img = Blank();
    PixelCanvas canvas(img);
    // The edges are half-open: x runs 1..4 and y runs 2..4, so the corner (5,5) is never touched.
    canvas.FrameRect(1, 2, 5, 5, kInk);  // columns 1 and 4, rows 2 and 4
    const Points expected = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {4, 3},
                             {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(Inked(img), expected);

    QImage empty = Blank();
    PixelCanvas c2(empty);
    c2.FrameRect(3, 3, 3, 6, kInk);  // zero width: nothing
    EXPECT_TRUE(Inked(empty).empty());
}

TEST(PixelCanvas, FillAndLinesStayInsideTheClipRectangle) {
    QImage img = Blank();
    PixelCanvas canvas(img);
    // The clip covers x and y 2..4. The full-image fill leaves exactly those 9 pixels, and the
    // line on row 6 lies outside the clip and draws nothing.
    canvas.SetClipRect(QRect(2, 2, 3, 3));
    canvas.FillRect(0, 0, 8, 8, kInk);
    canvas.SetPenColor(kInk);
    canvas.MoveTo(0, 6);
    canvas.LineTo(8, 6);
    Points expected;
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x) expected.insert({x, y});
    EXPECT_EQ(Inked(img), expected);
}

/*
 * Checks how a panel paints. GradientFillRect colours a rectangle line by line, and each channel
 * of line i of n is round(begin + i * (end - begin) / n), with halves going to the even neighbour.
 * RenderFace composes that fill with the bevel rings and the caption at the widget's size, and
 * painting the widget shows exactly that image. The helpers draw the fill alone on a green
 * background, and they locate caption ink by comparing its bounding box with text drawn by
 * QPainter at a known cell position.
 */
#include "PixelCanvas.h"
#include "TestSupport.h"
#include "Xipanel.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Xipanel;
using xitest::Px;
using xitest::Rgb;

namespace {

// A panel set up the way a window layout restores it: colours, scheme, direction.
void SetLook(TXiPanel& p, TColor face, TColor grad, TColor light, TColor dark) {
    p.SetColors(TXiPanel::ciFace, face);
    p.SetColors(TXiPanel::ciGrad, grad);
    p.SetColors(TXiPanel::ciLight, light);
    p.SetColors(TXiPanel::ciDark, dark);
    // Applying csCustom after the writes changes no colour, so the four values stay.
    p.SetColorScheme(csCustom);
}

// The fill alone, without frames or caption.
QImage FillOnly(const TXiPanel& p, int w, int h, TColor begin, TColor end, TFillDirection dir) {
    QImage img(w, h, QImage::Format_RGB32);
    // Green appears in none of the expected fills, so any pixel the fill misses stands out.
    img.fill(0xFF00FF00u);
    Xi::PixelCanvas canvas(img);
    p.GradientFillRect(canvas, QRect(0, 0, w, h), begin, end, dir);
    return img;
}

// Px gives 0x00RRGGBB without alpha, so red sits in bits 16 to 23.
unsigned Red(const QImage& img, int x, int y) { return (Px(img, x, y) >> 16) & 0xFF; }

// Bounding box of the pixels in `region` that differ from `background`.
QRect InkBounds(const QImage& img, const QRect& region, unsigned background) {
    // A default QRect is null, and uniting with a null rectangle yields the other one, so the
    // result stays null when no pixel differs.
    QRect r;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (Px(img, x, y) != background) r |= QRect(x, y, 1, 1);
    return r;
}

// Where text drawn with its cell's top-left at (x, y) leaves ink.
QRect ReferenceInk(const QFont& font, const QString& text, int w, int h, int x, int y) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFFFFFFFFu);
    QPainter painter(&img);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent puts the top of the text cell at y.
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
    painter.end();
    return InkBounds(img, img.rect(), 0xFFFFFF);
}

}  // namespace

TEST(PanelPaint, MainWindowPanelBlackToRedInsideABlackFrame) {
    TXiPanel p;
    p.resize(379, 211);
    SetLook(p, clBlack, clRed, clBlack, clBlack);

    const QImage fill = FillOnly(p, 379, 211, clBlack, clRed, fdVertical);
    struct Row {
        int row;
        unsigned red;
    };
    // Row r gets round(r * 255 / 211). Row 105 is 126.9 and becomes 127, and row 210 is 253.8 and
    // becomes 254, so pure red itself never appears.
    for (const Row r : std::vector<Row>{{0, 0}, {1, 1}, {105, 127}, {106, 128}, {210, 254}})
        for (int x : {0, 189, 378}) EXPECT_EQ(Px(fill, x, r.row), r.red << 16) << "row " << r.row << " x " << x;

    const QImage face = p.RenderFace();
    ASSERT_EQ(face.size(), QSize(379, 211));
    // Light and dark are both black, so the one-pixel raised frame is black on all four edges.
    for (int x = 0; x < 379; ++x) {
        EXPECT_EQ(Px(face, x, 0), 0u);
        EXPECT_EQ(Px(face, x, 210), 0u);
    }
    for (int y = 0; y < 211; ++y) {
        EXPECT_EQ(Px(face, 0, y), 0u);
        EXPECT_EQ(Px(face, 378, y), 0u);
    }
    // Inside the frame every row is one colour, i x 255 / 211 rounded.
    for (int y = 1; y < 210; ++y) {
        // The fill spans the whole face under the frame, so inner row y has the same colour as
        // fill row y.
        const unsigned red = static_cast<unsigned>(std::lround(y * 255.0 / 211.0));
        for (int x : {1, 100, 377}) ASSERT_EQ(Px(face, x, y), red << 16) << "row " << y;
    }
}

TEST(PanelPaint, StatusWindowPanelRedToBlack) {
    TXiPanel p;
    p.resize(314, 94);
    SetLook(p, clRed, clBlack, clBlack, clBlack);
    const QImage fill = FillOnly(p, 314, 94, clRed, clBlack, fdVertical);
    // Falling from 255 over 94 rows, row 47 is 255 - 127.5 = 127.5, a half step that goes to the
    // even 128 (0x80). Row 93 is about 2.7, which gives 3.
    EXPECT_EQ(Px(fill, 7, 0), 0xFF0000u);
    EXPECT_EQ(Px(fill, 7, 47), 0x800000u);
    EXPECT_EQ(Px(fill, 7, 93), 0x030000u);

    const QImage face = p.RenderFace();
    EXPECT_EQ(Px(face, 7, 0), 0u);    // frame
    EXPECT_EQ(Px(face, 0, 47), 0u);   // frame
    EXPECT_EQ(Px(face, 7, 47), 0x800000u);
    EXPECT_EQ(Px(face, 313, 47), 0u);
    EXPECT_EQ(Px(face, 7, 93), 0u);   // frame
    EXPECT_EQ(Red(face, 7, 92), Red(fill, 7, 92));
}

TEST(PanelPaint, HalfStepsRoundToTheEvenNeighbour) {
    TXiPanel p;
    struct Case {
        TColor end;
        unsigned row0, row1;  // red of rows 0 and 1
    };
    // One channel from 0 over a height of 2: 0.5 rounds to 0, 127.5 to 128.
    for (const Case c : std::vector<Case>{{0x000001, 0, 0}, {0x0000FF, 0, 128}, {0x000003, 0, 2}}) {
        // For end 3, row 1 is 1.5 and goes to 2. Rounding halves away from zero would give 1
        // instead of 0 for end 1.
        const QImage fill = FillOnly(p, 3, 2, clBlack, c.end, fdVertical);
        EXPECT_EQ(Red(fill, 1, 0), c.row0) << std::hex << c.end;
        EXPECT_EQ(Red(fill, 1, 1), c.row1) << std::hex << c.end;
    }
}

TEST(PanelPaint, EveryDirectionFillsEveryPixelWithItsLinesColour) {
    TXiPanel p;
    const int W = 7, H = 5;
    struct Case {
        TFillDirection dir;
        int n;
        int (*line)(int x, int y);
    };
    const std::vector<Case> cases = {
        {fdHorizontal, W, [](int x, int) { return x; }},
        {fdVertical, H, [](int, int y) { return y; }},
        // W + H + 1 anti-diagonals, line i through the pixels with x + y == i;
        // the top-left pixel is the begin colour, the bottom-right one is line W + H - 2.
        {fdDiagonal, W + H, [](int x, int y) { return x + y; }},
    };
    for (const auto& c : cases) {
        // Red grows by exactly one per line.
        const QImage fill = FillOnly(p, W, H, clBlack, static_cast<TColor>(c.n), c.dir);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(Px(fill, x, y), static_cast<unsigned>(c.line(x, y)) << 16)
                    << "direction " << int(c.dir) << " at " << x << "," << y;
    }
}

TEST(PanelPaint, AFillOfAnInnerRectangleStaysInsideIt) {
    TXiPanel p;
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(0xFF00FF00u);
    Xi::PixelCanvas canvas(img);
    // Red 0 -> 3 over three rows, starting at the rectangle's own top.
    p.GradientFillRect(canvas, QRect(2, 1, 4, 3), clBlack, 0x000003, fdVertical);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The rectangle spans x 2 to 5 and y 1 to 3. Its rows get red 0, 1 and 2, so the end
            // red 3 is never reached, and every pixel outside keeps the green background.
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(Px(img, x, y), inside ? static_cast<unsigned>(y - 1) << 16 : 0x00FF00u) << x << "," << y;
        }
}

TEST(PanelPaint, NewPanelShowsDesertWithARaisedFrame) {
    TXiPanel p;
    EXPECT_EQ(p.ColorScheme(), csDesert);
    EXPECT_EQ(p.FillDirection(), fdVertical);
    EXPECT_EQ(p.BevelOuter(), bvRaised);
    EXPECT_EQ(p.BevelInner(), bvNone);
    EXPECT_EQ(p.BevelWidth(), 1);
    EXPECT_EQ(p.Alignment(), taCenter);
    p.resize(185, 41);
    const QImage face = p.RenderFace();
    const unsigned light = Rgb(0x008FD5), dark = Rgb(0x00699B);
    // Left edge with both left corners and the top edge light; right edge with
    // both right corners and the rest of the bottom dark.
    EXPECT_EQ(Px(face, 0, 0), light);
    EXPECT_EQ(Px(face, 0, 40), light);
    EXPECT_EQ(Px(face, 90, 0), light);
    EXPECT_EQ(Px(face, 0, 20), light);
    EXPECT_EQ(Px(face, 184, 0), dark);
    EXPECT_EQ(Px(face, 184, 40), dark);
    EXPECT_EQ(Px(face, 184, 20), dark);
    EXPECT_EQ(Px(face, 1, 40), dark);
    EXPECT_EQ(Px(face, 90, 40), dark);
    // White at the top, towards 0xA4E1FF at the bottom (one step short).
    const QImage fill = FillOnly(p, 185, 41, clWhite, 0xA4E1FF, fdVertical);
    EXPECT_EQ(Px(fill, 90, 0), 0xFFFFFFu);
    EXPECT_EQ(Px(face, 90, 1), Px(fill, 90, 1));
    // TColor 0xA4E1FF has green 0xE1 and blue 0xA4. Row 1 of 41 lines gives green 255 - 30/41 =
    // 254.3, which is 0xFE, and blue 255 - 91/41 = 252.8, which is 0xFD.
    EXPECT_EQ(Px(fill, 90, 1), 0xFFFEFDu);
    // Row 39 lies inside the frame. Green is 255 - 30 * 39 / 41 = 226.46, which is 0xE2, and blue
    // is 255 - 91 * 39 / 41 = 168.44, which is 0xA8.
    EXPECT_EQ(Px(face, 90, 39), 0xFFE2A8u);
}

TEST(PanelPaint, SpaceBevelsDrawLikeRaisedOnes) {
    TXiPanel raised, space;
    for (TXiPanel* p : {&raised, &space}) {
        p->resize(60, 30);
        p->SetBevelWidth(2);
    }
    raised.SetBevelOuter(bvRaised);
    raised.SetBevelInner(bvRaised);
    space.SetBevelOuter(bvSpace);
    space.SetBevelInner(bvSpace);
    // A bvSpace bevel must produce the same pixels as bvRaised at the same width, both inner and
    // outer.
    EXPECT_EQ(raised.RenderFace(), space.RenderFace());
}

TEST(PanelPaint, DoubleBevelsOfWidthTwoLieAtInsetsZeroToThree) {
    TXiPanel p;
    p.resize(40, 30);
    SetLook(p, clWhite, clWhite, clLime, clBlue);
    p.SetBevelWidth(2);
    p.SetBevelOuter(bvRaised);
    p.SetBevelInner(bvLowered);
    const QImage face = p.RenderFace();
    const unsigned L = Rgb(clLime), D = Rgb(clBlue), F = 0xFFFFFF;
    // Across the middle row: outer rings light on the left and dark on the
    // right, the lowered inner rings the other way round.
    const std::vector<unsigned> left = {L, L, D, D, F};
    const std::vector<unsigned> right = {D, D, L, L, F};
    // Index i is the inset from the edge: insets 0 and 1 belong to the outer bevel, 2 and 3 to the
    // inner one, and 4 is the white fill.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Px(face, i, 15), left[i]) << "x " << i;
        EXPECT_EQ(Px(face, 39 - i, 15), right[i]) << "x " << 39 - i;
        EXPECT_EQ(Px(face, 20, i), left[i]) << "y " << i;
        EXPECT_EQ(Px(face, 20, 29 - i), right[i]) << "y " << 29 - i;
    }
    // Ring corners: top-right takes the bottom-right colour, bottom-left the top-left one.
    EXPECT_EQ(Px(face, 38, 1), D);
    EXPECT_EQ(Px(face, 1, 28), L);
    // The points (36, 3) and (3, 26) lie on the inner ring at inset 3, where the lowered bevel
    // swaps the colours. The points (38, 1) and (1, 28) lie on the outer ring at inset 1.
    EXPECT_EQ(Px(face, 36, 3), L);
    EXPECT_EQ(Px(face, 3, 26), D);
}

TEST(PanelPaint, CaptionPositionFollowsAlignmentAndBevels) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("H&i");  // drawn as stored: '&' shows
    const int W = 120, H = 40;
    // Every case expects this same top, because the cell is centred vertically on the font height
    // and not on the text's ink.
    const int y = (H - fm.height()) / 2;
    const int TW = fm.horizontalAdvance(text);
    struct Case {
        TAlignment align;
        TBevelCut outer, inner;
        int width;
        int x;
    };
    // Each x is where the text cell starts. Two raised bevels of width 2 put it 6 pixels from
    // either side, and centred text starts at (W - TW) / 2.
    const std::vector<Case> cases = {
        {taLeftJustify, bvRaised, bvRaised, 2, 6},
        {taLeftJustify, bvRaised, bvNone, 2, 4},
        {taLeftJustify, bvNone, bvLowered, 3, 5},
        {taLeftJustify, bvNone, bvNone, 1, 3},
        {taRightJustify, bvRaised, bvRaised, 2, W - 2 - TW - 2 - 2},
        {taRightJustify, bvRaised, bvNone, 1, W - 1 - TW - 2},
        {taCenter, bvRaised, bvRaised, 2, (W - TW) / 2},
    };
    for (const auto& c : cases) {
        TXiPanel p;
        p.resize(W, H);
        p.setFont(font);
        // White frames: only the caption leaves ink.
        SetLook(p, clWhite, clWhite, clWhite, clWhite);
        p.SetCaption(text);
        p.SetAlignment(c.align);
        p.SetBevelOuter(c.outer);
        p.SetBevelInner(c.inner);
        p.SetBevelWidth(c.width);
        const QImage face = p.RenderFace();
        // Comparing ink bounding boxes with text drawn by QPainter at the expected cell catches
        // any offset of a pixel or more in either direction.
        EXPECT_EQ(InkBounds(face, face.rect(), 0xFFFFFF), ReferenceInk(font, text, W, H, c.x, y))
            << "alignment " << int(c.align) << " bevels " << int(c.outer) << "/" << int(c.inner);
    }
}

TEST(PanelPaint, EveryCaptionStandsAtTheSameHeight) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    auto baselineInk = [&](const QString& caption) {
        TXiPanel p;
        p.resize(100, 50);
        p.setFont(font);
        SetLook(p, clWhite, clWhite, clWhite, clWhite);
        p.SetCaption(caption);
        return InkBounds(p.RenderFace(), QRect(0, 0, 100, 50), 0xFFFFFF);
    };
    // Both start with the same capital: the tops agree, whatever follows.
    EXPECT_EQ(baselineInk(QStringLiteral("Hxxx")).top(), baselineInk(QStringLiteral("Hgjy")).top());
    const QFontMetrics fm(font);
    const int y = (50 - fm.height()) / 2;
    // The caption is centred horizontally by advance width and vertically by font height, so the
    // descenders of "gjy" do not lift it.
    const QRect ref = ReferenceInk(font, QStringLiteral("Hgjy"), 100, 50,
                                   (100 - fm.horizontalAdvance(QStringLiteral("Hgjy"))) / 2, y);
    EXPECT_EQ(baselineInk(QStringLiteral("Hgjy")), ref);
}

TEST(PanelPaint, PaintCopiesTheComposedFace) {
    TXiPanel p;
    p.resize(50, 30);
    p.SetFillDirection(fdDiagonal);
    p.show();
    // grab() paints the widget through its paint handler. Converting to RGB32 gives the same
    // format as RenderFace, since QImage equality also compares format.
    const QImage shown = p.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, p.RenderFace());
}

TEST(PanelPaint, TinySizesPaintWithinTheBitmap) {
    // A zero width or height gives an empty 0 x 0 image. Otherwise the face keeps the widget size,
    // even though two bevels of width 3 need more room than the panel has. The loop checks only
    // sizes, so drawing outside the image would show as a crash rather than a failed expectation.
    for (int w : {0, 1, 2, 3})
        for (int h : {0, 1, 2, 3})
            for (TFillDirection dir : {fdHorizontal, fdVertical, fdDiagonal}) {
                TXiPanel p;
                p.resize(w, h);
                p.SetFillDirection(dir);
                p.SetBevelOuter(bvRaised);
                p.SetBevelInner(bvLowered);
                p.SetBevelWidth(3);
                p.SetCaption(QStringLiteral("Caption"));
                const QImage face = p.RenderFace();
                EXPECT_EQ(face.size(), w && h ? QSize(w, h) : QSize(0, 0));
            }
}

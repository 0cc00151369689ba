// The button's face, pixel by pixel: border, bevel, focus rectangle, gradient,
// glyph and caption placement, the pressed shift and glyph transparency.
#include "PixelCanvas.h"
#include "TestSupport.h"
#include "Xibutton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Xibutton;
using xitest::Px;
using xitest::Rgb;

namespace {

// White in the form Px returns, used for comparing pixels.
constexpr unsigned kWhite = 0xFFFFFF;

// Every look the same: white solid face, no bevel, so only what is placed shows.
void PlainLooks(TXiButton& b) {
    // Four colour sets of six entries each, indexed set * 6 + role. All four get the same colours
    // here, so a change of state cannot change any pixel.
    for (int set = 0; set < 4; ++set) {
        b.SetColors(set * 6 + ciColorFace, clWhite);
        b.SetColors(set * 6 + ciColorGrad, clWhite);
        b.SetColors(set * 6 + ciColorBorder, clWhite);
        b.SetColors(set * 6 + ciColorText, clBlack);
    }
    b.setGradient(false);
    b.setCtl3D(false);
}

QImage SolidGlyph(int w, int h, QRgb color) {
    // Format_RGB32 makes the glyph fully opaque, whatever the alpha byte in the given colour.
    QImage g(w, h, QImage::Format_RGB32);
    g.fill(color);
    return g;
}

QFont CaptionFont() {
    // A fixed family at a pixel size keeps the measured widths stable. The placement table depends
    // on these widths.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    return f;
}

// Ink of the pixels that are neither white nor `except`.
QRect InkBounds(const QImage& img, unsigned except) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const unsigned p = Px(img, x, y);
            // Each matching pixel widens the box by one pixel. With no matching pixel, the result
            // is a null QRect.
            if (p != kWhite && p != except) r |= QRect(x, y, 1, 1);
        }
    return r;
}

QRect ReferenceInk(const QString& text, QSize size, QPoint topLeft) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(0xFFFFFFFFu);
    QPainter painter(&img);
    painter.setFont(CaptionFont());
    painter.setPen(Qt::black);
    // Draws the text on white with its baseline one ascent below topLeft. The result is the ink
    // box the button's caption should cover when its text starts at topLeft.
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + QFontMetrics(CaptionFont()).ascent()), text);
    painter.end();
    return InkBounds(img, kWhite);
}

}  // namespace

TEST(ButtonPaint, BorderBevelAndFocusRectangleCoverTheirPixels) {
    const int W = 20, H = 12;
    // Each call builds a fresh window and button. Only the returned face image outlives the call.
    auto paint = [&](bool ctl3d, bool focused) {
        QWidget window;
        window.resize(100, 60);
        auto* b = new TXiButton(&window);
        b->setGeometry(10, 10, W, H);
        b->setGradient(false);
        b->setColorFace(clWhite);
        b->setColorBorder(clRed);
        b->setColorLight(clLime);
        b->setColorDark(clBlue);
        b->setColorFocusRect(clYellow);
        b->setCtl3D(ctl3d);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Moving the pointer to (90, 50) takes it away from the button, so the face is in its
        // normal look.
        QTest::mouseMove(&window, QPoint(90, 50));  // the normal look
        if (focused)
            b->setFocus();
        else
            b->clearFocus();
        EXPECT_EQ(b->Focused(), focused);
        return b->RenderFace();
    };
    for (bool ctl3d : {true, false})
        for (bool focused : {true, false}) {
            const QImage face = paint(ctl3d, focused);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    unsigned expected = kWhite;
                    // The one-pixel edge is the border. With ctl3d, column 1 and row 1 (to x = W −
                    // 3) are light, and column W − 2 and row H − 2 (from x = 2) are dark. The
                    // focus rectangle sits three pixels in: for 20 x 12 that is columns 3 and 16
                    // and rows 3 and 8.
                    if (x == 0 || x == W - 1 || y == 0 || y == H - 1)
                        expected = Rgb(clRed);
                    else if (ctl3d && ((x == 1 && y <= H - 2) || (y == 1 && x <= W - 3)))
                        expected = Rgb(clLime);
                    else if (ctl3d && ((x == W - 2 && y <= H - 2) || (y == H - 2 && x >= 2)))
                        expected = Rgb(clBlue);
                    else if (focused && (((x == 3 || x == W - 4) && y >= 3 && y <= H - 4) ||
                                         ((y == 3 || y == H - 4) && x >= 3 && x <= W - 4)))
                        expected = Rgb(clYellow);
                    // Stops at the first wrong pixel rather than reporting the rest of the face.
                    ASSERT_EQ(Px(face, x, y), expected)
                        << "at " << x << "," << y << " ctl3d " << ctl3d << " focused " << focused;
                }
        }
}

TEST(ButtonPaint, FaceIsAVerticalGradientOrOneSolidColour) {
    TXiButton b;
    b.resize(30, 25);
    b.setColorFace(0x000000);
    b.setColorGrad(0x0000FF);  // red 0 -> 255 over 25 rows
    b.setCtl3D(false);
    b.setGradient(true);
    QImage face = b.RenderFace();
    for (int y = 1; y < 24; ++y)
        EXPECT_EQ(Px(face, 15, y), static_cast<unsigned>(std::lround(y * 255.0 / 25.0)) << 16) << "row " << y;
    b.setGradient(false);
    face = b.RenderFace();
    for (int y = 1; y < 24; ++y) EXPECT_EQ(Px(face, 15, y), 0u) << "row " << y;

    // Over a height of 2: 0 -> 1 gives 0, 0; 0 -> 255 gives 0, 128.
    struct Case {
        TColor end;
        unsigned row1;
    };
    for (const Case c : std::vector<Case>{{0x000001, 0}, {0x0000FF, 128}}) {
        QImage img(4, 2, QImage::Format_RGB32);
        Xi::PixelCanvas canvas(img);
        // Called directly on a 4 x 2 canvas, so the two-row rounding is tested apart from the
        // button's size.
        b.GradientFillRect(canvas, QRect(0, 0, 4, 2), clBlack, c.end);
        EXPECT_EQ(Px(img, 2, 0), 0u);
        EXPECT_EQ(Px(img, 2, 1), c.row1 << 16);
    }
}

TEST(ButtonPaint, GlyphAndCaptionPlacementInEveryLayout) {
    // 120 x 80 button, caption "Go" in Liberation Sans 13 px: TW 17, TH 15, so
    // the caption alone would start at (51, 32); with no caption (TW 0) at (60, 32).
    const QFontMetrics fm(CaptionFont());
    // If the installed font measures differently, every position in the table is off, so the test
    // stops here.
    ASSERT_EQ(fm.horizontalAdvance(QStringLiteral("Go")), 17);
    ASSERT_EQ(fm.height(), 15);
    struct Case {
        TButtonLayout layout;
        int gw, gh, spacing;
        bool caption;
        QPoint glyph;
        QPoint text;
    };
    // In the first row the content is 10 + 4 + 17 = 31 wide, and (120 − 31) / 2 = 44 in integers.
    // The glyph is at x 44, the caption at 44 + 10 + 4 = 58, and the glyph's y is (80 − 8) / 2 =
    // 36.
    const std::vector<Case> cases = {
        {blGlyphLeft, 10, 8, 4, true, {44, 36}, {58, 32}},
        {blGlyphLeft, 9, 7, 5, true, {44, 36}, {57, 32}},
        {blGlyphLeft, 10, 8, -3, true, {48, 36}, {55, 32}},
        {blGlyphLeft, 10, 8, 4, false, {55, 36}, {}},
        {blGlyphLeft, 9, 7, 5, false, {56, 36}, {}},
        {blGlyphRight, 10, 8, 4, true, {65, 36}, {44, 32}},
        {blGlyphRight, 9, 7, 5, true, {67, 36}, {45, 32}},
        {blGlyphRight, 10, 8, 4, false, {55, 36}, {}},
        {blGlyphRight, 9, 7, 5, false, {56, 36}, {}},
        {blGlyphTop, 10, 8, 4, true, {55, 26}, {51, 38}},
        {blGlyphTop, 9, 7, 5, true, {55, 25}, {51, 37}},
        {blGlyphTop, 10, 8, 4, false, {55, 28}, {}},
        {blGlyphTop, 9, 7, 5, false, {55, 28}, {}},
        {blGlyphBottom, 10, 8, 4, true, {55, 45}, {51, 26}},
        {blGlyphBottom, 9, 7, 5, true, {55, 47}, {51, 27}},
        {blGlyphBottom, 10, 8, 4, false, {55, 43}, {}},
        {blGlyphBottom, 9, 7, 5, false, {55, 44}, {}},
    };
    const unsigned glyphRgb = 0x0000FF;
    for (const auto& c : cases) {
        TXiButton b;
        b.resize(120, 80);
        b.setFont(CaptionFont());
        PlainLooks(b);
        b.setTransparentGlyph(false);
        // An opaque blue glyph with transparency off, so none of its pixels are dropped.
        b.SetGlyph(SolidGlyph(c.gw, c.gh, 0xFF000000u | glyphRgb));
        b.setLayout(c.layout);
        b.setSpacing(c.spacing);
        if (c.caption) b.setCaption(QStringLiteral("Go"));
        const QImage face = b.RenderFace();
        const auto where = [&] {
            return ::testing::Message() << "layout " << int(c.layout) << " glyph " << c.gw << "x" << c.gh
                                        << " spacing " << c.spacing << " caption " << c.caption;
        };
        // The caption may cover glyph pixels it overlaps: compare the box of
        // what is left with where the glyph would lie.
        const QRect expectedGlyph(c.glyph, QSize(c.gw, c.gh));
        // The box of the pixels still showing the glyph colour.
        const QRect glyphSeen = xitest::BoundsOf(face, glyphRgb);
        EXPECT_TRUE(expectedGlyph.contains(glyphSeen)) << where();
        EXPECT_EQ(glyphSeen.topLeft(), c.glyph) << where();
        if (!c.caption) {
            EXPECT_EQ(glyphSeen, expectedGlyph) << where();
            // With no caption, nothing but the glyph may mark the white face.
            EXPECT_EQ(InkBounds(face, glyphRgb), QRect()) << where();
        } else {
            EXPECT_EQ(InkBounds(face, glyphRgb), ReferenceInk(QStringLiteral("Go"), face.size(), c.text)) << where();
        }
    }
}

TEST(ButtonPaint, WithoutAGlyphTheCaptionIsCentredAndSpacingIgnored) {
    // Whatever the spacing, the caption lands at the same place.
    for (int spacing : {0, 4, 11}) {
        TXiButton b;
        b.resize(120, 80);
        b.setFont(CaptionFont());
        PlainLooks(b);
        b.setSpacing(spacing);
        b.setCaption(QStringLiteral("Go"));
        EXPECT_EQ(InkBounds(b.RenderFace(), kWhite), ReferenceInk(QStringLiteral("Go"), QSize(120, 80), {51, 32}));
    }
}

TEST(ButtonPaint, AnAcceleratorCaptionIsCentredAsDrawnWithinItsStoredWidth) {
    // "&Go" is measured with its '&' (TW of "&Go") but drawn as "Go" centred in
    // that box, so it lands where plain "Go" would, give or take half the '&'.
    TXiButton b;
    b.resize(120, 80);
    b.setFont(CaptionFont());
    PlainLooks(b);
    b.setCaption(QStringLiteral("&Go"));
    const QFontMetrics fm(CaptionFont());
    const int TW = fm.horizontalAdvance(QStringLiteral("&Go"));
    const int shown = fm.horizontalAdvance(QStringLiteral("Go"));
    // The text box starts at (120 − TW) / 2, and the shown text is centred in it by half the width
    // difference.
    const int x = (120 - TW) / 2 + (TW - shown) / 2;
    const QRect ink = InkBounds(b.RenderFace(), kWhite);
    const QRect ref = ReferenceInk(QStringLiteral("Go"), QSize(120, 80), {x, 32});
    EXPECT_EQ(ink.left(), ref.left());
    EXPECT_EQ(ink.top(), ref.top());
    EXPECT_EQ(ink.right(), ref.right());
    // The underline under the G reaches below the plain text.
    EXPECT_GT(ink.bottom(), ref.bottom());
}

TEST(ButtonPaint, PressedContentShiftsOnePixelRightAndDown) {
    QWidget window;
    window.resize(200, 120);
    auto* b = new TXiButton(&window);
    b->setGeometry(10, 10, 120, 80);
    b->setFont(CaptionFont());
    PlainLooks(*b);
    // No focus rectangle in either picture, so only the press shift separates them.
    b->setTabStop(false);  // no focus rectangle in either picture
    b->setCaption(QStringLiteral("Go"));
    QImage glyph = SolidGlyph(9, 7, 0xFF0000FFu);
    // A single red pixel makes any shift of the glyph visible inside its own area.
    glyph.setPixel(4, 3, 0xFFFF0000u);
    b->SetGlyph(glyph);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hovering first makes the reference picture the hot look, just before the press.
    QTest::mouseMove(b, QPoint(60, 40));
    ASSERT_EQ(b->State(), bsOver);
    const QImage normal = b->RenderFace();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(60, 40));
    ASSERT_EQ(b->State(), bsDown);
    const QImage down = b->RenderFace();
    EXPECT_NE(normal, down);
    // Compares the interior, each down pixel against the normal pixel one up and one left. The
    // border and bevel rows are left out.
    for (int y = 2; y < 77; ++y)
        for (int x = 2; x < 117; ++x) ASSERT_EQ(Px(down, x + 1, y + 1), Px(normal, x, y)) << x << "," << y;
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 40));
}

TEST(ButtonPaint, TheGlyphsCornerColourIsTransparentWherever) {
    // Green glyph with a red corner and a red 2x2 middle.
    QImage glyph = SolidGlyph(6, 6, 0xFF00FF00u);
    // The red corner pixel sets the transparent colour, and the same red sits in the 2 x 2 middle.
    for (QPoint p : {QPoint(0, 0), QPoint(2, 2), QPoint(3, 2), QPoint(2, 3), QPoint(3, 3)})
        glyph.setPixel(p, 0xFFFF0000u);
    for (bool transparent : {true, false}) {
        TXiButton b;
        b.resize(40, 30);
        PlainLooks(b);
        b.setTransparentGlyph(transparent);
        b.SetGlyph(glyph);
        // Refilling the caller's image after SetGlyph must leave the painted glyph unchanged.
        glyph.fill(0xFF0000FFu);  // the button keeps its own copy
        const QImage face = b.RenderFace();
        // The 36 glyph pixels minus 5 red ones leave 31 green.
        EXPECT_EQ(xitest::CountOf(face, 0x00FF00), 31) << transparent;
        // With transparency on, every red pixel vanishes, the middle ones as well as the corner.
        EXPECT_EQ(xitest::CountOf(face, 0xFF0000), transparent ? 0 : 5) << transparent;
        EXPECT_EQ(xitest::CountOf(face, 0x0000FF), 0) << transparent;
        // Rebuilds the glyph for the next pass, since the refill above overwrote it.
        glyph = SolidGlyph(6, 6, 0xFF00FF00u);
        for (QPoint p : {QPoint(0, 0), QPoint(2, 2), QPoint(3, 2), QPoint(2, 3), QPoint(3, 3)})
            glyph.setPixel(p, 0xFFFF0000u);
    }
    TXiButton b;
    b.SetGlyph(glyph);
    // Setting a null image clears the glyph.
    b.SetGlyph(QImage());
    EXPECT_TRUE(b.Glyph().isNull());
}

TEST(ButtonPaint, PaintCopiesTheComposedFace) {
    TXiButton b;
    b.setCaption(QStringLiteral("Install"));
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    // The grabbed image is converted to RGB32 to match RenderFace's format before the two are
    // compared.
    EXPECT_EQ(b.grab().toImage().convertToFormat(QImage::Format_RGB32), b.RenderFace());
}

TEST(ButtonPaint, TinySizesAndOversizedGlyphsPaintWithinTheBitmap) {
    // 40 x 30 is larger than any button size tried below.
    const QImage bigGlyph = SolidGlyph(40, 30, 0xFF0000FFu);
    for (int w : {0, 1, 2, 3, 7})
        for (int h : {0, 1, 2, 3, 7})
            for (int layout = blGlyphLeft; layout <= blGlyphBottom; ++layout) {
                TXiButton b;
                b.resize(w, h);
                b.SetGlyph(bigGlyph);
                b.setSpacing(-9);
                b.setCaption(QStringLiteral("&Caption"));
                b.setLayout(static_cast<TButtonLayout>(layout));
                const QImage face = b.RenderFace();
                // A zero width or height gives a 0 x 0 face. Otherwise the face is exactly the
                // button's size, however large the glyph or the negative spacing.
                EXPECT_EQ(face.size(), w && h ? QSize(w, h) : QSize(0, 0));
            }
}

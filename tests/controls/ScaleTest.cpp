// On a high-density screen (device pixel ratio 2) the faces are drawn at device
// resolution: every logical pixel of gradients, bevels and frames becomes a 2 x 2
// block of identical pixels, and text is drawn with device-pixel detail. At a ratio
// of 1 the face is the one every other paint test checks.
#include "TestSupport.h"
#include "Xibutton.h"
#include "Xipanel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using xitest::Px;

namespace {

// Logical pixels whose 2 x 2 block in `large` differs from the pixel in `small`,
// ignoring those near `ink` (pixels text touched at either scale).
QRect BlocksUnlike(const QImage& small, const QImage& large, const QImage& ink = QImage()) {
    QRect differing;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            if (!ink.isNull() && Px(ink, x, y) != 0) continue;
            const unsigned want = Px(small, x, y);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (Px(large, 2 * x + dx, 2 * y + dy) != want) differing |= QRect(x, y, 1, 1);
        }
    return differing;
}

// Blocks of `large` that are not four identical pixels: detail finer than a logical pixel.
int SplitBlocks(const QImage& large) {
    int n = 0;
    for (int y = 0; y + 1 < large.height(); y += 2)
        for (int x = 0; x + 1 < large.width(); x += 2) {
            const unsigned p = Px(large, x, y);
            if (Px(large, x + 1, y) != p || Px(large, x, y + 1) != p || Px(large, x + 1, y + 1) != p) ++n;
        }
    return n;
}

// 1 (grown by a logical pixel) where `a` and `b` differ, else 0.
QImage InkMask(const QImage& a, const QImage& b) {
    QImage mask(a.size(), QImage::Format_RGB32);
    mask.fill(0u);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (Px(a, x, y) != Px(b, x, y))
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (mask.rect().contains(x + dx, y + dy)) mask.setPixel(x + dx, y + dy, 0xFFFFFFFFu);
    return mask;
}

struct Face {
    const char* what;
    std::function<std::unique_ptr<QWidget>(const QString& caption)> make;
    std::function<QImage(const QWidget&, qreal)> render;
};

std::vector<Face> Faces() {
    auto panel = [](const QString& caption) {
        auto p = std::make_unique<TXiPanel>();
        p->resize(120, 40);
        p->SetColorScheme(Xipanel::csDesert);
        p->SetBevelInner(Xipanel::bvLowered);
        p->SetBevelWidth(2);
        p->SetCaption(caption);
        return std::unique_ptr<QWidget>(std::move(p));
    };
    auto button = [](const QString& caption) {
        auto b = std::make_unique<TXiButton>();
        b->resize(90, 26);
        b->SetColorScheme(Xibutton::csNeoSilver);
        b->SetCaption(caption);
        return std::unique_ptr<QWidget>(std::move(b));
    };
    auto disabled = [button](const QString& caption) {
        auto w = button(caption);
        w->setEnabled(false);
        return w;
    };
    auto renderPanel = [](const QWidget& w, qreal r) { return static_cast<const TXiPanel&>(w).RenderFace(r); };
    auto renderButton = [](const QWidget& w, qreal r) { return static_cast<const TXiButton&>(w).RenderFace(r); };
    return {{"panel with bevels", panel, renderPanel},
            {"button", button, renderButton},
            {"disabled button", disabled, renderButton}};
}

TEST(ScaleTwo, EveryLogicalPixelBecomesABlockAndTextGetsDeviceDetail) {
    for (const Face& f : Faces()) {
        SCOPED_TRACE(f.what);
        const auto bare = f.make(QString());
        const QImage small = f.render(*bare, 1);
        const QImage large = f.render(*bare, 2);
        ASSERT_EQ(large.size(), small.size() * 2);
        EXPECT_EQ(large.devicePixelRatio(), 2.0);
        EXPECT_EQ(BlocksUnlike(small, large), QRect()) << "without text the face is its blocks, exactly";

        const auto captioned = f.make("&Install Update");
        const QImage smallText = f.render(*captioned, 1);
        const QImage largeText = f.render(*captioned, 2);
        const QImage ink = InkMask(small, smallText);
        ASSERT_NE(BlocksUnlike(small, smallText), QRect()) << "the caption shows at ratio 1";
        EXPECT_EQ(BlocksUnlike(smallText, largeText, ink), QRect()) << "outside the text: blocks";
        EXPECT_GT(SplitBlocks(largeText), 20) << "the text is drawn finer than the logical pixels";
    }
}

TEST(ScaleTwo, WidgetsPaintTheirDeviceResolutionFace) {
    // Run once as it is and once more with QT_SCALE_FACTOR=2 (ctest: controls.scale2).
    QWidget window;
    window.resize(260, 80);
    auto* panel = new TXiPanel(&window);
    panel->setGeometry(0, 0, 260, 80);
    panel->SetCaption("Panel");
    auto* button = new TXiButton(panel);
    button->setGeometry(20, 30, 100, 25);
    button->SetCaption("&Install Update");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qreal ratio = window.devicePixelRatio();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
        EXPECT_EQ(ratio, 2.0);
    }

    const QImage buttonShown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage buttonFace = button->RenderFace(ratio).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(buttonShown.size(), buttonFace.size());
    EXPECT_TRUE(buttonShown == buttonFace) << "the button shows its face pixel for pixel";
    // The panel behind the button: compare where the button does not cover it.
    const QImage panelShown = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage panelFace = panel->RenderFace(ratio).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(panelShown.size(), panelFace.size());
    const QRect covered(QPointF(button->geometry().topLeft() * ratio).toPoint(),
                        QSizeF(button->size() * ratio).toSize());
    int differing = 0;
    for (int y = 0; y < panelFace.height(); ++y)
        for (int x = 0; x < panelFace.width(); ++x)
            if (!covered.contains(x, y) && Px(panelShown, x, y) != Px(panelFace, x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

}  // namespace

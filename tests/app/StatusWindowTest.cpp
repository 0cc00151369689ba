// The status window: its look, its flags, where it appears over the main window,
// and the status calls that open, change and close it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <thread>

#include "AppRig.h"
#include "Formmsg.h"
#include "StatusWindowSink.h"
#include "Xipanel.h"

namespace {

using apptest::AppRig;
using Formmsg::TMsgForm;

TEST(StatusWindow, FreshWindowIsBorderlessOnTopAndEmpty) {
    TMsgForm window;
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    // Never activated nor focused, so the main window keeps the focus. (The
    // offscreen platform activates every window it shows, so only the request
    // can be checked here.)
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(window.size(), QSize(314, 94));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    EXPECT_TRUE(window.LabelText->text().isEmpty());
    EXPECT_EQ(window.LabelText->geometry(), QRect(8, 40, 297, 20));
    EXPECT_EQ(window.LabelText->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(window.LabelText->font().pixelSize(), 13);
    EXPECT_TRUE(window.LabelText->font().bold());
    EXPECT_EQ(window.LabelText->palette().color(QPalette::WindowText), QColor(Qt::white));

    EXPECT_EQ(window.PanelMain->geometry(), QRect(0, 0, 314, 94));
    EXPECT_EQ(window.PanelMain->ColorFace(), clRed);
    EXPECT_EQ(window.PanelMain->ColorGrad(), clBlack);
    EXPECT_EQ(window.PanelMain->ColorLight(), clBlack);
    EXPECT_EQ(window.PanelMain->ColorDark(), clBlack);
    EXPECT_EQ(window.PanelMain->ColorScheme(), Xipanel::csCustom);
    EXPECT_EQ(window.PanelMain->FillDirection(), Xipanel::fdVertical);
}

TEST(StatusWindow, LabelKeepsItsBoxWhateverTheText) {
    TMsgForm window;
    for (const QString& text : {QStringLiteral("OK"), QString(200, QLatin1Char('W')), QStringLiteral("<b>x</b>")}) {
        window.SetStatusText(text);
        EXPECT_EQ(window.LabelText->text(), text);
        EXPECT_EQ(window.LabelText->geometry(), QRect(8, 40, 297, 20));
    }
    // Status texts are shown as they are, never as markup.
    EXPECT_EQ(window.LabelText->textFormat(), Qt::PlainText);
}

TEST(StatusWindow, CentredOverTheOwnersOuterFrame) {
    struct Case {
        QRect owner;
        QPoint expected;
    };
    const QSize size(314, 94);
    const Case cases[] = {
        {{0, 0, 379, 211}, {32, 58}},
        {{200, 150, 387, 240}, {236, 223}},     // odd differences truncate: 73 / 2, 146 / 2
        {{100, 100, 301, 81}, {94, 94}},        // owner smaller: -13 / 2 is -6, not -7
        {{-100, 300, 379, 211}, {0, 358}},      // partly off the left edge
        {{300, -40, 379, 211}, {332, 18}},      // partly off the top, still inside
        {{300, -100, 379, 211}, {332, 0}},      // partly off the top
        {{-500, -500, 379, 211}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owner.x() << "," << c.owner.y());
        EXPECT_EQ(TMsgForm::CentredPosition(c.owner, size), c.expected);
    }
}

TEST(StatusWindow, ShownCentredOverTheMainWindowOnce) {
    for (const QPoint mainAt : {QPoint(200, 150), QPoint(-100, 40), QPoint(60, -100)}) {
        SCOPED_TRACE(testing::Message() << mainAt.x() << "," << mainAt.y());
        AppRig rig("none");
        rig.form().move(mainAt);
        rig.Show();

        Formmain::StatusWindowSink sink(&rig.form());
        sink.ShowStatusWindow("Installing Update...");
        TMsgForm* window = sink.StatusWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->LabelText->text(), QStringLiteral("Installing Update..."));
        EXPECT_EQ(window->pos(),
                  TMsgForm::CentredPosition(rig.form().frameGeometry(), QSize(314, 94)));
        EXPECT_GE(window->x(), 0);
        EXPECT_GE(window->y(), 0);

        // Placed once: a later text does not move it after the main window moved.
        const QPoint placed = window->pos();
        rig.form().move(rig.form().pos() + QPoint(50, 50));
        sink.UpdateStatusWindow("Found Boot Device");
        EXPECT_EQ(window->pos(), placed);
        EXPECT_EQ(window->LabelText->text(), QStringLiteral("Found Boot Device"));

        sink.CloseStatusWindow();
        EXPECT_EQ(sink.StatusWindow(), nullptr);
        sink.UpdateStatusWindow("ignored");  // no window: nothing happens
        EXPECT_EQ(sink.StatusWindow(), nullptr);
    }
}

TEST(StatusWindow, CallsFromAnotherThreadRunOnTheMainThreadAndWait) {
    AppRig rig("none");
    rig.Show();
    Formmain::StatusWindowSink sink(&rig.form());
    std::vector<QString> seenByWorker;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sink.ShowStatusWindow("one");
        // The call returned: the window exists and shows the text already.
        seenByWorker.push_back(sink.StatusWindow() ? sink.StatusWindow()->LabelText->text() : QString());
        sink.UpdateStatusWindow("two");
        seenByWorker.push_back(sink.StatusWindow() ? sink.StatusWindow()->LabelText->text() : QString());
        sink.ShowStatusWindow("three");  // replaces the open window
        sink.CloseStatusWindow();
        seenByWorker.push_back(sink.StatusWindow() ? QStringLiteral("open") : QStringLiteral("none"));
        done = true;
    });
    EXPECT_TRUE(apptest::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(seenByWorker, (std::vector<QString>{"one", "two", "none"}));
}

}  // namespace

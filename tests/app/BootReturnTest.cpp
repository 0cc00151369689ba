// A controller found only as its boot loader, while nothing runs: the window asks
// once whether to bring it back; Yes asks the boot loader to start the
// controller's application, shows "Requesting Main Device..." while it waits and
// tells the outcome in a box (never "Update Successful").
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "AppRig.h"
#include "Motodevice.h"
#include "Updatethread.h"

namespace {

using apptest::AppRig;
using apptest::PumpUntil;
using apptest::StatusRecorder;
using sim::Personality;

sim::ScenarioSetup InBootLoader(bool comesBack = true) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = Personality::BootDevice;
    setup.options.toMain.never = !comesBack;
    return setup;
}

void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
    ASSERT_NE(box, nullptr);
    QAbstractButton* b = box->button(button);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

size_t RequestsToReturn(AppRig& rig) {
    size_t n = 0;
    for (const sim::Transaction& t : rig.controller().Log())
        if (t.command == Motodevice::CmdRequestMainDevice) ++n;
    return n;
}

TEST(BootReturn, YesBringsTheControllerBackAndSaysSo) {
    struct Case {
        const char* what;
        bool comesBack;
        const char* result;
        bool enabledAfter;
    };
    const Case cases[] = {
        {"comes back", true, "The controller is back in normal operation.", true},
        {"stays away", false, "The controller did not come back within 30 s: unplug it, plug it in again", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppRig rig(InBootLoader(c.comesBack));
        StatusRecorder recorder(&rig.form());
        rig.Show();
        ASSERT_TRUE(apptest::ServeNotices(rig.form()));
        QMessageBox* question = rig.form().BootReturnQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isVisible());
        EXPECT_TRUE(question->text().contains("boot loader")) << question->text().toStdString();
        EXPECT_TRUE(question->text().contains("Bring it back now?"));
        EXPECT_FALSE(rig.form().ButtonInstall->isEnabled());

        Answer(question, QMessageBox::Yes);
        ASSERT_TRUE(PumpUntil([&] { return rig.form().BootReturnResult() != nullptr; }));
        ASSERT_TRUE(apptest::ServeNotices(rig.form()));
        QCoreApplication::processEvents();

        const std::vector<QString> texts = {"show", Updatethread::TextRequestingMain, "close"};
        EXPECT_EQ(recorder.Texts(), texts) << "the result goes to a box, not to the status window";
        EXPECT_EQ(RequestsToReturn(rig), 1u);
        QMessageBox* result = rig.form().BootReturnResult();
        EXPECT_TRUE(result->text().startsWith(c.result)) << result->text().toStdString();
        EXPECT_EQ(rig.form().ButtonInstall->isEnabled(), c.enabledAfter);
        EXPECT_EQ(rig.controller().PagesWritten(), 0u) << "nothing but the return is asked of it";
    }
}

TEST(BootReturn, NoLeavesItAloneUntilTheControllerLeavesAndComesBack) {
    AppRig rig(InBootLoader());
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    Answer(rig.form().BootReturnQuestion(), QMessageBox::No);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);

    // Other devices come and go: no new question, nothing sent.
    const sim::InterfaceId other = rig.bus().Plug({0x046D, 0xC52B, 65, 65}, nullptr);
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    rig.bus().Unplug(other);
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);
    EXPECT_EQ(RequestsToReturn(rig), 0u);

    // Replugged, still in its boot loader: asked once more. Closing the box is a No.
    rig.controller().Unplug();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    rig.controller().PlugIn(Personality::BootDevice);
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    QMessageBox* again = rig.form().BootReturnQuestion();
    ASSERT_NE(again, nullptr);
    again->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);
    EXPECT_EQ(RequestsToReturn(rig), 0u);
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled());
}

TEST(BootReturn, AQuestionWhoseControllerLeftIsWithdrawn) {
    AppRig rig(InBootLoader());
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    ASSERT_NE(rig.form().BootReturnQuestion(), nullptr);
    rig.controller().Unplug();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);
    EXPECT_EQ(RequestsToReturn(rig), 0u);
}

TEST(BootReturn, AnUpdatesOwnTripThroughTheBootLoaderAsksNothing) {
    AppRig rig("both");
    rig.Show();
    StatusRecorder recorder(&rig.form());
    QTest::mouseClick(rig.form().ButtonInstall, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);
    EXPECT_EQ(RequestsToReturn(rig), 1u) << "the update's own return only";
}

TEST(BootReturn, AnUpdateThatLeavesTheBootLoaderBehindAsksAtItsEnd) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.toMain.wrongPersonality = true;  // it comes back as the boot loader
    AppRig rig(std::move(setup));
    rig.Show();
    QTest::mouseClick(rig.form().ButtonInstall, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    ASSERT_TRUE(PumpUntil([&] { return rig.form().BootReturnQuestion() != nullptr; }));
}

}  // namespace

// Clicks on "Install Update": a whole run seen through the status window, a click
// while a run is going (it waits for that run, whose texts keep appearing), and
// closing the window during a run (the device is released only after the run).
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTest>

#include "AppRig.h"
#include "Formmsg.h"
#include "Motodevice.h"
#include "Updatethread.h"

namespace {

using apptest::AppRig;
using apptest::PumpUntil;
using apptest::StatusRecorder;
namespace ut = Updatethread;

std::vector<QString> Concat(std::vector<QString> a, const std::vector<QString>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<QString> NothingToDo = {"show", ut::TextInstalling, ut::TextSuccessful, "close"};

void Click(AppRig& rig) { QTest::mouseClick(rig.form().ButtonInstall, Qt::LeftButton); }

bool StatusWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Formmsg::TMsgForm*>(w) && w->isVisible()) return true;
    return false;
}

// A complete run brings the controller back, then only reads what it wrote back.
void ExpectCompleteRun(AppRig& rig) {
    const std::vector<sim::Transaction> log = rig.controller().Log();
    auto back = std::find_if(log.rbegin(), log.rend(), [](const sim::Transaction& t) {
        return t.command == Motodevice::CmdRequestMainDevice;
    });
    ASSERT_NE(back, log.rend());
    EXPECT_EQ(back->status, 0);
    for (auto t = log.rbegin(); t != back; ++t) {
        EXPECT_TRUE(t->command == Motodevice::CmdGetDeviceInfo || t->command == Motodevice::CmdReadMemory ||
                    t->command == Motodevice::CmdReadRecordMemory)
            << t->Describe();
        EXPECT_EQ(t->personality, sim::Personality::MainDevice) << t->Describe();
    }
    EXPECT_EQ(rig.controller().PagesWritten(), 1u);
    EXPECT_EQ(rig.controller().CurrentPersonality(), sim::Personality::MainDevice);
}

TEST(InstallAction, RunsShowTheirTextsInTheStatusWindow) {
    struct Case {
        const char* scenario;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {"both", apptest::FullRunTexts()},
        // Without device notices the window reconnects by itself while the run waits.
        {"no-notices", apptest::FullRunTexts()},
        {"none", NothingToDo},
        {"no-boot-return",
         {"show", ut::TextInstalling, ut::TextRequestingBoot, ut::TextError, "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        AppRig rig(c.scenario);
        rig.Show();
        StatusRecorder recorder(&rig.form());
        ASSERT_TRUE(rig.form().ButtonInstall->isEnabled());
        Click(rig);
        ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
        EXPECT_EQ(recorder.Texts(), c.texts);
        EXPECT_FALSE(StatusWindowOpen());
        // The finished worker stays with the window until the next click.
        ASSERT_NE(rig.form().CurrentWorker(), nullptr);
        EXPECT_TRUE(rig.form().CurrentWorker()->Ran());
    }
}

TEST(InstallAction, NoticesDuringARunFollowTheControllersPersonality) {
    AppRig rig("both");
    rig.Show();
    StatusRecorder recorder(&rig.form());
    Click(rig);
    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    ASSERT_EQ(recorder.Texts(), apptest::FullRunTexts());
    ExpectCompleteRun(rig);

    // While the controller is the boot loader the button is disabled; back as
    // MainDevice it is enabled again.
    const auto& e = recorder.Entries();
    EXPECT_TRUE(e[1].buttonEnabled) << "Installing Update...";
    EXPECT_TRUE(e[2].buttonEnabled) << "Requesting Boot Device...";
    EXPECT_FALSE(e[3].buttonEnabled) << "Found Boot Device";
    EXPECT_FALSE(e[5].buttonEnabled) << "Requesting Main Device...";
    EXPECT_TRUE(e[6].buttonEnabled) << "Update Successful";
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->isEnabled());

    // A click after the run frees the old worker at once and starts a new one;
    // the controller is corrected already, so the new run writes nothing.
    Click(rig);
    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    EXPECT_EQ(recorder.Texts(), Concat(apptest::FullRunTexts(), NothingToDo));
    EXPECT_EQ(rig.controller().PagesWritten(), 1u);
}

TEST(InstallAction, ClickDuringARunWaitsForItThenStartsANewOne) {
    AppRig rig("both");
    rig.Show();
    StatusRecorder recorder(&rig.form());
    Click(rig);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Texts().size() >= 2; }));
    // The run cannot end without this thread serving its next status call.
    ASSERT_FALSE(rig.WorkerDone());
    ASSERT_TRUE(rig.form().ButtonInstall->isEnabled());

    Click(rig);
    // The click returned only after the first run had ended, its texts all shown
    // meanwhile, and the new run has been started.
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
    ExpectCompleteRun(rig);
    ASSERT_NE(rig.form().CurrentWorker(), nullptr);

    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    EXPECT_EQ(recorder.Texts(), Concat(apptest::FullRunTexts(), NothingToDo));
    EXPECT_TRUE(rig.form().CurrentWorker()->Ran());
}

TEST(InstallAction, ClosingDuringARunWaitsForItBeforeReleasingTheDevice) {
    AppRig rig("both");
    rig.Show();
    StatusRecorder recorder(&rig.form());
    Click(rig);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Texts().size() >= 2; }));
    ASSERT_FALSE(rig.WorkerDone());

    EXPECT_TRUE(rig.form().close());
    // The run went on to its successful end on a live device, its texts still
    // appearing; only then were the worker and the device released.
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
    ExpectCompleteRun(rig);
    EXPECT_EQ(rig.form().CurrentWorker(), nullptr);
    EXPECT_EQ(rig.form().CurrentDevice(), nullptr);
    EXPECT_FALSE(StatusWindowOpen());
}

}  // namespace

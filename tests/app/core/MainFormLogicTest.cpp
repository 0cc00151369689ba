// The main window's behaviour, against a window without a toolkit, on the
// simulated controller and the test clock: the button rule (on notices and, where
// there are none, on a timer), the tooltip, the install and its status window,
// the run log, the offer to bring the controller back from its boot loader, and
// closing while a run goes on. The same suite runs on Linux and under Wine.
#include "Clock.h"
#include "Controller.h"
#include "Scenarios.h"
#include "SimBus.h"
#include "SimRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Backup.h"
#include "FakeHost.h"
#include "MainFormLogic.h"
#include "Motodevice.h"
#include "Updatethread.h"

namespace {

using coretest::FakeHost;
using sim::Personality;
using namespace std::chrono_literals;
namespace ut = Updatethread;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

sim::ScenarioSetup Scenario(const char* name, Personality start = Personality::MainDevice, bool plugIn = true) {
    sim::ScenarioSetup setup = sim::MakeScenario(name);
    setup.options.start = start;
    setup.options.plugIn = plugIn;
    return setup;
}

sim::ScenarioSetup InBootLoader(bool comesBack = true) {
    sim::ScenarioSetup setup = Scenario("both", Personality::BootDevice);
    setup.options.toMain.never = !comesBack;
    return setup;
}

struct Rig {
    explicit Rig(sim::ScenarioSetup setup) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        logDir = std::filesystem::temp_directory_path() / (std::string("qs-core-") + test->name());
        std::filesystem::remove_all(logDir);
        controller = sim::StartController(bus, std::move(setup));
        logic = std::make_unique<Formmain::MainFormLogic>(host, bus, clock, boxes, backups);
        host.Attach(logic.get());
        logic->SetLogPath(LogPath());
    }
    ~Rig() {
        logic.reset();
        controller.reset();
        std::error_code ignored;
        std::filesystem::remove_all(logDir, ignored);
    }

    std::filesystem::path LogPath() const { return logDir / "quickshifter.log"; }
    std::string LogText() const {
        std::ifstream in(LogPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool WorkerDone() const { return !logic->Worker() || logic->Worker()->Finished(); }
    // Clicks and serves the events until the run has ended and its end been taken in.
    void RunInstall() {
        logic->ButtonInstallClick();
        ASSERT_TRUE(host.PumpUntil([&] { return WorkerDone(); }));
        ASSERT_TRUE(host.Settle());
    }
    size_t RequestsToReturn() const {
        size_t n = 0;
        for (const sim::Transaction& t : controller->Log()) n += t.command == Motodevice::CmdRequestMainDevice;
        return n;
    }

    std::filesystem::path logDir;
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    std::unique_ptr<sim::Controller> controller;
    FakeHost host;
    sim::RecordedBoxes boxes;
    qs::MemoryBackupStore backups;
    std::unique_ptr<Formmain::MainFormLogic> logic;
};

const std::vector<std::string> FullRun = {"show",           ut::TextInstalling,     ut::TextRequestingBoot,
                                          ut::TextFoundBoot, ut::TextInstalling,     ut::TextRequestingMain,
                                          ut::TextSuccessful, "close"};
const std::vector<std::string> NothingToDo = {"show", ut::TextInstalling, ut::TextSuccessful, "close"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// "Install Update" is enabled exactly while the controller is connected as
// MainDevice: decided when the window is shown and again on every device notice.
TEST(ButtonRule, FollowsShowAndEveryNotice) {
    enum class Step { Show, Unplug, PlugMain, PlugBoot, PlugOther, UnplugOther, PlugSecondMain };
    struct Expect {
        Step step;
        bool enabled;
    };
    struct Story {
        const char* name;
        Personality start;
        bool pluggedAtStart;
        std::vector<Expect> steps;
    };
    const Story stories[] = {
        {"main device at start, then replugged as the boot loader and back", Personality::MainDevice, true,
         {{Step::Show, true}, {Step::Unplug, false}, {Step::PlugBoot, false}, {Step::Unplug, false},
          {Step::PlugMain, true}}},
        {"boot loader only", Personality::BootDevice, true, {{Step::Show, false}, {Step::PlugOther, false}}},
        {"nothing at start, plugged in later", Personality::MainDevice, false,
         {{Step::Show, false}, {Step::PlugOther, false}, {Step::PlugMain, true}, {Step::UnplugOther, true}}},
        {"an unrelated device leaves and comes while connected", Personality::MainDevice, true,
         {{Step::Show, true}, {Step::PlugOther, true}, {Step::UnplugOther, true}}},
        {"two main devices are not one controller", Personality::MainDevice, true,
         {{Step::Show, true}, {Step::PlugSecondMain, false}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        Rig rig(Scenario("none", story.start, story.pluggedAtStart));
        rig.host.AnswerNext(false);
        EXPECT_FALSE(rig.host.Enabled()) << "before the window is shown";
        sim::InterfaceId other = 0;
        int at = 0;
        for (const Expect& e : story.steps) {
            SCOPED_TRACE(at++);
            switch (e.step) {
                case Step::Show: rig.logic->FormShow(); break;
                case Step::Unplug: rig.controller->Unplug(); break;
                case Step::PlugMain: rig.controller->PlugIn(Personality::MainDevice); break;
                case Step::PlugBoot: rig.controller->PlugIn(Personality::BootDevice); break;
                case Step::PlugOther: other = rig.bus.Plug({0x046D, 0xC52B, 65, 65}, nullptr); break;
                case Step::UnplugOther: rig.bus.Unplug(other); break;
                case Step::PlugSecondMain:
                    rig.bus.Plug({Motodevice::ControllerVendorId, Motodevice::MainDeviceProductId, 65, 65}, nullptr);
                    break;
            }
            ASSERT_TRUE(rig.host.Settle());
            EXPECT_EQ(rig.host.Enabled(), e.enabled);
            EXPECT_EQ(rig.logic->ButtonEnabled(), e.enabled);
            ASSERT_NE(rig.logic->Device(), nullptr);
            EXPECT_EQ(rig.logic->Device()->MainPresent.load(), e.enabled);
        }
    }
}

// Without device notices the rule runs on a timer of the clock: a controller
// plugged in later enables the button within two seconds, and one that leaves
// greys it.
TEST(ButtonRule, WithoutNoticesRunsOnATimer) {
    sim::ScenarioSetup setup = Scenario("both", Personality::MainDevice, false);
    setup.notices = false;
    Rig rig(std::move(setup));
    rig.logic->FormShow();
    ASSERT_EQ(rig.logic->Device()->NotifyHandle(), nullptr);
    EXPECT_FALSE(rig.host.Enabled());

    rig.controller->PlugIn();
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_FALSE(rig.host.Enabled()) << "no notice tells the window";
    for (const bool plugged : {true, false}) {
        SCOPED_TRACE(plugged ? "plugged in" : "unplugged");
        if (!plugged) rig.controller->Unplug();
        // Time moves on another thread, as a worker's waits would move it.
        std::thread time([&rig] { rig.clock.Sleep(2100ms); });
        EXPECT_TRUE(rig.host.PumpUntil([&] { return rig.host.Enabled() == plugged; }));
        time.join();
    }
}

// The install: the status window shows the worker's texts in order, the button
// follows the controller through its boot loader, and without device notices the
// window reconnects by itself while the run waits for the controller.
TEST(Install, RunsShowTheirTextsInTheStatusWindow) {
    struct Case {
        const char* scenario;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"both", FullRun},
        {"no-notices", FullRun},
        {"none", NothingToDo},
        {"no-boot-return", {"show", ut::TextInstalling, ut::TextRequestingBoot, ut::TextError, "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Rig rig(sim::MakeScenario(c.scenario));
        rig.logic->FormShow();
        ASSERT_TRUE(rig.host.Settle());
        ASSERT_TRUE(rig.host.Enabled());
        rig.RunInstall();
        EXPECT_EQ(rig.host.StatusTexts(), c.texts);
        EXPECT_FALSE(rig.host.StatusOpen());
        // The finished worker stays until the next click.
        ASSERT_NE(rig.logic->Worker(), nullptr);
        EXPECT_TRUE(rig.logic->Worker()->Ran());
        EXPECT_EQ(rig.host.Running(), (std::vector<bool>{true, false})) << "the session's end is held off meanwhile";
    }
}

TEST(Install, TheButtonFollowsTheControllerThroughItsBootLoader) {
    Rig rig(sim::MakeScenario("both"));
    rig.logic->FormShow();
    rig.RunInstall();
    ASSERT_EQ(rig.host.StatusTexts(), FullRun);
    const auto& e = rig.host.StatusCalls();
    EXPECT_TRUE(e[1].buttonEnabled) << "Installing Update...";
    EXPECT_TRUE(e[2].buttonEnabled) << "Requesting Boot Device...";
    EXPECT_FALSE(e[3].buttonEnabled) << "Found Boot Device";
    EXPECT_FALSE(e[5].buttonEnabled) << "Requesting Main Device...";
    EXPECT_TRUE(e[6].buttonEnabled) << "Update Successful";
    EXPECT_TRUE(rig.host.Enabled());
    EXPECT_EQ(rig.controller->PagesWritten(), 1u);
    EXPECT_EQ(rig.controller->CurrentPersonality(), Personality::MainDevice);
    EXPECT_TRUE(rig.host.Questions().empty()) << "an update's own trip through the boot loader asks nothing";

    // A click after the run frees the old worker at once and starts a new one;
    // the controller is corrected already, so the new run writes nothing.
    rig.RunInstall();
    EXPECT_EQ(rig.host.StatusTexts(), Concat(FullRun, NothingToDo));
    EXPECT_EQ(rig.controller->PagesWritten(), 1u);
    EXPECT_EQ(rig.host.Waits(), 0) << "nothing ran when clicked";
}

TEST(Install, AClickDuringARunWaitsForItThenStartsANewOne) {
    Rig rig(sim::MakeScenario("both"));
    rig.logic->FormShow();
    rig.logic->ButtonInstallClick();
    ASSERT_TRUE(rig.host.PumpUntil([&] { return rig.host.StatusCalls().size() >= 2; }));
    // The run cannot end without this thread serving its next status call.
    ASSERT_FALSE(rig.WorkerDone());

    rig.logic->ButtonInstallClick();
    // The click returned only after the first run had ended, its texts all shown
    // meanwhile, and the new run has been started.
    EXPECT_EQ(rig.host.Waits(), 1);
    EXPECT_EQ(rig.host.StatusTexts(), FullRun);
    EXPECT_EQ(rig.controller->PagesWritten(), 1u);
    ASSERT_TRUE(rig.host.PumpUntil([&] { return rig.WorkerDone(); }));
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_EQ(rig.host.StatusTexts(), Concat(FullRun, NothingToDo));
    EXPECT_TRUE(rig.logic->Worker()->Ran());
}

TEST(Install, AClickWithoutMainDeviceStartsARunThatEndsAtOnce) {
    Rig rig(Scenario("both", Personality::BootDevice));
    rig.host.AnswerNext(false);
    rig.logic->FormShow();
    ASSERT_TRUE(rig.host.Settle());
    ASSERT_FALSE(rig.host.Enabled());
    // The button cannot be clicked; the action itself leaves the decision to the
    // worker, which does nothing.
    rig.RunInstall();
    EXPECT_FALSE(rig.logic->Worker()->Ran());
    EXPECT_TRUE(rig.host.StatusTexts().empty());
    EXPECT_TRUE(rig.controller->Log().empty() || rig.RequestsToReturn() == 0);
    EXPECT_EQ(rig.controller->PagesWritten(), 0u);
    EXPECT_EQ(Count(rig.LogText(), "result: not started (no controller in normal operation at the start)"), 1u)
        << rig.LogText();
    EXPECT_TRUE(rig.logic->LastFailure().empty()) << "a run that did not start failed nothing";
}

// Closing during a run: the run goes on to its end on a live device, its texts
// still shown; only then are the worker and the device released.
TEST(Close, DuringARunWaitsForItBeforeReleasingTheDevice) {
    Rig rig(sim::MakeScenario("both"));
    rig.logic->FormShow();
    rig.logic->ButtonInstallClick();
    ASSERT_TRUE(rig.host.PumpUntil([&] { return rig.host.StatusCalls().size() >= 2; }));
    ASSERT_FALSE(rig.WorkerDone());

    EXPECT_TRUE(rig.logic->CloseRequested());
    EXPECT_EQ(rig.host.StatusTexts(), FullRun);
    EXPECT_EQ(rig.controller->PagesWritten(), 1u);
    EXPECT_EQ(rig.logic->Worker(), nullptr);
    EXPECT_EQ(rig.logic->Device(), nullptr);
    EXPECT_EQ(Count(rig.LogText(), "result: Update Successful"), 1u) << "the run that ended on closing is logged";
    EXPECT_EQ(rig.host.Running(), (std::vector<bool>{true, false}));

    // Closed: notices reach no device, clicks start nothing, a show leaves the button grey.
    rig.controller->Unplug();
    rig.controller->PlugIn(Personality::MainDevice);
    ASSERT_TRUE(rig.host.Settle());
    rig.logic->ButtonInstallClick();
    rig.logic->FormShow();
    EXPECT_EQ(rig.logic->Worker(), nullptr);
    EXPECT_FALSE(rig.host.Enabled());
    EXPECT_TRUE(rig.logic->CloseRequested()) << "closing again is harmless";
}

// A close asked for while a click waits for a run is held off until the run
// has ended; then the window closes instead of starting the clicked install.
TEST(Close, WhileAClickWaitsClosesOnceTheRunHasEnded) {
    Rig rig(sim::MakeScenario("both"));
    rig.logic->FormShow();
    rig.logic->ButtonInstallClick();
    ASSERT_TRUE(rig.host.PumpUntil([&] { return rig.host.StatusCalls().size() >= 2; }));
    bool heldOff = false;
    rig.host.Post([&] { heldOff = !rig.logic->CloseRequested(); });
    rig.logic->ButtonInstallClick();  // waits, serving the close request meanwhile
    EXPECT_TRUE(heldOff);
    EXPECT_EQ(rig.host.Closes(), 1) << "asked to close once the wait was over";
    EXPECT_EQ(rig.logic->Worker(), nullptr) << "no new install was started";
    EXPECT_EQ(rig.host.StatusTexts(), FullRun);
    EXPECT_TRUE(rig.logic->CloseRequested());
    EXPECT_EQ(rig.logic->Device(), nullptr);
}

// While the button is grey, the tooltip says why, in the command line's words:
// one cause and its remedy, on one line.
TEST(WhyDisabled, EachCauseGivesItsText) {
    enum class Situation { Usable, None, Several, Denied, OpenFails, BootOnly };
    struct Case {
        const char* what;
        Situation situation;
        const char* tip;  // the start of the tooltip
    };
    const Case cases[] = {
        {"usable controller", Situation::Usable, ""},
        {"no controller", Situation::None,
         "No controller found: connect the quick-shifter controller by USB (and switch it on), then try again"},
        {"two controllers", Situation::Several, "2 controllers found: connect only the one to update, then try again"},
        {"access denied", Situation::Denied, "Permission denied on sim:0: "},
        {"open fails otherwise", Situation::OpenFails, "Cannot open sim:0 (cannot be opened): replug the controller"},
        {"boot loader only", Situation::BootOnly,
         "The controller is in its boot loader (an update was interrupted): "
         "run 'quickshifter-cli recover' to bring it back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(Scenario("both", c.situation == Situation::BootOnly ? Personality::BootDevice : Personality::MainDevice,
                         c.situation != Situation::None));
        rig.host.AnswerNext(false);
        // An unrelated device is never counted.
        rig.bus.Plug({0x046D, 0xC52B, 65, 65}, nullptr);
        const sim::InterfaceId controller = rig.controller->CurrentInterface();
        if (c.situation == Situation::Several)
            rig.bus.Plug({Motodevice::ControllerVendorId, Motodevice::MainDeviceProductId, 65, 65}, nullptr);
        if (c.situation == Situation::Denied) rig.bus.SetOpenDenied(controller, true);
        if (c.situation == Situation::OpenFails) rig.bus.SetOpenFails(controller, true);
        rig.logic->FormShow();
        ASSERT_TRUE(rig.host.Settle());

        EXPECT_EQ(rig.host.Enabled(), c.situation == Situation::Usable);
        const std::string& tip = rig.host.Tip();
        EXPECT_EQ(tip.rfind(c.tip, 0), 0u) << tip;
        EXPECT_EQ(tip.empty(), c.situation == Situation::Usable) << tip;
        EXPECT_EQ(tip, rig.logic->TipText());
        EXPECT_EQ(tip.find('\n'), std::string::npos) << "one line";
    }
}

TEST(WhyDisabled, FollowsTheController) {
    Rig rig(Scenario("both", Personality::MainDevice, false));
    rig.host.AnswerNext(false);
    rig.logic->FormShow();
    EXPECT_EQ(rig.host.Tip().rfind("No controller found", 0), 0u);
    rig.controller->PlugIn(Personality::MainDevice);
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_TRUE(rig.host.Enabled());
    EXPECT_EQ(rig.host.Tip(), "");
    rig.controller->Unplug();
    rig.controller->PlugIn(Personality::BootDevice);
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_EQ(rig.host.Tip().rfind("The controller is in its boot loader", 0), 0u) << rig.host.Tip();
}

// Every install started from the window is appended to the run log; a failed one
// leaves its cause and the log's path in the tooltip until an install succeeds.
TEST(RunLog, KeepsEveryInstallWithItsTransactionsStatusesAndResult) {
    Rig good(sim::MakeScenario("both"));
    Rig refused(sim::MakeScenario("page-refused"));
    refused.logic->SetLogPath(good.LogPath());  // the same user's log
    good.logic->FormShow();
    good.RunInstall();
    refused.logic->FormShow();
    refused.RunInstall();

    const std::string log = good.LogText();
    EXPECT_EQ(Count(log, "quickshifter-update: ---- install by quickshifter-update " QS_PROJECT_VERSION
                         " on the controller at sim:0"),
              2u)
        << log;
    // Each run's statuses and transactions, as --trace prints them.
    for (const char* text : {ut::TextRequestingBoot, ut::TextFoundBoot, ut::TextRequestingMain})
        EXPECT_EQ(Count(log, std::string("status: ") + text + "\n"), 2u) << text;
    EXPECT_EQ(Count(log, std::string("status: ") + ut::TextInstalling + "\n"), 4u);
    const size_t second = log.find("---- install", log.find("---- install") + 1);
    ASSERT_NE(second, std::string::npos);
    for (const std::string& run : {log.substr(0, second), log.substr(second)})
        EXPECT_GE(Count(run, "trace: GetDeviceInfo     address -          count -     status 0    result 0\n"), 1u);
    EXPECT_EQ(Count(log, "trace: WritePage         address 0x00008000 count 4096  status 0    result 0\n"), 1u);
    // The refused write, and again as the failure's last failed transaction.
    EXPECT_EQ(Count(log, "trace: WritePage         address 0x00008000 count 4096  status 127  result -2\n"), 2u);
    EXPECT_EQ(Count(log, "status: Update Successful\n"), 1u);
    EXPECT_EQ(Count(log, "result: Update Successful\n"), 1u);
    EXPECT_EQ(Count(log, "status: Error Updating Device\n"), 1u);
    EXPECT_EQ(Count(log, "result: Error Updating Device (a step failed (result -2)"), 1u) << log;
    EXPECT_EQ(Count(log, "last failed transaction: trace: WritePage"), 1u) << log;
    // Runs follow one another, each line stamped.
    EXPECT_LT(log.find("result: Update Successful"), log.find("result: Error Updating Device"));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.size() > 26 && line[4] == '-' && line[23] == 'Z', true) << line;
}

TEST(RunLog, AFailedInstallIsLoggedAndNamedInTheTooltipUntilOneSucceeds) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.faults.push_back(sim::Fault::OnCommand(sim::FaultKind::Refuse, Motodevice::CmdWritePage, 1));
    Rig rig(std::move(setup));
    rig.logic->FormShow();
    rig.RunInstall();
    ASSERT_TRUE(rig.host.Enabled()) << "the controller is back";
    const std::string failure = rig.logic->LastFailure();
    EXPECT_EQ(failure.rfind("The last update failed: a step failed (result -2)", 0), 0u) << failure;
    EXPECT_NE(failure.find("\nDetails: " + rig.LogPath().string()), std::string::npos) << failure;
    EXPECT_EQ(rig.host.Tip(), failure) << "the button is enabled, yet the tooltip tells";

    // Unplugged now: the cause of the grey button comes first, the failure stays.
    rig.controller->Unplug();
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_EQ(rig.host.Tip(), "No controller found: connect the quick-shifter controller by USB (and switch it on), "
                              "then try again\n" + failure);
    rig.controller->PlugIn(Personality::MainDevice);
    ASSERT_TRUE(rig.host.Settle());

    rig.RunInstall();  // the fault was for the first page only
    EXPECT_EQ(rig.logic->LastFailure(), "");
    EXPECT_EQ(rig.host.Tip(), "");

    const std::string log = rig.LogText();
    EXPECT_EQ(Count(log, "quickshifter-update: ---- install by quickshifter-update " QS_PROJECT_VERSION
                         " on the controller at sim:"),
              2u)
        << log;
    EXPECT_EQ(Count(log, "trace: WritePage         address 0x00008000 count 4096  status 127  result -2\n"), 2u)
        << "the refused write, and again as the failure's last failed transaction";
    EXPECT_EQ(Count(log, "result: Error Updating Device (a step failed (result -2)"), 1u) << log;
    EXPECT_EQ(Count(log, "status: Update Successful\n"), 1u);
    EXPECT_EQ(Count(log, "result: Update Successful\n"), 1u);
    EXPECT_LT(log.find("result: Error Updating Device"), log.find("result: Update Successful"));
}

// A window on the simulated controller (the demos) marks every entry of its
// runs, installs and returns from the boot loader alike; a window on the real bus
// marks none.
TEST(RunLog, EveryEntryOfASimulatedWindowsRunIsMarkedAndNoneOfARealOne) {
    const std::string mark = "quickshifter-update [simulated]: ";
    const std::string plain = "quickshifter-update: ";
    for (const bool recover : {false, true}) {
        for (const bool simulated : {true, false}) {
            SCOPED_TRACE(std::string(recover ? "recover" : "install") + (simulated ? ", simulated" : ", real"));
            Rig rig(recover ? InBootLoader() : sim::MakeScenario("both"));
            rig.logic->SetSimulated(simulated);
            if (recover) {
                rig.host.AnswerNext(true);
                rig.logic->FormShow();
                ASSERT_TRUE(rig.host.PumpUntil([&] { return !rig.host.Told().empty(); }));
                ASSERT_TRUE(rig.host.Settle());
            } else {
                rig.logic->FormShow();
                rig.RunInstall();
            }
            const std::string log = rig.LogText();
            EXPECT_EQ(Count(log, recover ? "---- recover by" : "---- install by"), 1u) << log;
            size_t lines = 0;
            std::istringstream in(log);
            for (std::string line; std::getline(in, line); ++lines) {
                EXPECT_EQ(line.find(simulated ? mark : plain), 26u) << line;  // after the time stamp
                if (!simulated) {
                    EXPECT_EQ(line.find("[simulated]"), std::string::npos) << line;
                }
            }
            EXPECT_GE(lines, 4u) << "begin, a transaction, a status and the result at least";
        }
    }
}

TEST(RunLog, ALogThatCannotBeWrittenFailsNothing) {
    Rig rig(sim::MakeScenario("both"));
    // The log's folder would have to be made inside a plain file.
    std::filesystem::create_directories(rig.logDir);
    std::ofstream(rig.logDir / "blocker") << "not a folder";
    rig.logic->SetLogPath(rig.logDir / "blocker" / "quickshifter" / "quickshifter.log");
    rig.logic->FormShow();
    rig.RunInstall();
    EXPECT_EQ(rig.host.StatusTexts(), FullRun);
    EXPECT_EQ(rig.logic->Worker()->Result(), 0);
    EXPECT_EQ(rig.logic->LastFailure(), "");
}

// A controller found only as its boot loader while nothing runs: asked once;
// Yes brings it back with "Requesting Main Device..." in the status window and
// tells the outcome in a box (never "Update Successful"), and logs the return.
TEST(BootReturn, YesBringsTheControllerBackAndSaysSo) {
    struct Case {
        const char* what;
        bool comesBack;
        const char* told;
        bool enabledAfter;
    };
    const Case cases[] = {
        {"comes back", true, "The controller is back in normal operation.", true},
        {"stays away", false, "The controller did not come back within 30 s: unplug it, plug it in again", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(InBootLoader(c.comesBack));
        rig.logic->FormShow();
        EXPECT_TRUE(rig.host.Questions().empty()) << "asked from the event loop, not inside the show";
        ASSERT_TRUE(rig.host.Settle());
        ASSERT_EQ(rig.host.Questions(), std::vector<std::string>{"The controller is in its boot loader, probably "
                                                                 "after an interrupted update.\n\nBring it back now?"});
        EXPECT_TRUE(rig.logic->Asking());
        EXPECT_FALSE(rig.host.Enabled());

        rig.host.Answer(true);
        ASSERT_TRUE(rig.host.PumpUntil([&] { return !rig.host.Told().empty(); }));
        ASSERT_TRUE(rig.host.Settle());
        const std::vector<std::string> texts = {"show", ut::TextRequestingMain, "close"};
        EXPECT_EQ(rig.host.StatusTexts(), texts);
        ASSERT_EQ(rig.host.Told().size(), 1u);
        EXPECT_EQ(rig.host.Told()[0].first.rfind(c.told, 0), 0u) << rig.host.Told()[0].first;
        EXPECT_EQ(rig.host.Told()[0].second, !c.comesBack) << "a failure is told as a warning";
        EXPECT_EQ(rig.host.Enabled(), c.enabledAfter);
        EXPECT_EQ(rig.RequestsToReturn(), 1u);
        EXPECT_EQ(rig.controller->PagesWritten(), 0u) << "nothing but the return is asked of it";
        EXPECT_EQ(rig.host.Running(), (std::vector<bool>{true, false}));
        EXPECT_EQ(rig.host.Questions().size(), 1u) << (c.comesBack ? "" : "still the same visit of the boot loader");

        const std::string log = rig.LogText();
        EXPECT_EQ(Count(log, "---- recover by quickshifter-update"), 1u) << log;
        EXPECT_EQ(Count(log, "status: Requesting Main Device...\n"), 1u);
        EXPECT_EQ(Count(log, "trace: RequestMainDevice"), 1u);
        EXPECT_EQ(Count(log, c.comesBack ? "result: back in normal operation\n" : "result: not back ("), 1u) << log;
        EXPECT_TRUE(rig.boxes.Shown().empty());
    }
}

TEST(BootReturn, NoLeavesItAloneUntilTheControllerLeavesAndComesBack) {
    Rig rig(InBootLoader());
    rig.host.AnswerNext(false);
    rig.logic->FormShow();
    ASSERT_TRUE(rig.host.Settle());
    ASSERT_EQ(rig.host.Questions().size(), 1u);

    // Shown again, other devices come and go: no new question, nothing sent.
    rig.logic->FormShow();
    const sim::InterfaceId other = rig.bus.Plug({0x046D, 0xC52B, 65, 65}, nullptr);
    ASSERT_TRUE(rig.host.Settle());
    rig.bus.Unplug(other);
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_EQ(rig.host.Questions().size(), 1u);
    EXPECT_EQ(rig.RequestsToReturn(), 0u);
    EXPECT_TRUE(rig.host.StatusTexts().empty());

    // Replugged, still in its boot loader: asked once more.
    rig.controller->Unplug();
    ASSERT_TRUE(rig.host.Settle());
    rig.controller->PlugIn(Personality::BootDevice);
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_EQ(rig.host.Questions().size(), 2u);
    EXPECT_EQ(rig.RequestsToReturn(), 0u);
    EXPECT_TRUE(rig.host.Told().empty());
    EXPECT_FALSE(rig.host.Enabled());
}

TEST(BootReturn, AQuestionWhoseControllerLeftIsWithdrawnAndALateYesSendsNothing) {
    Rig rig(InBootLoader());
    rig.host.AnswerNext(true);  // answered Yes once the modal box returns
    rig.host.WhileAsked([&] {
        rig.controller->Unplug();
        EXPECT_TRUE(rig.host.Settle());
    });
    rig.logic->FormShow();
    ASSERT_TRUE(rig.host.Settle());
    EXPECT_EQ(rig.host.Questions().size(), 1u);
    EXPECT_EQ(rig.host.Withdrawals(), 1);
    EXPECT_FALSE(rig.logic->Asking());
    EXPECT_EQ(rig.RequestsToReturn(), 0u);
    EXPECT_TRUE(rig.host.StatusTexts().empty());
    EXPECT_TRUE(rig.host.Told().empty());
}

TEST(BootReturn, AnUpdateThatLeavesTheBootLoaderBehindAsksAtItsEnd) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.toMain.wrongPersonality = true;  // it comes back as the boot loader
    Rig rig(std::move(setup));
    rig.logic->FormShow();
    rig.RunInstall();
    EXPECT_EQ(rig.host.StatusTexts().back(), "close");
    EXPECT_EQ(rig.logic->Worker()->Result() != 0, true);
    ASSERT_TRUE(rig.host.PumpUntil([&] { return rig.host.Questions().size() == 1; }));
    EXPECT_EQ(rig.logic->LastFailure().rfind("The last update failed: the controller was left in its boot loader", 0),
              0u)
        << rig.logic->LastFailure();
}

TEST(BootReturn, ClosingTakesTheOpenQuestionBack) {
    Rig rig(InBootLoader());
    rig.logic->FormShow();
    ASSERT_TRUE(rig.host.Settle());
    ASSERT_TRUE(rig.host.QuestionOpen());
    EXPECT_TRUE(rig.logic->CloseRequested());
    EXPECT_FALSE(rig.host.QuestionOpen());
    EXPECT_EQ(rig.host.Withdrawals(), 1);
    EXPECT_EQ(rig.RequestsToReturn(), 0u);
}

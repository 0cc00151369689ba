// The Win32 controls around the main window's install button, on the simulated
// controller and a test clock: the standard tooltip control on the button and the
// panel, carrying what the window's logic says (why the button is grey, the last
// failure), and the message boxes of the question about the boot loader and its
// outcome. What is decided is tested once, for both windows, in tests/app/core.
#include "Clock.h"
#include "Controller.h"
#include "Scenarios.h"
#include "SimBus.h"

#include <windows.h>

#include "Backup.h"
#include "MainThreadCalls.h"
#include "MainWindow.h"
#include "MessageBoxSink.h"
#include "Motodevice.h"
#include "StatusWindow.h"
#include "MainFormLogic.h"
#include "WindowHelp.h"
#include "WindowRig.h"
#include "XiWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wintest::NoBoxes;
using wintest::PumpUntil;

using sim::Personality;

// Answers the question about the boot loader as told and keeps what was said.
class ScriptedDialogs final : public Formmain::Dialogs {
public:
    // Records the question, then runs the whileAsked hook before returning the scripted answer, so
    // a test can change the controller while the question counts as open. The withdrawn flag is
    // reset first, so it only reports a withdrawal of this question, not of an earlier one.
    bool AskYesNo(HWND, const std::string& text) override {
        questions.push_back(text);
        withdrawn = false;
        if (whileAsked) whileAsked();
        return answer;
    }
    // Only raises the flag; the test that sets whileAsked reads it, and the pending AskYesNo still
    // returns its answer afterwards.
    void Withdraw(HWND) override { withdrawn = true; }
    // told and warnings are appended together, so warnings[i] belongs to told[i].
    void Tell(HWND, const std::string& text, bool warning) override {
        told.push_back(text);
        warnings.push_back(warning);
    }
    // No unless a test says otherwise.
    bool answer = false;
    std::function<void()> whileAsked;  // runs while the question is open
    bool withdrawn = false;
    std::vector<std::string> questions;
    std::vector<std::string> told;
    std::vector<bool> warnings;
};

// Serves whatever waits now, then a little more (notices posted meanwhile).
void Settle() {
    // Measured on the real steady clock, not the rig's ManualClock, so it waits 200 ms whatever
    // the test clock shows. The condition ignores the window, so PumpUntil serves messages for the
    // whole span and then returns true.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    PumpUntil([&] { return std::chrono::steady_clock::now() > end; });
}

// Each name gets its own folder under the temp directory, wiped first, so a log left by an earlier
// run cannot satisfy the find checks. Only the folder is removed here; the file path is returned
// without being created.
std::filesystem::path FreshLogPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qs-windowhelp-" + name);
    std::filesystem::remove_all(dir);
    return dir / "quickshifter.log";
}

// A file that cannot be opened gives an empty string, so every find on it fails instead of
// throwing.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds the simulated controller unplugged, adds the scenario's faults, and only then plugs it in
// when asked, so the faults are in place before the form can see the device. The form is created
// last because it takes the bus, clock, sinks and dialogs, and every status text it echoes is kept
// in texts.
struct Rig {
    explicit Rig(sim::ScenarioSetup setup, bool plugIn = true, const std::string& logName = "log") {
        Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr));
        setup.options.plugIn = false;
        controller = std::make_unique<sim::Controller>(bus, setup.memory.Build(), setup.options);
        for (const sim::Fault& fault : setup.faults) controller->AddFault(fault);
        if (plugIn) controller->PlugIn();
        form = std::make_unique<Formmain::TMainForm>(bus, clock, boxes, mainThread, backups, &dialogs);
        form->SetStatusEcho([this](const std::string& text) { texts.push_back(text); });
        logPath = FreshLogPath(logName);
        form->Logic().SetLogPath(logPath);
    }
    // The form is destroyed explicitly before the log folder is removed, so it is gone before its
    // log file is deleted.
    ~Rig() {
        form.reset();
        std::filesystem::remove_all(logPath.parent_path());
    }

    // Reads the real Win32 enabled state of the install button, not the logic's view of it.
    bool Enabled() const { return IsWindowEnabled(form->ButtonInstall()->Handle()) != FALSE; }
    HWND Button() const { return form->ButtonInstall()->Handle(); }
    // The tooltip is also checked on the button's parent panel, the tool that carries the text
    // while the button is grey.
    HWND Panel() const { return GetParent(Button()); }
    std::string TipOf(HWND tool) const {
        const std::u16string wide = form->Tip().TextOf(tool);
        return std::string(wide.begin(), wide.end());  // the texts are ASCII
    }
    // True once the last echoed text is the closing marker; callers clear texts before a second
    // run so an old marker cannot count.
    bool StatusClosed() const { return !texts.empty() && texts.back() == "(status window closed)"; }

    // Declared before bus, whose initializer takes it; members are built in declaration order.
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    std::unique_ptr<sim::Controller> controller;
    NoBoxes boxes;
    ScriptedDialogs dialogs;
    qs::MemoryBackupStore backups;
    Forms::MainThreadCalls mainThread;
    std::unique_ptr<Formmain::TMainForm> form;
    std::vector<std::string> texts;
    std::filesystem::path logPath;
};

}  // namespace

// The rig starts unplugged, so the first tooltip must begin with "No controller found" (rfind at 0
// is a prefix test). Plugging in empties the text and deactivates the tip; unplugging brings the
// text back on the panel.
TEST(Win32WindowHelp, TheTooltipFollowsTheController) {
    Rig rig(sim::MakeScenario("both"), false);
    rig.form->FormShow();
    EXPECT_EQ(rig.TipOf(rig.Button()).rfind("No controller found", 0), 0u);
    rig.controller->PlugIn();
    ASSERT_TRUE(PumpUntil([&] { return rig.Enabled(); }));
    EXPECT_EQ(rig.TipOf(rig.Button()), "");
    EXPECT_FALSE(rig.form->Tip().Active());
    rig.controller->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !rig.Enabled(); }));
    EXPECT_EQ(rig.TipOf(rig.Panel()).rfind("No controller found", 0), 0u);
}

TEST(Win32WindowHelp, AFailedInstallIsLoggedAndNamedInTheTooltipUntilOneSucceeds) {
    Rig rig(sim::MakeScenario("page-refused"), true, "failed");
    rig.form->FormShow();
    ASSERT_TRUE(rig.Enabled());
    rig.form->ButtonInstallClick();
    // Three waits in order: the status window closes, the logic is idle with the button enabled
    // again, and the failure text has been set.
    ASSERT_TRUE(PumpUntil([&] { return rig.StatusClosed(); }));
    ASSERT_TRUE(PumpUntil([&] { return !rig.form->Logic().Busy() && rig.Enabled(); }));
    ASSERT_TRUE(PumpUntil([&] { return !rig.form->Logic().LastFailure().empty(); }));

    const std::string failure = rig.form->Logic().LastFailure();
    EXPECT_EQ(failure.rfind("The last update failed: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("\nDetails: " + rig.logPath.string()), std::string::npos) << failure;
    // The button is enabled (the controller runs normally), yet the tooltip tells.
    EXPECT_EQ(rig.TipOf(rig.Button()), failure);
    EXPECT_EQ(rig.TipOf(rig.Panel()), failure);

    const std::string log = ReadAll(rig.logPath);
    for (const char* line : {"quickshifter-update: ---- install by quickshifter-update ", "status: Installing Update...",
                             "trace: WritePage", "result: Error Updating Device (",
                             "last failed transaction: trace: WritePage"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }

    // A later install that succeeds clears it.
    rig.controller->ClearFaults();
    rig.texts.clear();
    rig.form->ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return rig.StatusClosed(); }));
    ASSERT_TRUE(PumpUntil([&] { return rig.form->Logic().LastFailure().empty() && rig.Enabled(); }));
    EXPECT_EQ(rig.TipOf(rig.Button()), "");
    EXPECT_NE(ReadAll(rig.logPath).find("result: Update Successful"), std::string::npos);
}

// The controller starts in its boot loader and the question is answered Yes; the test waits until
// the outcome is told.
TEST(Win32WindowHelp, YesBringsTheControllerBackFromItsBootLoader) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = Personality::BootDevice;
    Rig rig(std::move(setup), true, "recover");
    rig.dialogs.answer = true;
    rig.form->FormShow();
    ASSERT_TRUE(PumpUntil([&] { return !rig.dialogs.told.empty(); }));

    ASSERT_EQ(rig.dialogs.questions.size(), 1u);
    EXPECT_EQ(rig.dialogs.questions[0],
              "The controller is in its boot loader, probably after an interrupted update.\n\nBring it back now?");
    const std::vector<std::string> expected = {"Requesting Main Device...", "(status window closed)"};
    // Exactly two echoed texts: the recovery shows "Requesting Main Device..." and then closes,
    // and never shows the update's success text.
    EXPECT_EQ(rig.texts, expected) << "no \"Update Successful\"";
    EXPECT_EQ(rig.dialogs.told, std::vector<std::string>{"The controller is back in normal operation."});
    EXPECT_FALSE(rig.dialogs.warnings[0]);
    EXPECT_TRUE(PumpUntil([&] { return rig.Enabled(); }));
    EXPECT_EQ(rig.TipOf(rig.Button()), "");

    const std::string log = ReadAll(rig.logPath);
    for (const char* line : {"---- recover by quickshifter-update ", "status: Requesting Main Device...",
                             "trace: RequestMainDevice", "result: back in normal operation"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_TRUE(rig.boxes.shown.empty());
}

// The hook unplugs the controller and serves messages from inside AskYesNo, a nested loop, until
// the form withdraws the question. The scripted Yes returned afterwards must then lead to nothing:
// Settle gives any late posted notice time to arrive before the checks.
TEST(Win32WindowHelp, TheQuestionIsTakenBackWhenTheBootLoaderLeavesWhileItIsOpen) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = Personality::BootDevice;
    Rig rig(std::move(setup));
    rig.dialogs.answer = true;  // a late Yes to a question that no longer applies
    rig.dialogs.whileAsked = [&] {
        rig.controller->Unplug();
        EXPECT_TRUE(PumpUntil([&] { return rig.dialogs.withdrawn; }));
    };
    rig.form->FormShow();
    ASSERT_TRUE(PumpUntil([&] { return rig.dialogs.questions.size() == 1; }));
    Settle();
    EXPECT_TRUE(rig.texts.empty()) << "nothing was sent";
    EXPECT_TRUE(rig.dialogs.told.empty());
}

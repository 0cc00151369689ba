// The Win32 main window on a simulated controller and a test clock, with what
// the window is given (message boxes, backups, calls to the main thread) and the
// status texts it shows, in order.
#pragma once

#include "Backup.h"
#include "Clock.h"
#include "Controller.h"
#include "MainThreadCalls.h"
#include "MainWindow.h"
#include "Scenarios.h"
#include "SimBus.h"
#include "WindowRig.h"
#include "XiWindows.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wintest {

struct MainFormRig {
    explicit MainFormRig(const char* scenario, bool plugIn = true) {
        Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr));
        sim::ScenarioSetup setup = sim::MakeScenario(scenario);
        setup.options.plugIn = plugIn;
        controller = sim::StartController(bus, std::move(setup));
        form = std::make_unique<Formmain::TMainForm>(bus, clock, boxes, mainThread, backups);
        form->SetStatusEcho([this](const std::string& text) { texts.push_back(text); });
    }
    ~MainFormRig() { form.reset(); }
    MainFormRig(const MainFormRig&) = delete;
    MainFormRig& operator=(const MainFormRig&) = delete;

    bool Enabled() const { return IsWindowEnabled(form->ButtonInstall()->Handle()) != FALSE; }

    qs::ManualClock clock;
    sim::SimBus bus{clock};
    std::unique_ptr<sim::Controller> controller;
    NoBoxes boxes;
    qs::MemoryBackupStore backups;
    Forms::MainThreadCalls mainThread;
    std::unique_ptr<Formmain::TMainForm> form;
    std::vector<std::string> texts;
};

}  // namespace wintest

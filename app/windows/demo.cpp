// quickshifter-update-demo.exe: the window program wired to the simulated
// controller, so a whole update can be watched without hardware. The
// controller re-enumerates in its other personality as the real one does, in
// real time.
//
//   quickshifter-update-demo.exe [--scenario NAME]     (default: both)
// The simulated controller's headers first: <windows.h> defines `interface`.
#include "Clock.h"
#include "Controller.h"
#include "DemoScenarios.h"
#include "Scenarios.h"
#include "SimBus.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>

#include "Application.h"
#include "StatusWindow.h"

namespace {

std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 1 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Usage() {
    std::string text = "usage: quickshifter-update-demo [--scenario NAME]\n\nScenarios of the simulated controller:\n";
    for (const sim::ScenarioInfo& s : sim::Scenarios())
        text += "  " + std::string(s.name) + "  " + std::string(s.summary) + "\n";
    for (const sim::DemoScenario& d : sim::DemoScenarios())
        text += "  " + std::string(d.name) + "  " + std::string(d.summary) + "\n";
    return text;
}

void Tell(const std::string& text, UINT icon) {
    const std::u16string wide = Formmain::Utf16(text);
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), L"quickshifter-update-demo", MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::string scenario = "both";
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        const std::string arg = Narrow(argv[i]);
        if (arg == "--help" || arg == "-h") {
            Tell(Usage(), MB_ICONINFORMATION);
            return 0;
        }
        if (arg == "--scenario" && i + 1 < argc) {
            scenario = Narrow(argv[++i]);
        } else if (arg.rfind("--scenario=", 0) == 0) {
            scenario = arg.substr(11);
        } else {
            Tell("unknown option \"" + arg + "\"\n\n" + Usage(), MB_ICONERROR);
            return 2;
        }
    }
    if (argv) LocalFree(argv);
    std::optional<sim::ScenarioSetup> found = sim::MakeDemoScenario(scenario);
    if (!found) {
        Tell("unknown scenario \"" + scenario + "\" (known: " + sim::DemoScenarioNames() + ")", MB_ICONERROR);
        return 2;
    }

    qs::SteadyClock clock;
    sim::SimBus bus(clock);
    const std::unique_ptr<sim::Controller> controller = sim::StartController(bus, std::move(*found));
    // Each status text on standard error as well, for whoever watches the run.
    // A simulated controller's backups are of no use after the demo: kept in memory.
    qs::MemoryBackupStore backups;
    return Formmain::RunProgram(
        bus, clock, backups,
        [](const std::string& text) {
            std::fprintf(stderr, "status: %s\n", text.c_str());
            std::fflush(stderr);
        },
        /*simulated=*/true);
}

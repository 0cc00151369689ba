// quickshifter-update-demo: the window program wired to the simulated controller,
// so a whole update can be watched without hardware. The controller re-enumerates
// in its other personality as the real one does, in real time.
//
//   quickshifter-update-demo [--scenario NAME]     (default: both)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "Application.h"
#include "Clock.h"
#include "Controller.h"
#include "DemoScenarios.h"
#include "Scenarios.h"
#include "SimBus.h"

namespace {

constexpr const char* Program = "quickshifter-update-demo";

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: %s [--scenario NAME]\n\nScenarios of the simulated controller:\n", Program);
    for (const sim::ScenarioInfo& s : sim::Scenarios())
        std::fprintf(to, "  %-20.*s %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                     static_cast<int>(s.summary.size()), s.summary.data());
    for (const sim::DemoScenario& d : sim::DemoScenarios()) std::fprintf(to, "  %-20s %s\n", d.name, d.summary);
    std::fprintf(to, "\nThe scenario can also be named in QS_DEMO_SCENARIO.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario = "both";
    if (const char* fromEnv = std::getenv("QS_DEMO_SCENARIO"); fromEnv && *fromEnv) scenario = fromEnv;
    // Qt's own options (-platform ...) pass through to the application object.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--scenario") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: --scenario needs a name\n", Program);
                Usage(stderr);
                return 2;
            }
            scenario = argv[++i];
        } else if (std::strncmp(argv[i], "--scenario=", 11) == 0) {
            scenario = argv[i] + 11;
        }
    }
    std::optional<sim::ScenarioSetup> found = sim::MakeDemoScenario(scenario);
    if (!found) {
        std::fprintf(stderr, "%s: unknown scenario \"%s\" (known: %s)\n", Program, scenario.c_str(),
                     sim::DemoScenarioNames().c_str());
        return 2;
    }
    if (!Formmain::HaveDisplay()) {
        std::fprintf(stderr,
                     "%s: no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "start it from a desktop session, or under Xvfb\n",
                     Program);
        return 1;
    }

    qs::SteadyClock clock;
    sim::SimBus bus(clock);
    const std::unique_ptr<sim::Controller> controller = sim::StartController(bus, std::move(*found));
    std::fprintf(stderr, "%s: simulated controller, scenario %s\n", Program, scenario.c_str());

    // A simulated controller's backups are of no use after the demo: kept in memory.
    qs::MemoryBackupStore backups;
    return Formmain::RunProgram(argc, argv, bus, clock, backups, /*simulated=*/true);
}

// Scenarios of the window demos beyond the simulated controller's own: a starting
// state rather than a way the update goes (the controller starting in its boot
// loader, as an interrupted update leaves it). Shared by the Qt and Win32 demos.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "Controller.h"
#include "Scenarios.h"

namespace sim {

struct DemoScenario {
    const char* name;
    const char* summary;
    const char* base;  // the controller's scenario
    Personality start;
};

std::span<const DemoScenario> DemoScenarios();
const DemoScenario* FindDemoScenario(std::string_view name);
// Every name a demo knows: the controller's scenarios, then the demo's own.
std::string DemoScenarioNames();
// The setup of any name a demo knows; nothing for an unknown name.
std::optional<ScenarioSetup> MakeDemoScenario(std::string_view name);

}  // namespace sim

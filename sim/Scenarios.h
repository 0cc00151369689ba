// The named scenarios of the simulated controller, one table used everywhere:
// tests, benchmarks, the demo and the command line's --simulate. sim/SCENARIOS.md
// describes each one with what a correct update leaves in the controller.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Controller.h"
#include "Memory.h"

namespace sim {

// page-stored-wrong: the offset in the page of the byte the boot loader gets wrong
// (inside ConfigSectionC, away from every flag).
inline constexpr uint32_t PageStoredWrongOffset = 0xC8;

// What a scenario sets up: the memory, the controller's options and its faults.
struct ScenarioSetup {
    MemoryBuilder memory;
    ControllerOptions options;
    std::vector<Fault> faults;
    bool notices = true;  // false: the bus gives no device notices
};

// Puts a simulated controller on `bus` as `setup` describes: the bus's notices as
// the scenario has them, the faults in place before the controller is plugged in
// (so none misses the first transaction), then plugged in when the scenario says so.
std::unique_ptr<Controller> StartController(SimBus& bus, ScenarioSetup setup);

// What a correct update does with the scenario.
enum class Outcome {
    Success,  // "Update Successful"
    Error,    // "Error Updating Device"
    NoStart,  // the run does not start (no MainDevice present)
};

struct ScenarioInfo {
    std::string_view name;
    std::string_view summary;  // one line, for --help and sim/SCENARIOS.md
    Outcome outcome;
    bool bootCycle;        // the update switches to the boot loader
    bool recordWritten;    // ThirdRecord is written
    bool pageWritten;      // the configuration page is written
    void (*apply)(ScenarioSetup&);
};

// Every scenario, in the order of the table in sim/SCENARIOS.md.
const std::vector<ScenarioInfo>& Scenarios();
// Null when there is no scenario of that name.
const ScenarioInfo* FindScenario(std::string_view name);
// The scenario's setup; throws std::invalid_argument for an unknown name.
ScenarioSetup MakeScenario(std::string_view name);
// "both, none, record-only, ..." for messages.
std::string ScenarioNames();

}  // namespace sim

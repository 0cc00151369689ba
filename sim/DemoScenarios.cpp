/*
 * Adds demo-only scenarios on top of the controller's own, each a controller scenario plus a
 * starting personality. Lookups check the demo table first, so a demo name would shadow a
 * controller scenario of the same name.
 */
#include "DemoScenarios.h"

namespace sim {

namespace {

constexpr DemoScenario kDemoScenarios[] = {
    {"in-boot-loader", "as both, but the controller starts in its boot loader (an interrupted update)", "both",
     Personality::BootDevice},
};

}  // namespace

std::span<const DemoScenario> DemoScenarios() { return kDemoScenarios; }

const DemoScenario* FindDemoScenario(std::string_view name) {
    for (const DemoScenario& d : kDemoScenarios)
        if (name == d.name) return &d;
    return nullptr;
}

std::string DemoScenarioNames() {
    std::string names = ScenarioNames();
    for (const DemoScenario& d : kDemoScenarios) names += std::string(", ") + d.name;
    return names;
}

std::optional<ScenarioSetup> MakeDemoScenario(std::string_view name) {
    if (const DemoScenario* demo = FindDemoScenario(name)) {
        ScenarioSetup setup = MakeScenario(demo->base);
        setup.options.start = demo->start;
        return setup;
    }
    // A name known to neither table yields nothing rather than being passed on to MakeScenario.
    if (!FindScenario(name)) return std::nullopt;
    return MakeScenario(name);
}

}  // namespace sim

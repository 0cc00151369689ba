// A ready simulated set-up in a few lines: a clock (a ManualClock unless one is
// given), a SimBus that reports its idleness to that clock, a Controller running
// a named scenario, and a HeadlessHost whose TRediDevice is connected to it and
// reconnects on every device notice, as the main window does.
//
//   sim::SimRig rig("both");
//   Motodevice::TRediDevice& device = rig.device();   // connected, MainPresent set
//   ... run commands or a worker ...; rig.controller().Log(), rig.controller().Memory()
#pragma once

#include <memory>
#include <string_view>

#include "Clock.h"
#include "Controller.h"
#include "Scenarios.h"
#include "SimBus.h"

namespace Motodevice { class TRediDevice; }
namespace qs { class HeadlessHost; }

namespace sim {

class SimRig {
public:
    // A named scenario (see Scenarios.h) on a ManualClock.
    explicit SimRig(std::string_view scenario = "both");
    // A prepared setup; `clock` null means a ManualClock of the rig's own.
    explicit SimRig(ScenarioSetup setup, qs::Clock* clock = nullptr);
    ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    qs::Clock& clock() { return *clock_; }
    qs::ManualClock* manualClock() { return manual_.get(); }  // null with a given clock
    SimBus& bus() { return *bus_; }
    Controller& controller() { return *controller_; }
    qs::HeadlessHost& host() { return *host_; }
    Motodevice::TRediDevice& device();

private:
    std::unique_ptr<qs::ManualClock> manual_;
    qs::Clock* clock_ = nullptr;
    std::unique_ptr<SimBus> bus_;
    uint64_t idleProbe_ = 0;
    std::unique_ptr<Controller> controller_;
    std::unique_ptr<qs::HeadlessHost> host_;
};

}  // namespace sim

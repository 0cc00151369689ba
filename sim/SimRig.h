// A ready simulated set-up in a few lines: a clock (a ManualClock unless one is
// given), a SimBus that reports its idleness to that clock, a Controller running
// a named scenario, and a HeadlessHost (started) whose TRediDevice is connected to it and
// reconnects on every device notice, as the main window does.
//
//   sim::SimRig rig("both");
//   Motodevice::TRediDevice& device = rig.device();   // connected, MainPresent set
//   ... run commands or a worker ...; rig.controller().Log(), rig.controller().Memory()
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Controller.h"
#include "MessageBoxSink.h"
#include "Scenarios.h"
#include "SimBus.h"

namespace Motodevice { class TRediDevice; }
namespace qs { class HeadlessHost; }

namespace sim {

// Keeps the message boxes the device link shows, for tests to look at.
class RecordedBoxes final : public qs::MessageBoxSink {
public:
    void Show(const std::string& text, const std::string& caption) override;
    std::vector<std::pair<std::string, std::string>> Shown() const;  // (text, caption)

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> shown_;
};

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
    RecordedBoxes& boxes() { return boxes_; }
    // The result of the host's first Connect (0: connected).
    int startResult() const { return startResult_; }

private:
    std::unique_ptr<qs::ManualClock> manual_;
    qs::Clock* clock_ = nullptr;
    std::unique_ptr<SimBus> bus_;
    std::unique_ptr<Controller> controller_;
    RecordedBoxes boxes_;
    int startResult_ = -1;
    std::unique_ptr<qs::HeadlessHost> host_;
};

}  // namespace sim

/*
 * Builds the simulated set-up in dependency order: the clock, the bus on it, the controller as the
 * bus's peer, and the host last, so that its first Connect finds the device. RecordedBoxes keeps
 * the shown boxes under a mutex, so tests can read them while the link still shows more.
 */
#include "SimRig.h"

#include "HeadlessHost.h"
#include "Motodevice.h"

namespace sim {

void RecordedBoxes::Show(const std::string& text, const std::string& caption) {
    std::lock_guard lock(mutex_);
    shown_.emplace_back(text, caption);
}

std::vector<std::pair<std::string, std::string>> RecordedBoxes::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

SimRig::SimRig(std::string_view scenario) : SimRig(MakeScenario(scenario)) {}

SimRig::SimRig(ScenarioSetup setup, qs::Clock* clock) {
    if (clock) {
        clock_ = clock;
    } else {
        manual_ = std::make_unique<qs::ManualClock>();
        clock_ = manual_.get();
    }
    bus_ = std::make_unique<SimBus>(*clock_);
    controller_ = StartController(*bus_, std::move(setup));
    host_ = std::make_unique<qs::HeadlessHost>(*bus_, *clock_, boxes_);
    // Start's result is stored, not acted on, so a rig whose first connect fails is still built
    // and the test can inspect startResult().
    startResult_ = host_->Start();
}

SimRig::~SimRig() {
    // The host's channel reads from the bus; the controller is the bus's peer.
    host_.reset();
    controller_.reset();
    bus_.reset();
}

Motodevice::TRediDevice& SimRig::device() { return host_->Device(); }

}  // namespace sim

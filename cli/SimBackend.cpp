/*
 * Gives the command-line tool a Backend backed by a simulated rig, so commands drive a simulated
 * controller instead of hardware. The constructor builds the rig from the named scenario. Bus,
 * clock and device are all taken from that rig, and open checks on a path are answered by the
 * rig's bus.
 */
#include "Backend.h"
#include "SimRig.h"

namespace qs::cli {

namespace {

class SimulatedBackend final : public Backend {
public:
    SimulatedBackend(const std::string& scenario, bool manualClock, bool startInBoot) {
        sim::ScenarioSetup setup = sim::MakeScenario(scenario);
        // Overrides the scenario's own starting personality, so the simulated controller starts as
        // a boot device.
        if (startInBoot) setup.options.start = sim::Personality::BootDevice;
        // With a manual clock, steady_ stays null and the rig is handed a null clock pointer.
        if (!manualClock) steady_ = std::make_unique<qs::SteadyClock>();
        rig_ = std::make_unique<sim::SimRig>(std::move(setup), steady_.get());
    }
    ~SimulatedBackend() override {
        rig_.reset();  // before the clock it runs on
    }
    hid::Bus& Bus() override { return rig_->bus(); }
    qs::Clock& Clock() override { return rig_->clock(); }
    Motodevice::TRediDevice& Device() override { return rig_->device(); }
    std::string OpenFailureReason(const std::string& path) override { return Bus().CheckOpen(path).reason; }
    bool PermissionDenied(const std::string& path) override { return Bus().CheckOpen(path).accessDenied; }
    std::string NodeOf(const std::string& path) override { return Bus().NodeOf(path); }

private:
    std::unique_ptr<qs::SteadyClock> steady_;
    std::unique_ptr<sim::SimRig> rig_;
};

}  // namespace

std::unique_ptr<Backend> MakeSimulatedBackend(const std::string& scenario, bool manualClock,
                                              bool startInBoot) {
    return std::make_unique<SimulatedBackend>(scenario, manualClock, startInBoot);
}

}  // namespace qs::cli

/*
 * Provides a hardware backend over the platform's HID bus and a steady clock. The device host is
 * built and started lazily on the first Device call, so listing controllers and checking opens
 * never start it.
 */
#include "Backend.h"
#include "HeadlessHost.h"
#include "PlatformBus.h"

namespace qs::cli {

namespace {

class HardwareBackend final : public Backend {
public:
    explicit HardwareBackend(qs::MessageBoxSink& boxes) : boxes_(boxes) {}
    ~HardwareBackend() override {
        host_.reset();  // its device reads from the bus and waits on the clock
    }
    hid::Bus& Bus() override { return *bus_; }
    qs::Clock& Clock() override { return clock_; }
    Motodevice::TRediDevice& Device() override {
        // Created once; later calls return the same host's device.
        if (!host_) {
            host_ = std::make_unique<qs::HeadlessHost>(*bus_, clock_, boxes_);
            host_->Start();
        }
        return host_->Device();
    }

    std::string NodeOf(const std::string& path) override { return bus_->NodeOf(path); }
    // Each of these two queries calls CheckOpen anew, so their answers come from separate open
    // attempts.
    bool PermissionDenied(const std::string& path) override { return bus_->CheckOpen(path).accessDenied; }
    std::string OpenFailureReason(const std::string& path) override { return bus_->CheckOpen(path).reason; }

private:
    qs::MessageBoxSink& boxes_;
    qs::SteadyClock clock_;
    std::unique_ptr<hid::Bus> bus_ = hid::MakePlatformBus();
    std::unique_ptr<qs::HeadlessHost> host_;
};

}  // namespace

std::unique_ptr<Backend> MakeHardwareBackend(qs::MessageBoxSink& boxes) {
    return std::make_unique<HardwareBackend>(boxes);
}

}  // namespace qs::cli

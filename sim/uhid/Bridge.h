// Serves every interface plugged into a simulated bus as a kernel HID device.
//
// The simulated controller stays what it is: a peer on an in-process SimBus. The
// bridge opens each of its interfaces as a host would, creates a uhid device with the
// interface's IDs and report lengths, and pumps reports both ways: output reports the
// kernel hands over go to the interface, input reports the controller sends go to
// the kernel. When the controller leaves the bus (to come back in its other
// personality) the kernel device is destroyed, and a new one is created for the new
// interface, so the host sees a real unplug and plug-in.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "HidBus.h"
#include "SimBus.h"
#include "UhidDevice.h"

namespace uhidsim {

class Bridge final : public hid::NoticeReceiver {
public:
    using Logger = std::function<void(const std::string&)>;

    Bridge(sim::SimBus& bus, Logger log);
    ~Bridge() override;  // destroys every kernel device it made

    // Readable while notices of the simulated bus wait; the main loop watches it
    // and calls Dispatch.
    int Fd() const { return wakeFd_; }
    void Dispatch();

    // Brings the kernel devices in line with the interfaces now present.
    void Reconcile();
    // Destroys every kernel device (at the end of the run).
    void Shutdown();

    void OnDeviceChange(hid::DeviceChange change, const std::string& path) override;
    void OnNoticesWaiting() override;

private:
    struct Served;
    void Serve(const hid::InterfaceInfo& info);
    void Retire(const std::string& path);

    sim::SimBus& bus_;
    Logger log_;
    int wakeFd_ = -1;  // eventfd
    std::unique_ptr<hid::NoticeSubscription> notices_;
    std::map<std::string, std::unique_ptr<Served>> served_;  // by interface path
    bool changed_ = false;
};

}  // namespace uhidsim

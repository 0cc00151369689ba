// The HID platform layer on Linux: hidraw device nodes found through libudev.
//
// A path is the udev syspath of the hidraw device. It names one device instance:
// the kernel may hand the same /dev/hidrawN to the next device, but the syspath
// runs through the HID device's own instance name, so a path of a device that has
// gone never opens its successor.
#pragma once

#include "HidBus.h"

namespace hid {

class LinuxHidBus final : public Bus {
public:
    Enumeration Enumerate() override;
    std::unique_ptr<Handle> Open(const std::string& path) override;
    // Notices from a udev monitor of the hidraw subsystem; null when the system
    // offers none (no netlink, no udev).
    std::unique_ptr<NoticeSubscription> Subscribe(NoticeReceiver& receiver) override;
};

}  // namespace hid

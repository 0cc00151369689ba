// The HID platform layer on Linux: hidraw device nodes found through libudev.
//
// A path is the udev syspath of the hidraw device. It names one device instance:
// the kernel may hand the same /dev/hidrawN to the next device, but the syspath
// runs through the HID device's own instance name, so a path of a device that has
// gone never opens its successor.
#pragma once

#include <optional>

#include "HidBus.h"
#include "ReportDescriptor.h"

namespace hid {

class LinuxHidBus final : public Bus {
public:
    Enumeration Enumerate() override;
    std::unique_ptr<Handle> Open(const std::string& path) override;
    OpenCheck CheckOpen(const std::string& path) override;
    // A path is the hidraw device's syspath, ending in ".../hidraw/hidrawN"; the
    // kernel names its node /dev/hidrawN.
    std::string NodeOf(const std::string& path) const override;
    // Notices from a udev monitor of the hidraw subsystem; null when the system
    // offers none (no netlink, no udev).
    std::unique_ptr<NoticeSubscription> Subscribe(NoticeReceiver& receiver) override;
};

// The handle behind Open, over an already open hidraw descriptor (taken over and
// closed with the handle); `layout` as read from its report descriptor, nothing
// when it could not be read. Tests run it over a socket that keeps message bounds.
std::unique_ptr<Handle> AdoptHidrawFd(int fd, uint16_t vendorId, uint16_t productId,
                                      std::optional<ReportLayout> layout);

}  // namespace hid

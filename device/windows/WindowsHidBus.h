// The HID platform layer on Windows: the HID class's device interfaces found
// through SetupDi, opened with CreateFileW for overlapped I/O, notices from
// RegisterDeviceNotificationW on a message-only window of the bus's own thread.
//
// A path is "<interface path>|<generation>" (InstanceNames.h): Windows names a
// device that comes back exactly as before, so the generation tells instances apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HidBus.h"

namespace hid {

class WindowsHidBus final : public Bus {
public:
    WindowsHidBus();
    ~WindowsHidBus() override;

    // Lists the present HID interfaces, one per device (OnePerDevice); vendor and
    // product come from the path ("vid_XXXX&pid_XXXX"), 0 when the path names none.
    // Only the interfaces of a device with several are opened, without access
    // rights, to read their usage page.
    Enumeration Enumerate() override;
    // Opens the instance if it is still the current one at its interface path.
    std::unique_ptr<Handle> Open(const std::string& path) override;
    // HID needs no driver and no permission on Windows: an interface that does not
    // open is in use by another program, or gone; the reason is the system's text.
    OpenCheck CheckOpen(const std::string& path) override;
    // The interface path, as Windows names the interface.
    std::string NodeOf(const std::string& path) const override { return InterfacePathOf(path); }
    // Null when the notice window cannot be made or registered.
    std::unique_ptr<NoticeSubscription> Subscribe(NoticeReceiver& receiver) override;

    // The interface path of a path this bus handed out (the part Windows knows).
    static std::string InterfacePathOf(const std::string& path);

    struct State;  // shared with the subscriptions, which may outlive the bus

private:
    std::shared_ptr<State> state_;
};

// What a refused CreateFileW means for the user: access is refused when the system
// denies it or when another program holds the interface without sharing it
// (ERROR_SHARING_VIOLATION); both get the remedy of closing that program.
OpenCheck OpenRefusal(unsigned long error);

// Windows lists an interface per top-level collection ("&colNN") and per USB
// interface ("&mi_NN") of one device. Of the interfaces listed, in order, with the
// device each belongs to (empty: its own), keeps one per device: the first whose
// top-level collection has a vendor-defined usage page (0xFF00 and up), else the
// first. Usage pages are asked for only where a device has several interfaces
// (nullopt: unknown). Returns the indexes kept, in the order the devices were first listed.
std::vector<size_t> OnePerDevice(const std::vector<std::string>& devices,
                                 const std::function<std::optional<uint16_t>(size_t)>& usagePage);

// Vendor and product ID named in an interface path ("...vid_1209&pid_0502...",
// any case); false when it names none.
bool ParseVidPid(const std::string& interfacePath, uint16_t& vendorId, uint16_t& productId);

}  // namespace hid

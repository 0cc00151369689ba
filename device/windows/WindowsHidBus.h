// The HID platform layer on Windows: the HID class's device interfaces found
// through SetupDi, opened with CreateFileW for overlapped I/O, notices from
// RegisterDeviceNotificationW on a message-only window of the bus's own thread.
//
// A path is "<interface path>|<generation>" (InstanceNames.h): Windows names a
// device that comes back exactly as before, so the generation tells instances apart.
#pragma once

#include <memory>
#include <string>

#include "HidBus.h"

namespace hid {

class WindowsHidBus final : public Bus {
public:
    WindowsHidBus();
    ~WindowsHidBus() override;

    // Lists every present HID interface; vendor and product come from the path
    // ("vid_XXXX&pid_XXXX"), so nothing is opened here. 0 when the path names none.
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

// Vendor and product ID named in an interface path ("...vid_1209&pid_0502...",
// any case); false when it names none.
bool ParseVidPid(const std::string& interfacePath, uint16_t& vendorId, uint16_t& productId);

}  // namespace hid

/*
 * Supplies the Windows HID bus as the platform's bus.
 */
#include "PlatformBus.h"

#include "windows/WindowsHidBus.h"

namespace hid {

std::unique_ptr<Bus> MakePlatformBus() { return std::make_unique<WindowsHidBus>(); }

}  // namespace hid

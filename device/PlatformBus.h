// The HID bus of the platform this program was built for: hidraw + udev on Linux,
// SetupDi + HidD on Windows. Defined in the platform's folder.
#pragma once

#include <memory>

#include "HidBus.h"

namespace hid {

std::unique_ptr<Bus> MakePlatformBus();

}  // namespace hid

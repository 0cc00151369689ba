/*
 * Supplies the Linux hidraw bus as the platform's bus.
 */
#include "PlatformBus.h"

#include "linux/LinuxHidBus.h"

namespace hid {

std::unique_ptr<Bus> MakePlatformBus() { return std::make_unique<LinuxHidBus>(); }

}  // namespace hid

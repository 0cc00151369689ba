// Where the controller comes from: the real HID bus, or the built-in simulated
// controller running a named scenario.
#pragma once

#include <memory>
#include <string>

#include "Clock.h"
#include "HidBus.h"
#include "MessageBoxSink.h"
#include "Motodevice.h"
#include "Survey.h"

namespace qs::cli {

// What the system tells about an interface that cannot be opened (node name,
// denied permission, reason) comes from the InterfaceDiagnosis side.
class Backend : public advice::InterfaceDiagnosis {
public:
    virtual ~Backend() = default;
    virtual hid::Bus& Bus() = 0;
    virtual qs::Clock& Clock() = 0;
    // The device, connected as the main window would connect it, and kept
    // reconnected on every arrival and removal notice. Made on first use.
    virtual Motodevice::TRediDevice& Device() = 0;
};

// `manualClock`: run the simulation on a ManualClock, so waits take no real time
// (tests); otherwise it runs on the real clock, as hardware would. `startInBoot`:
// the simulated controller starts in its boot loader, as an interrupted update
// leaves it (what recover is for).
std::unique_ptr<Backend> MakeSimulatedBackend(const std::string& scenario, bool manualClock,
                                              bool startInBoot);
std::unique_ptr<Backend> MakeHardwareBackend(qs::MessageBoxSink& boxes);

}  // namespace qs::cli

// Bringing a controller back from its boot loader, where an interrupted update left
// it: ask the boot loader to start the controller's application and wait for the
// controller to come back in its normal personality. A run on the controller like
// an install: the windows run it on a thread of its own (BootReturnThread), the
// command line on its own thread; the front end keeps the device's presence flags
// current (Connect on every notice, or by itself where there are none).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "Clock.h"
#include "StatusSink.h"

namespace Motodevice {
class TRediDevice;
}

namespace Updatethread {

// How long the controller has to come back, as in the update's last step.
inline constexpr int32_t BootReturnWaitMs = 30000;

enum class BootReturn {
    Back,     // the controller runs normally again
    Refused,  // the boot loader refused to start the application
    NotBack,  // no normal controller within the wait
};

// Shows "Requesting Main Device..." through `status`, sends RequestMainDevice,
// waits up to BootReturnWaitMs for MainPresent and closes the status window.
BootReturn BringBackFromBootLoader(Motodevice::TRediDevice& device, qs::Clock& clock, qs::StatusSink& status);

// One BringBackFromBootLoader on a thread of its own. The device, status sink and
// clock must outlive it; `onFinished` runs on that thread as its last act.
class BootReturnThread {
public:
    BootReturnThread(Motodevice::TRediDevice& device, qs::StatusSink& status, qs::Clock& clock,
                     std::function<void()> onFinished = {});
    // Waits for the run to end (serve the status calls until Finished() first).
    ~BootReturnThread();
    BootReturnThread(const BootReturnThread&) = delete;
    BootReturnThread& operator=(const BootReturnThread&) = delete;

    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Meaningful once Finished().
    BootReturn Outcome() const { return outcome_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> finished_{false};
    std::atomic<BootReturn> outcome_{BootReturn::NotBack};
    std::thread thread_;
};

}  // namespace Updatethread

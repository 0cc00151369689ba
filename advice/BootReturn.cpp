/*
 * Asks the boot loader to start the controller's application, then polls for the normal device
 * within BootReturnWaitMs, showing a status window meanwhile. BootReturnThread runs that on its
 * own thread, publishes the outcome through atomics and then calls an optional callback. Its
 * destructor joins the thread, so destroying it blocks until the wait ends.
 */
#include "BootReturn.h"

#include "Motodevice.h"
#include "Timeout.h"
#include "Updatethread.h"

namespace qs::advice {

BootReturn BringBackFromBootLoader(Motodevice::TRediDevice& device, qs::Clock& clock, qs::StatusSink& status) {
    status.ShowStatusWindow(Updatethread::TextRequestingMain);
    BootReturn outcome = BootReturn::NotBack;
    // -1 (no answer) is usual: the boot loader may leave before it replies.
    if (device.RequestMainDevice() == -2) {
        // Only -2 counts as a refusal; every other answer, -1 included, goes on to the wait.
        outcome = BootReturn::Refused;
    } else {
        const Motodevice::TTimeout timeout(clock, BootReturnWaitMs);
        while (!timeout.Expired()) {
            // The generation is read before the presence check and handed to WaitForConnect, so
            // each slice waits from the state just checked. The loop ends with NotBack when the
            // timeout expires without the main device.
            const uint64_t seen = device.ConnectGeneration();
            if (device.MainPresent.load(std::memory_order_acquire)) {
                outcome = BootReturn::Back;
                break;
            }
            device.WaitForConnect(seen, Updatethread::PresenceWaitSlice);
        }
    }
    // Reached on every path, Refused included, so the status window never stays open.
    status.CloseStatusWindow();
    return outcome;
}

std::string BootReturnText(BootReturn outcome) {
    switch (outcome) {
        case BootReturn::Back: return "The controller is back in normal operation.";
        case BootReturn::Refused:
            return "The boot loader refused to start the controller's application: unplug the controller, "
                   "plug it in again, and try once more.";
        case BootReturn::NotBack: break;
    }
    return "The controller did not come back within 30 s: unplug it, plug it in again, and try once more "
           "(or run 'quickshifter-cli recover').";
}

BootReturnThread::BootReturnThread(Motodevice::TRediDevice& device, qs::StatusSink& status, qs::Clock& clock,
                                   std::function<void()> onFinished)
    : thread_([this, &device, &status, &clock, onFinished = std::move(onFinished)] {
          // The outcome is stored before finished_, both with release. A reader that sees
          // finished_ true with acquire therefore also sees the outcome.
          outcome_.store(BringBackFromBootLoader(device, clock, status), std::memory_order_release);
          finished_.store(true, std::memory_order_release);
          // The callback runs on the worker thread, after finished_ is already true.
          if (onFinished) onFinished();
      }) {}

BootReturnThread::~BootReturnThread() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace qs::advice

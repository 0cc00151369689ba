/*
 * Asks a controller's boot loader to start the application, then waits in bounded slices until the
 * device reports its main personality or the wait runs out, closing the status window either way.
 * BootReturnThread runs that one call on its own thread, publishes the outcome before the finished
 * flag, then calls the optional callback.
 */
#include "BootReturn.h"

#include "Motodevice.h"
#include "Timeout.h"
#include "Updatethread.h"

namespace Updatethread {

BootReturn BringBackFromBootLoader(Motodevice::TRediDevice& device, qs::Clock& clock, qs::StatusSink& status) {
    status.ShowStatusWindow(TextRequestingMain);
    BootReturn outcome = BootReturn::NotBack;
    // -1 (no answer) is usual: the boot loader may leave before it replies.
    if (device.RequestMainDevice() == -2) {
        outcome = BootReturn::Refused;
    } else {
        const Motodevice::TTimeout timeout(clock, BootReturnWaitMs);
        while (!timeout.Expired()) {
            // Read before the flag, so the wait below starts from the generation this check saw.
            const uint64_t seen = device.ConnectGeneration();
            if (device.MainPresent.load(std::memory_order_acquire)) {
                outcome = BootReturn::Back;
                break;
            }
            device.WaitForConnect(seen, PresenceWaitSlice);
        }
    }
    status.CloseStatusWindow();
    return outcome;
}

BootReturnThread::BootReturnThread(Motodevice::TRediDevice& device, qs::StatusSink& status, qs::Clock& clock,
                                   std::function<void()> onFinished)
    : thread_([this, &device, &status, &clock, onFinished = std::move(onFinished)] {
          // Stored before finished_ with release order, so a reader that sees Finished() true also
          // sees this outcome.
          outcome_.store(BringBackFromBootLoader(device, clock, status), std::memory_order_release);
          finished_.store(true, std::memory_order_release);
          if (onFinished) onFinished();
      }) {}

BootReturnThread::~BootReturnThread() {
    // Blocks until the run, including onFinished, has ended.
    if (thread_.joinable()) thread_.join();
}

}  // namespace Updatethread

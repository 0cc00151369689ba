// TUpdateThread: one install on the connected controller, on a thread of its own.
//
// The run clears the flag byte of the ThirdRecord, then sets bit 0x02 in byte 21 of
// every configuration record the FlagTable marks; when that changed anything, it
// cycles the controller through its boot loader to write the configuration page.
// Progress goes to a StatusSink, time comes from a qs::Clock, so the worker runs the
// same in the window program, on the command line and headless in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "Clock.h"
#include "Motodevice.h"
#include "StatusSink.h"

namespace Updatethread {

inline constexpr const char* TextInstalling = "Installing Update...";
inline constexpr const char* TextRequestingBoot = "Requesting Boot Device...";
inline constexpr const char* TextFoundBoot = "Found Boot Device";
inline constexpr const char* TextRequestingMain = "Requesting Main Device...";
inline constexpr const char* TextSuccessful = "Update Successful";
inline constexpr const char* TextError = "Error Updating Device";

// While the controller switches personality, the worker sleeps until a Connect runs,
// at most this long at a time; it bounds how far a failed wait may run past its
// deadline.
inline constexpr std::chrono::milliseconds PresenceWaitSlice{100};

class TUpdateThread {
public:
    // `device` may be null (the run then ends at once); it, `status` and `clock`
    // must outlive this object. Unless `createSuspended`, the run starts at once.
    // `onFinished`, when given, is called on the worker thread as the very last act
    // of the run, so a front end can stop waiting for it (e.g. quit a local event
    // loop that keeps serving the status calls meanwhile).
    TUpdateThread(bool createSuspended, Motodevice::TRediDevice* device, qs::StatusSink& status,
                  qs::Clock& clock, std::function<void()> onFinished = {});

    // Waits for a started run to end. The run never stops early, and it needs the
    // status calls served until then: a window front end must not block its main
    // thread here while the run is going (wait for Finished first).
    ~TUpdateThread();
    TUpdateThread(const TUpdateThread&) = delete;
    TUpdateThread& operator=(const TUpdateThread&) = delete;

    // Starts a run created suspended; does nothing otherwise or when called again.
    // Called by the owner, on the thread that owns this object.
    void Start();

    // True once the run has ended (thread-safe).
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // False when the run ended at once because no MainDevice was connected.
    // Meaningful once Finished().
    bool Ran() const { return ran_.load(std::memory_order_acquire); }
    // The run's result: 0 for success, otherwise the failing step's code. The user
    // sees only "Update Successful" or "Error Updating Device". Meaningful once
    // Finished() and Ran().
    int Result() const { return result_.load(std::memory_order_acquire); }

    // Sets bit 0x02 in byte 21 of each ConfigRecord of `sectionB` that `flagTable`
    // marks with exactly 1; true when any byte changed. Looks at no more than the
    // four records the section holds, whatever count the table claims.
    static bool MarkConfigRecords(std::span<const uint8_t, Motodevice::FlagTableSize> flagTable,
                                  std::span<uint8_t, Motodevice::ConfigSectionBSize> sectionB);

private:
    void Body();
    void Execute();
    int PatchThirdRecord();
    int PatchConfigImage();
    bool WaitForBootDevice();
    bool WaitForMainDevice();
    bool WaitForPresence(const char* text, int (Motodevice::TRediDevice::*request)(),
                         std::atomic<bool> Motodevice::TRediDevice::*present);
    void SetStatus(const char* text);

    Motodevice::TRediDevice* Device;
    qs::StatusSink& status_;
    qs::Clock& clock_;
    std::function<void()> onFinished_;
    // Written and read only on the worker thread; the status calls get it while the
    // worker waits for them.
    std::string StatusText;

    std::atomic<bool> finished_{false};
    std::atomic<bool> ran_{false};
    std::atomic<int> result_{0};
    std::thread thread_;  // last: the run may start in the constructor
};

}  // namespace Updatethread

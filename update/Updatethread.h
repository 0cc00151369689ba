// TUpdateThread: one install on the connected controller, on a thread of its own.
//
// The run reads what it corrects first: the ThirdRecord, the FlagTable and the
// ConfigImage. When anything needs changing, it backs up what it will overwrite (the
// record and the whole page at the ConfigBase) before its first write, clears the
// ThirdRecord's flag byte, and, when a marked configuration record lacks bit 0x02 in
// byte 21, cycles the controller through its boot loader to write the configuration
// page. Once the controller is back it reads both again and reports success only
// when the correction is in place.
//
// Progress goes to a StatusSink, time comes from a qs::Clock and backups go to a
// qs::BackupStore, so the worker runs the same in the window program, on the command
// line and headless in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "Backup.h"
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

// The boot loader is given these pauses before a page is written to it.
inline constexpr std::chrono::milliseconds FoundBootPause{1000};
inline constexpr std::chrono::milliseconds InstallingPause{2000};
// The value PrepareWrite carries before a page write.
inline constexpr uint32_t PrepareWriteValue = 8;

// Result codes of the worker's own checks (the device link's codes are -1 to -4).
inline constexpr int PageOutsideMemory = -10;  // the page at the ConfigBase would run past 0xFFFF
inline constexpr int BackupFailed = -11;       // the backup could not be taken or kept: nothing written
inline constexpr int NotInPlace = -12;         // read back after a write, the controller does not hold it
// Two reads of the same bytes disagreed: a reply came twice, late or for another
// request. Before the first write nothing is written; after it, nothing more.
inline constexpr int LinkUnreliable = -15;
inline constexpr int RecordOutsideArea = -17;  // the ThirdRecord would run past 0x73FF

// Reads that decide what is written or kept are repeated until two passes in a row
// agree, and a read-back must show every byte written in two passes; at most this
// many passes are made. Each pass starts with GetDeviceInfo, whose wait lets a
// left-over reply of the pass before go by unclaimed instead of shifting the next
// pass's replies by one. A stale reply spoils one pass, never two.
inline constexpr int MaxReadPasses = 4;

// Sends `request` and waits up to 30 s for `present` to become true, sleeping until a
// Connect has run rather than polling. The controller leaves and comes back as its
// other personality; the front end reconnects and sets the flag.
bool WaitForPersonality(Motodevice::TRediDevice& device, qs::Clock& clock,
                        int (Motodevice::TRediDevice::*request)(),
                        std::atomic<bool> Motodevice::TRediDevice::*present);

class TUpdateThread {
public:
    // `device` may be null (the run then ends at once); it, `status`, `clock` and
    // `backups` must outlive this object. Unless `createSuspended`, the run starts at
    // once.
    // `onFinished`, when given, is called on the worker thread as the very last act
    // of the run, so a front end can stop waiting for it (e.g. quit a local event
    // loop that keeps serving the status calls meanwhile).
    TUpdateThread(bool createSuspended, Motodevice::TRediDevice* device, qs::StatusSink& status,
                  qs::Clock& clock, qs::BackupStore& backups, std::function<void()> onFinished = {});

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
    // For a failed run: what the worker's own checks found, in a few words (the page
    // bound, the backup, the check after the writes); empty for a failed command.
    // Meaningful once Finished().
    const std::string& Detail() const { return detail_; }
    // Where this run's backup was kept; empty when none was taken. Meaningful once
    // Finished().
    const std::string& BackupLocation() const { return backupLocation_; }

    // Sets bit 0x02 in byte 21 of each ConfigRecord of `sectionB` that `flagTable`
    // marks with exactly 1; true when any byte changed. Looks at no more than the
    // four records the section holds, whatever count the table claims.
    static bool MarkConfigRecords(std::span<const uint8_t, Motodevice::FlagTableSize> flagTable,
                                  std::span<uint8_t, Motodevice::ConfigSectionBSize> sectionB);

private:
    // What the run read and what it will write.
    struct Plan {
        uint8_t thirdRecord[Motodevice::RecordSize];
        uint32_t thirdRecordAddress = 0;
        bool recordDue = false;
        uint8_t flagTable[Motodevice::FlagTableSize];
        uint32_t configBase = 0;
        uint8_t original[Motodevice::ConfigImageSize];  // as read
        uint8_t image[Motodevice::ConfigImageSize];     // corrected when configDue
        bool configDue = false;
        uint8_t page[Motodevice::PageSize];             // the page as sent, once written
        bool recordWritten = false;
        bool pageWritten = false;
    };

    void Body();
    void Execute();
    int Install();
    int ReadPlan(Plan& plan);
    int ReadPlanAgreed(Plan& plan);
    int TakeBackup(const Plan& plan);
    int ReadBackupPass(const Plan& plan, qs::Backup& backup);
    bool PageAgreesWithImage(const Plan& plan, const qs::Backup& backup);
    int PatchThirdRecord(Plan& plan);
    int PatchConfigImage(Plan& plan);
    int ReadBack(const Plan& plan, bool record, bool page);
    bool WaitForBootDevice();
    bool WaitForMainDevice();
    void SetStatus(const char* text);

    Motodevice::TRediDevice* Device;
    qs::StatusSink& status_;
    qs::Clock& clock_;
    qs::BackupStore& backups_;
    std::function<void()> onFinished_;
    // Written and read only on the worker thread; the status calls get it while the
    // worker waits for them.
    std::string StatusText;
    // Written on the worker thread before finished_ is set, read after.
    std::string detail_;
    std::string backupLocation_;

    std::atomic<bool> finished_{false};
    std::atomic<bool> ran_{false};
    std::atomic<int> result_{0};
    std::thread thread_;  // last: the run may start in the constructor
};

}  // namespace Updatethread

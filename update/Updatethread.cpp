#include "Updatethread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "BackupFile.h"
#include "ByteCompare.h"
#include "SleepBlock.h"
#include "Timeout.h"

#ifndef QS_PROJECT_VERSION
#define QS_PROJECT_VERSION "unknown"
#endif

namespace Updatethread {

namespace {

using namespace std::chrono_literals;
using Motodevice::TRediDevice;

constexpr auto FinalTextPause = 2000ms;
constexpr int32_t ReturnTimeout = 30000;  // ms for the controller to come back as the other personality


constexpr size_t ThirdRecordFlagAt = 5;
constexpr size_t FlagTableCountAt = 4;
constexpr size_t FlagTableFlagsAt = 11;
constexpr uint8_t FlagMarks = 1;
constexpr size_t ConfigRecordSize = 25;
constexpr size_t ConfigRecordsAt = 4;  // behind the section's size field
constexpr size_t ConfigRecordCount = 4;
constexpr size_t ConfigRecordBitsAt = 21;
constexpr uint8_t ConfigRecordBit = 0x02;
constexpr size_t SectionBInImage =
    Motodevice::ConfigHeaderSize + Motodevice::ConfigSectionASize;

// The last ConfigBase whose page still ends inside the configuration memory.

static_assert(ConfigRecordsAt + ConfigRecordCount * ConfigRecordSize == Motodevice::ConfigSectionBSize);
static_assert(FlagTableFlagsAt + ConfigRecordCount <= Motodevice::FlagTableSize);

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

bool WaitForPersonality(TRediDevice& device, qs::Clock& clock, int (TRediDevice::*request)(),
                        std::atomic<bool> TRediDevice::*present) {
    (device.*request)();  // the controller may leave before it answers
    const Motodevice::TTimeout timeout(clock, ReturnTimeout);
    bool found = false;
    while (!timeout.Expired() && !found) {
        const uint64_t seen = device.ConnectGeneration();
        if ((device.*present).load(std::memory_order_acquire)) {
            found = true;
        } else {
            device.WaitForConnect(seen, PresenceWaitSlice);
        }
    }
    return found;
}

TUpdateThread::TUpdateThread(bool createSuspended, TRediDevice* device, qs::StatusSink& status,
                             qs::Clock& clock, qs::BackupStore& backups, std::function<void()> onFinished)
    : Device(device), status_(status), clock_(clock), backups_(backups), onFinished_(std::move(onFinished)) {
    if (!createSuspended) Start();
}

TUpdateThread::~TUpdateThread() {
    if (!thread_.joinable()) return;
    // Freed from its own finished callback: the run is over, nothing to wait for.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void TUpdateThread::Start() {
    if (thread_.joinable() || Finished()) return;
    thread_ = std::thread([this] { Body(); });
}

void TUpdateThread::Body() {
    const qs::SleepBlock awake;  // the computer stays awake for the run
    try {
        Execute();
    } catch (...) {
        // A front end whose status call throws must still learn that the run ended,
        // or it would wait for it for ever.
        result_.store(-1, std::memory_order_release);
    }
    finished_.store(true, std::memory_order_release);
    if (onFinished_) onFinished_();
}

void TUpdateThread::Execute() {
    if (Device == nullptr || !Device->MainPresent.load(std::memory_order_acquire)) return;
    ran_.store(true, std::memory_order_release);

    StatusText = TextInstalling;
    status_.ShowStatusWindow(StatusText);

    const int r = Install();
    result_.store(r, std::memory_order_release);

    SetStatus(r == 0 ? TextSuccessful : TextError);
    clock_.Sleep(FinalTextPause);
    status_.CloseStatusWindow();
}

void TUpdateThread::SetStatus(const char* text) {
    StatusText = text;
    status_.UpdateStatusWindow(StatusText);
}

// Everything is read before anything is written, so that the backup holds what the
// writes replace and a failed read never leaves half a correction behind.
int TUpdateThread::Install() {
    Plan plan;
    int r = ReadPlanAgreed(plan);
    if (r != 0) return r;
    if (!plan.recordDue && !plan.configDue) return 0;

    if ((r = TakeBackup(plan)) != 0) return r;
    if ((r = PatchThirdRecord(plan)) != 0) return r;
    if ((r = PatchConfigImage(plan)) != 0) return r;
    // Once back from the boot loader, everything written is read again as a whole (a
    // record written without a page was read back right after its write).
    if (!plan.pageWritten) return 0;
    return ReadBack(plan, plan.recordWritten, true);
}

int TUpdateThread::ReadPlan(Plan& plan) {
    if (Device->ReadThirdRecord(plan.thirdRecord, plan.thirdRecordAddress) != 0) return -1;
    plan.recordDue = plan.thirdRecord[ThirdRecordFlagAt] != 0;

    int r = Device->ReadFlagTable(plan.flagTable);
    if (r != 0) return r;
    r = Device->ReadConfigImage(plan.configBase, plan.original);
    if (r != 0) return r;
    std::memcpy(plan.image, plan.original, sizeof plan.image);
    plan.configDue = MarkConfigRecords(
        std::span<const uint8_t, Motodevice::FlagTableSize>(plan.flagTable),
        std::span<uint8_t, Motodevice::ConfigSectionBSize>(plan.image + SectionBInImage,
                                                           Motodevice::ConfigSectionBSize));
    return 0;
}

// The whole walk until two passes in a row agree: what a stale reply put into one
// pass shows as a difference from the next.
int TUpdateThread::ReadPlanAgreed(Plan& plan) {
    const char* differs = nullptr;
    auto same = [&differs](const Plan& a, const Plan& b) {
        differs = nullptr;
        if (a.thirdRecordAddress != b.thirdRecordAddress ||
            std::memcmp(a.thirdRecord, b.thirdRecord, sizeof a.thirdRecord) != 0) {
            differs = "the ThirdRecord";
        } else if (std::memcmp(a.flagTable, b.flagTable, sizeof a.flagTable) != 0) {
            differs = "the FlagTable";
        } else if (a.configBase != b.configBase || std::memcmp(a.original, b.original, sizeof a.original) != 0) {
            differs = "the configuration";
        }
        return differs == nullptr;
    };
    int r = 0;
    const Repeated read =
        ReadUntilTwoAgree(MaxReadPasses, plan, r, [this](Plan& pass) { return ReadPlan(pass); }, same);
    if (read != Repeated::KeptDisagreeing) return r;
    detail_ = std::string("reads of ") + differs +
              " kept disagreeing (replies came twice, late or for other requests); nothing was written to the "
              "controller";
    return LinkUnreliable;
}

// Before the first write: the bounds, then the backup. A ThirdRecord that would run
// past the record area, or a ConfigBase whose page would run past the configuration
// memory, ends the run here, before any write, so such a controller is left exactly
// as it was (the chain checks only where a link starts).
int TUpdateThread::TakeBackup(const Plan& plan) {
    if (!Motodevice::RecordInArea(plan.thirdRecordAddress)) {
        detail_ = "the ThirdRecord at " + Hex(plan.thirdRecordAddress, 4) + " would run past the record area (" +
                  Hex(Motodevice::RecordAreaLow, 4) + "-" + Hex(Motodevice::RecordAreaHigh, 4) +
                  "); nothing was written";
        return RecordOutsideArea;
    }
    if (plan.configBase > Motodevice::LastPageBase) {
        detail_ = "the configuration page at " + Hex(plan.configBase, 4) + " would run past the end of memory (" +
                  Hex(Motodevice::ConfigMemoryHigh, 4) + "); nothing was written";
        return PageOutsideMemory;
    }
    qs::Backup backup;
    int r = 0;
    const Repeated read = ReadUntilTwoAgree(
        MaxReadPasses, backup, r, [&](qs::Backup& pass) { return ReadBackupPass(plan, pass); },
        [](const qs::Backup& a, const qs::Backup& b) { return a.deviceInfo == b.deviceInfo && a.page == b.page; });
    if (read == Repeated::Failed) return r;
    if (read == Repeated::KeptDisagreeing) {
        detail_ = "reads of the page at " + Hex(plan.configBase, 4) +
                  " kept disagreeing (replies came twice, late or for other requests); nothing was written to "
                  "the controller";
        return LinkUnreliable;
    }
    if (!PageAgreesWithImage(plan, backup)) return BackupFailed;
    std::memcpy(backup.thirdRecord.data(), plan.thirdRecord, backup.thirdRecord.size());
    backup.thirdRecordAddress = plan.thirdRecordAddress;
    std::memcpy(backup.flagTable.data(), plan.flagTable, backup.flagTable.size());
    backup.configBase = plan.configBase;
    backup.takenAt = qs::UtcTimestamp(std::chrono::system_clock::now());
    backup.program = QS_PROJECT_VERSION;

    const qs::StoreResult stored = backups_.Store(backup);
    if (!stored.ok) {
        detail_ = "the backup could not be written (" + stored.error + "); nothing was written to the controller";
        return BackupFailed;
    }
    backupLocation_ = stored.where;
    return 0;
}

int TUpdateThread::ReadBackupPass(const Plan& plan, qs::Backup& backup) {
    int r = Device->GetDeviceInfo(backup.deviceInfo.data());
    if (r != 0) return r;
    return Device->ReadMemory(plan.configBase, backup.page.data(), Motodevice::PageSize);
}

// The page was read in sixteen chunks of the same size, so a reply that answered the
// wrong chunk would not show by its length. What the page holds of the configuration
// was read once already: both reads must agree before the page is kept as the backup.
bool TUpdateThread::PageAgreesWithImage(const Plan& plan, const qs::Backup& backup) {
    auto agrees = [&](uint32_t address, const uint8_t* bytes, uint32_t size) {
        if (address < plan.configBase || address - plan.configBase > Motodevice::PageSize - size) return true;
        return std::memcmp(backup.page.data() + (address - plan.configBase), bytes, size) == 0;
    };
    bool same = agrees(plan.configBase, plan.original, Motodevice::ConfigHeaderSize);
    // Each section lies where the header says; those inside the page are compared.
    uint32_t at = Motodevice::ConfigHeaderSize;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t size = i == 0 ? Motodevice::ConfigSectionASize
                              : i == 1 ? Motodevice::ConfigSectionBSize
                                       : Motodevice::ConfigSectionCSize;
        const uint8_t* link = plan.original + 4 + 4 * i;
        const uint32_t address = uint32_t(link[0]) | uint32_t(link[1]) << 8 | uint32_t(link[2]) << 16 |
                                 uint32_t(link[3]) << 24;
        same = same && agrees(address, plan.original + at, size);
        at += size;
    }
    if (!same) {
        detail_ = "the page read for the backup does not agree with the configuration read before it; "
                  "nothing was written to the controller";
    }
    return same;
}

// Written where both walks found the ThirdRecord: a third walk could itself be misled
// and send the record elsewhere.
int TUpdateThread::PatchThirdRecord(Plan& plan) {
    if (!plan.recordDue) return 0;
    uint8_t record[Motodevice::RecordSize];
    std::memcpy(record, plan.thirdRecord, sizeof record);
    record[ThirdRecordFlagAt] = 0;
    const int r = Device->WriteRecordMemory(plan.thirdRecordAddress, record, Motodevice::RecordSize);
    if (r != 0) return r;
    std::memcpy(plan.thirdRecord, record, sizeof record);
    plan.recordWritten = true;
    // Nothing more is written unless the record reads back as sent.
    return ReadBack(plan, true, false);
}

int TUpdateThread::PatchConfigImage(Plan& plan) {
    if (!plan.configDue) return 0;
    if (!WaitForBootDevice()) return -1;

    SetStatus(TextFoundBoot);
    clock_.Sleep(FoundBootPause);
    SetStatus(TextInstalling);
    clock_.Sleep(InstallingPause);

    int r = Device->PrepareWrite(PrepareWriteValue);
    if (r == 0) {
        r = Device->WriteConfigImage(plan.configBase, plan.image);
        // The page as it went out: the image with its header rewritten, then zeros.
        std::memset(plan.page, 0, sizeof plan.page);
        std::memcpy(plan.page, plan.image, sizeof plan.image);
        plan.pageWritten = r == 0;
    }
    // Bring the controller back to normal operation whatever happened to the write.
    if (!WaitForMainDevice()) r = -2;
    return r;
}

// Acknowledgements alone do not prove the controller kept what it was sent: every
// byte written is read back. Two passes must show it; a pass that does not may have
// met a stale reply, so a few more are made before the run gives up.
int TUpdateThread::ReadBack(const Plan& plan, bool record, bool page) {
    std::unique_ptr<uint8_t[]> readPage = std::make_unique<uint8_t[]>(Motodevice::PageSize);
    auto pass = [&](std::string& found) {
        uint8_t info[Motodevice::DeviceInfoSize];
        uint8_t readRecord[Motodevice::RecordSize];
        if (Device->GetDeviceInfo(info) != 0) {
            detail_ = "the controller could not be read back to check the update";
            return NotInPlace;
        }
        if (record) {
            if (Device->ReadRecordMemory(plan.thirdRecordAddress, readRecord, Motodevice::RecordSize) != 0) {
                detail_ = "the ThirdRecord could not be read back to check the update";
                return NotInPlace;
            }
            found = ReadBackMismatch("the ThirdRecord", plan.thirdRecordAddress, plan.thirdRecord, readRecord,
                                     Motodevice::RecordSize);
        }
        if (page) {
            if (Device->ReadMemory(plan.configBase, readPage.get(), Motodevice::PageSize) != 0) {
                detail_ = "the configuration page could not be read back to check the update";
                return NotInPlace;
            }
            if (found.empty()) {
                found = ReadBackMismatch("the configuration page", plan.configBase, plan.page, readPage.get(),
                                         Motodevice::PageSize);
            }
        }
        return 0;
    };
    int r = 0;
    std::string mismatch;
    switch (TwoPassesShowAll(MaxReadPasses, r, mismatch, pass)) {
        case Repeated::Agreed:
            return 0;
        case Repeated::Failed:
            return r;
        case Repeated::KeptDisagreeing:
            break;
    }
    detail_ = mismatch;
    return NotInPlace;
}

bool TUpdateThread::MarkConfigRecords(std::span<const uint8_t, Motodevice::FlagTableSize> flagTable,
                                      std::span<uint8_t, Motodevice::ConfigSectionBSize> sectionB) {
    // The section holds four records and the table four flags for them; a larger
    // count would reach past both blocks.
    const size_t count = std::min<size_t>(flagTable[FlagTableCountAt], ConfigRecordCount);
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        if (flagTable[FlagTableFlagsAt + i] != FlagMarks) continue;
        uint8_t& bits = sectionB[ConfigRecordsAt + ConfigRecordSize * i + ConfigRecordBitsAt];
        if ((bits & ConfigRecordBit) == 0) {
            bits |= ConfigRecordBit;
            changed = true;
        }
    }
    return changed;
}

bool TUpdateThread::WaitForBootDevice() {
    SetStatus(TextRequestingBoot);
    return WaitForPersonality(*Device, clock_, &TRediDevice::RequestBootDevice, &TRediDevice::BootPresent);
}

bool TUpdateThread::WaitForMainDevice() {
    SetStatus(TextRequestingMain);
    return WaitForPersonality(*Device, clock_, &TRediDevice::RequestMainDevice, &TRediDevice::MainPresent);
}

}  // namespace Updatethread

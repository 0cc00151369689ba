#include "Restore.h"

#include <cstdio>
#include <cstring>

#include "BackupFile.h"
#include "ByteCompare.h"
#include "Updatethread.h"

#ifndef QS_PROJECT_VERSION
#define QS_PROJECT_VERSION "unknown"
#endif

namespace Updatethread {

namespace {

using Motodevice::TRediDevice;

constexpr size_t DirectoryConfigBaseAt = 16;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// "read back, the page at 0x8000 differs from the backup at 0x80C8 (0x37 instead of 0xC8)".
template <size_t N>
std::string Mismatch(const char* what, uint32_t address, const std::array<uint8_t, N>& read,
                     const std::array<uint8_t, N>& expected) {
    return ReadBackMismatch(std::string(what) + " at " + HexAddress(address), address, expected.data(), read.data(),
                            N, "the backup");
}

}  // namespace

TRestore::TRestore(TRediDevice& device, qs::StatusSink& status, qs::Clock& clock, qs::BackupStore& backups)
    : device_(device), status_(status), clock_(clock), backups_(backups) {}

void TRestore::SetStatus(const char* text) { status_.UpdateStatusWindow(text); }

int TRestore::Look(const qs::Backup& backup) {
    looked_ = false;
    const int r = ReadPresent(backup);
    looked_ = r == 0;
    return r;
}

// One read of what the controller holds: its DeviceInfo, the chain to its
// ThirdRecord (which must be where the file says), its ConfigBase (likewise), and
// the bytes a restore would overwrite.
int TRestore::ReadPass(const qs::Backup& backup, qs::Backup& present) {
    int r = device_.GetDeviceInfo(present.deviceInfo.data());
    if (r != 0) {
        detail_ = "the controller's DeviceInfo could not be read";
        return r;
    }
    uint32_t address = 0;
    r = device_.ReadThirdRecord(present.thirdRecord.data(), address);
    if (r != 0) {
        detail_ = "the chain to the controller's ThirdRecord could not be read";
        return r;
    }
    if (address != backup.thirdRecordAddress) {
        detail_ = "the controller's ThirdRecord is at " + HexAddress(address) + ", the backup's at " +
                  HexAddress(backup.thirdRecordAddress) +
                  ": the backup was not taken from this layout, or its file was edited";
        return OtherLayout;
    }
    uint8_t directory[Motodevice::MemoryDirectorySize];
    r = device_.ReadMemoryDirectory(directory);
    if (r != 0) {
        detail_ = "the controller's MemoryDirectory could not be read";
        return r;
    }
    const uint32_t base = Le32(directory + DirectoryConfigBaseAt);
    if (base != backup.configBase) {
        detail_ = "the controller's ConfigBase is " + HexAddress(base) + ", the backup's " +
                  HexAddress(backup.configBase) + ": the backup was not taken from this layout, or its file was edited";
        return OtherLayout;
    }
    r = device_.ReadMemory(backup.configBase, present.page.data(), Motodevice::PageSize);
    if (r != 0) {
        detail_ = "the page at " + HexAddress(backup.configBase) + " could not be read";
        return r;
    }
    // Kept with the backup of the present state, to say what the configuration marked.
    r = device_.ReadFlagTable(present.flagTable.data());
    if (r != 0) {
        detail_ = "the FlagTable could not be read";
        return r;
    }
    present.thirdRecordAddress = address;
    present.configBase = base;
    return 0;
}

// Passes until two in a row agree: a reply that came twice or late shows as a
// difference instead of slipping into what is compared, written or kept.
int TRestore::ReadPresent(const qs::Backup& backup) {
    // The whole record inside the record area: a file that says otherwise is refused
    // even before the controller is asked (the file reader refuses it too).
    if (!Motodevice::RecordInArea(backup.thirdRecordAddress)) {
        detail_ = "the backup's record at " + HexAddress(backup.thirdRecordAddress) + " does not lie within " +
                  HexAddress(Motodevice::RecordAreaLow) + "-" + HexAddress(Motodevice::RecordAreaHigh);
        return OtherLayout;
    }
    qs::Backup present;
    int r = 0;
    const Repeated read = ReadUntilTwoAgree(
        MaxReadPasses, present, r, [&](qs::Backup& pass) { return ReadPass(backup, pass); },
        [](const qs::Backup& a, const qs::Backup& b) {
            return a.deviceInfo == b.deviceInfo && a.thirdRecord == b.thirdRecord && a.page == b.page &&
                   a.flagTable == b.flagTable;
        });
    if (read == Repeated::Failed) return r;
    if (read == Repeated::KeptDisagreeing) {
        detail_ = "reads of the controller kept disagreeing (replies came twice, late or for other requests)";
        return LinkUnreliable;
    }
    current_ = present;
    sameController_ = current_.deviceInfo == backup.deviceInfo;
    recordDiffers_ = current_.thirdRecord != backup.thirdRecord;
    pageDiffers_ = current_.page != backup.page;
    return 0;
}

int TRestore::Apply(const qs::Backup& backup, bool anyController) {
    wrote_ = false;
    if (!looked_) {
        detail_ = "the controller was not read first";
        return -1;
    }
    // The controller may have been changed or swapped while the question waited:
    // what is written, and what is kept of it, come from a read made now.
    if (const int r = ReadPresent(backup); r != 0) {
        detail_ += "; nothing was written";
        return r;
    }
    if (!sameController_ && !anyController) {
        detail_ = "the connected controller is not the one the backup was taken from (its DeviceInfo differs); "
                  "nothing was written";
        return OtherController;
    }
    if (!recordDiffers_ && !pageDiffers_) return 0;

    // A restore overwrites too: what it replaces is kept like an update's.
    current_.takenAt = qs::UtcTimestamp(std::chrono::system_clock::now());
    current_.program = QS_PROJECT_VERSION;
    const qs::StoreResult stored = backups_.Store(current_);
    if (!stored.ok) {
        detail_ = "the backup of the present state could not be written (" + stored.error +
                  "); nothing was written to the controller";
        return BackupFailed;
    }
    backupLocation_ = stored.where;
    wrote_ = true;
    if (recordDiffers_) {
        const int r =
            device_.WriteRecordMemory(backup.thirdRecordAddress, backup.thirdRecord.data(), Motodevice::RecordSize);
        if (r != 0) {
            detail_ = "the record could not be written";
            return r;
        }
    }
    if (pageDiffers_) {
        if (const int r = WritePage(backup); r != 0) return r;
    }
    return ReadBack(backup);
}

int TRestore::WritePage(const qs::Backup& backup) {
    SetStatus(TextRequestingBoot);
    if (!WaitForPersonality(device_, clock_, &TRediDevice::RequestBootDevice, &TRediDevice::BootPresent)) {
        detail_ = "the controller did not come back as its boot loader";
        return -1;
    }
    SetStatus(TextFoundBoot);
    clock_.Sleep(FoundBootPause);
    clock_.Sleep(InstallingPause);
    int r = device_.PrepareWrite(PrepareWriteValue);
    if (r == 0) r = device_.WritePage(backup.configBase, backup.page.data());
    if (r != 0) detail_ = "the boot loader did not take the page";
    // Back to normal operation whatever happened to the write.
    SetStatus(TextRequestingMain);
    if (!WaitForPersonality(device_, clock_, &TRediDevice::RequestMainDevice, &TRediDevice::MainPresent)) {
        detail_ = "the controller did not come back from its boot loader";
        r = -2;
    }
    return r;
}

// Both blocks, until two passes have shown every byte of the backup (a pass that
// did not may have met a stale reply; a few more are made before giving up).
int TRestore::ReadBack(const qs::Backup& backup) {
    int r = 0;
    std::string mismatch;
    const Repeated shown = TwoPassesShowAll(MaxReadPasses, r, mismatch, [&](std::string& found) {
        qs::Backup now;
        if (device_.GetDeviceInfo(now.deviceInfo.data()) != 0 ||
            device_.ReadRecordMemory(backup.thirdRecordAddress, now.thirdRecord.data(), Motodevice::RecordSize) != 0 ||
            device_.ReadMemory(backup.configBase, now.page.data(), Motodevice::PageSize) != 0) {
            detail_ = "the record and page could not be read back";
            return NotRestored;
        }
        found = Mismatch("the record", backup.thirdRecordAddress, now.thirdRecord, backup.thirdRecord);
        if (found.empty()) found = Mismatch("the page", backup.configBase, now.page, backup.page);
        return 0;
    });
    if (shown == Repeated::Failed) return r;
    if (shown == Repeated::KeptDisagreeing) {
        detail_ = mismatch;
        return NotRestored;
    }
    return 0;
}

}  // namespace Updatethread

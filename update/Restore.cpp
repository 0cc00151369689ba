#include "Restore.h"

#include <cstdio>
#include <cstring>

#include "BackupFile.h"
#include "Updatethread.h"

#ifndef QS_PROJECT_VERSION
#define QS_PROJECT_VERSION "unknown"
#endif

namespace Updatethread {

namespace {

using Motodevice::TRediDevice;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The first byte at which `a` and `b` differ, or -1.
template <size_t N>
long FirstDifference(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b) {
    for (size_t i = 0; i < N; ++i)
        if (a[i] != b[i]) return long(i);
    return -1;
}

}  // namespace

TRestore::TRestore(TRediDevice& device, qs::StatusSink& status, qs::Clock& clock, qs::BackupStore& backups)
    : device_(device), status_(status), clock_(clock), backups_(backups) {}

void TRestore::SetStatus(const char* text) { status_.UpdateStatusWindow(text); }

int TRestore::Look(const qs::Backup& backup) {
    looked_ = false;
    current_ = qs::Backup{};
    int r = device_.GetDeviceInfo(current_.deviceInfo.data());
    if (r != 0) {
        detail_ = "the controller's DeviceInfo could not be read";
        return r;
    }
    r = device_.ReadRecordMemory(backup.thirdRecordAddress, current_.thirdRecord.data(), Motodevice::RecordSize);
    if (r != 0) {
        detail_ = "the record at " + Hex(backup.thirdRecordAddress) + " could not be read";
        return r;
    }
    r = device_.ReadMemory(backup.configBase, current_.page.data(), Motodevice::PageSize);
    if (r != 0) {
        detail_ = "the page at " + Hex(backup.configBase) + " could not be read";
        return r;
    }
    // Kept with the backup of the present state, to say what the configuration marked.
    r = device_.ReadFlagTable(current_.flagTable.data());
    if (r != 0) {
        detail_ = "the FlagTable could not be read";
        return r;
    }
    current_.thirdRecordAddress = backup.thirdRecordAddress;
    current_.configBase = backup.configBase;
    sameController_ = current_.deviceInfo == backup.deviceInfo;
    recordDiffers_ = current_.thirdRecord != backup.thirdRecord;
    pageDiffers_ = current_.page != backup.page;
    looked_ = true;
    return 0;
}

int TRestore::Apply(const qs::Backup& backup, bool anyController) {
    if (!looked_) {
        detail_ = "the controller was not read first";
        return -1;
    }
    if (!sameController_ && !anyController) {
        detail_ = "the connected controller is not the one the backup was taken from (its DeviceInfo differs)";
        return OtherController;
    }
    if (recordDiffers_ || pageDiffers_) {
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
    }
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

int TRestore::ReadBack(const qs::Backup& backup) {
    qs::Backup now;
    if (device_.ReadRecordMemory(backup.thirdRecordAddress, now.thirdRecord.data(), Motodevice::RecordSize) != 0 ||
        device_.ReadMemory(backup.configBase, now.page.data(), Motodevice::PageSize) != 0) {
        detail_ = "the record and page could not be read back";
        return NotRestored;
    }
    if (const long at = FirstDifference(now.thirdRecord, backup.thirdRecord); at >= 0) {
        detail_ = "read back, the record at " + Hex(backup.thirdRecordAddress) + " differs from the backup at byte " +
                  std::to_string(at);
        return NotRestored;
    }
    if (const long at = FirstDifference(now.page, backup.page); at >= 0) {
        detail_ = "read back, the page at " + Hex(backup.configBase) + " differs from the backup at byte " +
                  std::to_string(at);
        return NotRestored;
    }
    return 0;
}

}  // namespace Updatethread

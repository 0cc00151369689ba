// Putting a backup back on a controller: the record and the page the backup holds,
// each written only when the controller's copy differs, then both read back and
// compared byte for byte.
//
// Runs on the calling thread (the command line's), which must not be the thread
// that serves the device notices: the page goes through the boot-loader cycle,
// and the wait for the controller's return needs those notices.
#pragma once

#include <string>

#include "Backup.h"
#include "Clock.h"
#include "Motodevice.h"
#include "StatusSink.h"

namespace Updatethread {

// Result codes of a restore besides the device link's.
inline constexpr int OtherController = -13;  // DeviceInfo differs and no override was given
inline constexpr int NotRestored = -14;      // read back, the controller does not hold the backup

class TRestore {
public:
    // All must outlive this object. `backups` keeps what the restore overwrites.
    TRestore(Motodevice::TRediDevice& device, qs::StatusSink& status, qs::Clock& clock, qs::BackupStore& backups);

    // Reads what the controller holds where the backup would go. 0, or the failed
    // read's code (Detail says which).
    int Look(const qs::Backup& backup);
    // Meaningful after a successful Look.
    bool SameController() const { return sameController_; }
    bool RecordDiffers() const { return recordDiffers_; }
    bool PageDiffers() const { return pageDiffers_; }

    // After Look: keeps a backup of what is overwritten, writes what differs, and
    // reads both back. Refuses another controller unless `anyController`. 0 on
    // success, else a code with Detail saying what failed.
    int Apply(const qs::Backup& backup, bool anyController);

    const std::string& Detail() const { return detail_; }
    const std::string& BackupLocation() const { return backupLocation_; }

private:
    int WritePage(const qs::Backup& backup);
    int ReadBack(const qs::Backup& backup);
    void SetStatus(const char* text);

    Motodevice::TRediDevice& device_;
    qs::StatusSink& status_;
    qs::Clock& clock_;
    qs::BackupStore& backups_;
    bool looked_ = false;
    bool sameController_ = false;
    bool recordDiffers_ = false;
    bool pageDiffers_ = false;
    qs::Backup current_;  // what the controller holds now, at the backup's addresses
    std::string detail_;
    std::string backupLocation_;
};

}  // namespace Updatethread

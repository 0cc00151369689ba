// Putting a backup back on a controller: the record and the page the backup holds,
// each written only when the controller's copy differs, then both read back and
// compared byte for byte.
//
// The file's SHA-256 detects damage, not edits: what stops an edited file is the
// check against the controller's own chain. Right before it writes, the restore
// reads the controller again (twice, and both reads must agree): its DeviceInfo,
// the chain to the ThirdRecord, the ConfigBase, and the bytes about to be
// overwritten. It refuses, writing nothing, when the ThirdRecord's address or the
// ConfigBase is not the file's, and keeps what it overwrites from that fresh read.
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
inline constexpr int OtherLayout = -16;      // the controller's ThirdRecord or ConfigBase is not the file's

class TRestore {
public:
    // All must outlive this object. `backups` keeps what the restore overwrites.
    TRestore(Motodevice::TRediDevice& device, qs::StatusSink& status, qs::Clock& clock, qs::BackupStore& backups);

    // Reads what the controller holds where the backup would go. 0, or the failed
    // read's or check's code (Detail says which): OtherLayout when the chain's
    // ThirdRecord address or the ConfigBase differs from the file's.
    int Look(const qs::Backup& backup);
    // Meaningful after a successful Look.
    bool SameController() const { return sameController_; }
    bool RecordDiffers() const { return recordDiffers_; }
    bool PageDiffers() const { return pageDiffers_; }

    // After Look, right before writing: reads the controller again, refuses another
    // controller unless `anyController` and, always, another layout; keeps a backup of
    // what that fresh read found, writes what differs, and reads both back. 0 on
    // success (Wrote() says whether anything needed writing), else a code with Detail
    // saying what failed.
    int Apply(const qs::Backup& backup, bool anyController);
    bool Wrote() const { return wrote_; }

    const std::string& Detail() const { return detail_; }
    const std::string& BackupLocation() const { return backupLocation_; }

private:
    int ReadPresent(const qs::Backup& backup);
    int ReadPass(const qs::Backup& backup, qs::Backup& present);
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
    bool wrote_ = false;
    qs::Backup current_;  // what the controller holds now, at the backup's addresses
    std::string detail_;
    std::string backupLocation_;
};

}  // namespace Updatethread

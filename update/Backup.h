// What an install keeps of the controller before its first write, and where it
// keeps it.
//
// The worker takes one Backup per run that changes anything, before the first
// write, and hands it to a BackupStore: the files in the backups folder for the
// programs, an in-memory store for tests. If the store cannot keep it, nothing is
// written to the controller.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Motodevice.h"

namespace qs {

struct Backup {
    std::array<uint8_t, Motodevice::DeviceInfoSize> deviceInfo{};
    uint32_t thirdRecordAddress = 0;
    std::array<uint8_t, Motodevice::RecordSize> thirdRecord{};
    std::array<uint8_t, Motodevice::FlagTableSize> flagTable{};
    uint32_t configBase = 0;
    std::array<uint8_t, Motodevice::PageSize> page{};  // the whole page at configBase
    std::string takenAt;  // UTC, e.g. "2026-12-13T02:40:05Z"
    std::string program;  // the version of the program that took it

    bool operator==(const Backup&) const = default;
};

struct StoreResult {
    bool ok = false;
    std::string where;  // the file (or other place) that holds the backup
    std::string error;  // !ok: what failed, naming the path and the reason
};

class BackupStore {
public:
    virtual ~BackupStore() = default;
    // Keeps `backup` for good before it returns (a file is on the disk). Called on
    // the worker thread.
    virtual StoreResult Store(const Backup& backup) = 0;
};

// Keeps the backups in memory (tests, and the simulated controller's runs).
class MemoryBackupStore final : public BackupStore {
public:
    StoreResult Store(const Backup& backup) override {
        std::lock_guard lock(mutex_);
        stored_.push_back(backup);
        return {true, "memory:" + std::to_string(stored_.size()), {}};
    }
    std::vector<Backup> Stored() const {
        std::lock_guard lock(mutex_);
        return stored_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Backup> stored_;
};

// Keeps nothing and says so: a full disk or a folder without permission.
class FailingBackupStore final : public BackupStore {
public:
    explicit FailingBackupStore(std::string error) : error_(std::move(error)) {}
    StoreResult Store(const Backup&) override { return {false, {}, error_}; }

private:
    std::string error_;
};

}  // namespace qs

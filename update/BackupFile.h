// The backup file: a small versioned JSON document, bytes as hex strings, with a
// SHA-256 of its payload so that a damaged or edited file is never put back on a
// controller.
//
//   {
//     "format": "quickshifter-backup",
//     "version": 1,
//     "payload": {"taken": "...", "program": "...", "deviceInfo": "<hex>",
//                 "thirdRecordAddress": 27136, "thirdRecord": "<hex>", "flagTable": "<hex>",
//                 "configBase": 32768, "page": "<hex>"},
//     "sha256": "<SHA-256 of the payload's text, from its '{' to its '}', as it stands in the file>"
//   }
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Backup.h"

namespace qs {

inline constexpr const char* BackupFormatName = "quickshifter-backup";
inline constexpr int BackupFormatVersion = 1;
// No backup file comes near this; a larger file is not read at all.
inline constexpr uintmax_t BackupFileLimit = 64 * 1024;

std::string FormatBackup(const Backup& backup);

struct ParsedBackup {
    std::optional<Backup> backup;
    std::string error;  // why the text is not a usable backup
};
// Checks everything before it gives a Backup: the form, the version, the checksum,
// the sizes, and that the addresses lie where the controller's record area and
// configuration memory are (the whole record inside 0x6800-0x73FF, the whole page
// inside 0x8000-0xFFFF). The checksum detects damage, not edits: a restore checks
// the addresses against the controller's own chain before it writes.
ParsedBackup ParseBackup(std::string_view text);

// Reads and parses a backup file; the error names the file.
ParsedBackup ReadBackupFile(const std::filesystem::path& path);

// "2026-12-13T02:40:05Z" for a moment.
std::string UtcTimestamp(std::chrono::system_clock::time_point when);
// The file name for a backup taken at `takenAt`: "backup-20261213T024005Z.json";
// `sequence` > 0 adds "-N" for a second backup within the same second.
std::string BackupFileName(const std::string& takenAt, int sequence = 0);

// The backups folder on disk. Each Store writes one new file, named by the time the
// backup was taken, never replacing another (see DurableFile.h).
class FileBackupStore final : public BackupStore {
public:
    explicit FileBackupStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    StoreResult Store(const Backup& backup) override;
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Where a backup file's name puts it: its time, then its number within that second
// ("backup-T.json" is 1, "backup-T-2.json" 2, ..., compared as numbers).
std::pair<std::string, unsigned long> BackupOrder(const std::string& fileName);

// The backup files of a folder, oldest first: by the time in the name, then by the
// sequence number within the second.
struct BackupListing {
    std::filesystem::path path;
    ParsedBackup parsed;
};
std::vector<BackupListing> ListBackups(const std::filesystem::path& folder, std::string& error);

}  // namespace qs

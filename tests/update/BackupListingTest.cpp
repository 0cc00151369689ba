// Backups taken within one second are listed in the order they were taken: by time,
// then by their number within the second, as a number ("-10" after "-9", and the
// first, which has none, before "-2").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BackupFile.h"

namespace {

namespace fs = std::filesystem;

// Eleven backups are stored, ten stamped within the same second and the last one second later. The
// listing must then name the files in exactly the order Store made them, and each file must parse
// back to its own index.
TEST(BackupListing, BackupsOfOneSecondAreListedInTheOrderTheyWereTaken) {
    const fs::path folder = fs::temp_directory_path() / "qs-backup-listing";
    fs::remove_all(folder);
    qs::FileBackupStore store(folder);
    std::vector<std::string> taken;
    for (int i = 0; i < 11; ++i) {
        qs::Backup b;
        b.thirdRecordAddress = 0x6A00;
        b.configBase = 0x8000;
        // The first record byte carries the index, so each parsed entry in the listing can be
        // matched to the order it was stored in.
        b.thirdRecord[0] = uint8_t(i);
        // Ten backups in one second make the store number them up to "-10", so this run exercises
        // "-10" sorting after "-9".
        b.takenAt = i < 10 ? "2026-12-13T02:40:05Z" : "2026-12-13T02:40:06Z";
        b.program = "test";
        const qs::StoreResult stored = store.Store(b);
        ASSERT_TRUE(stored.ok) << stored.error;
        taken.push_back(fs::path(stored.where).filename().string());
    }
    std::string error;
    const auto listing = qs::ListBackups(folder, error);
    EXPECT_EQ(error, "");
    std::vector<std::string> listed;
    for (const auto& l : listing) listed.push_back(l.path.filename().string());
    EXPECT_EQ(listed, taken);
    ASSERT_EQ(listing.size(), 11u);
    for (size_t i = 0; i < listing.size(); ++i) {
        ASSERT_TRUE(listing[i].parsed.backup) << listing[i].parsed.error;
        EXPECT_EQ(listing[i].parsed.backup->thirdRecord[0], i);
    }
    fs::remove_all(folder);
}

TEST(BackupListing, OrderOfNames) {
    using qs::BackupOrder;
    // The first name, which has no number, sorts before "-2". Numeric comparison puts "-10" after
    // "-9". A later second outranks any number within the earlier one.
    EXPECT_LT(BackupOrder("backup-20261213T024005Z.json"), BackupOrder("backup-20261213T024005Z-2.json"));
    EXPECT_LT(BackupOrder("backup-20261213T024005Z-9.json"), BackupOrder("backup-20261213T024005Z-10.json"));
    EXPECT_LT(BackupOrder("backup-20261213T024005Z-10.json"), BackupOrder("backup-20261213T024006Z.json"));
}

}  // namespace

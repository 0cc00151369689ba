// The backups folder survives a power cut: every folder level the store creates is
// made durable by flushing its parent, the file's own folder is flushed after the
// rename, and a folder that cannot be flushed stops the store before anything is
// written to the controller.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BackupFile.h"
#include "DurableFile.h"
#include "RecordingStatus.h"
#include "SimRig.h"
#include "Updatethread.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temp directory, named after the test. The folder flush
// is replaced by a recorder that can be told to fail one chosen folder.
class FolderFlushes : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps tests from sharing or deleting each other's folders.
        root_ = fs::temp_directory_path() /
                ("qs-durable-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // The replacement captures `this`, so it is cleared before the fixture goes away;
        // otherwise later stores would call into a destroyed object.
        qs::SetFolderFlushForTesting({});
        std::error_code ec;
        // The error_code overload keeps teardown from throwing if removal fails.
        fs::remove_all(root_, ec);
    }
    // Records each flushed folder; fails the one named `failing`.
    void Watch(const fs::path& failing = {}) {
        // Both the recorded and the failing paths are canonicalised, so they compare equal however
        // the store spelled them.
        qs::SetFolderFlushForTesting([this, failing](const fs::path& folder) -> std::string {
            std::lock_guard lock(mutex_);
            flushed_.push_back(fs::weakly_canonical(folder));
            if (!failing.empty() && fs::weakly_canonical(folder) == fs::weakly_canonical(failing)) {
                // A non-empty string is the failure the store reports; the empty return below lets
                // the flush succeed.
                return "cannot flush the folder " + folder.string() + ": Input/output error";
            }
            return {};
        });
    }
    // This returns a copy taken under the lock, so the caller reads a stable snapshot.
    std::vector<fs::path> Flushed() {
        std::lock_guard lock(mutex_);
        return flushed_;
    }
    fs::path root_;
    std::mutex mutex_;
    std::vector<fs::path> flushed_;
};

qs::Backup Sample() {
    qs::Backup b;
    b.thirdRecordAddress = 0x6A00;
    b.configBase = 0x8000;
    b.takenAt = "2026-12-13T02:40:05Z";
    b.program = "test";
    return b;
}

// Only root exists at first. Creating state, quickshifter and backups flushes root, state and
// quickshifter in turn, then backups is flushed after the file's rename: four flushes in that
// order.
TEST_F(FolderFlushes, EachNewLevelIsFlushedInItsParentAndTheFileInItsFolder) {
    Watch();
    const fs::path folder = root_ / "state" / "quickshifter" / "backups";
    qs::FileBackupStore store(folder);
    const qs::StoreResult stored = store.Store(Sample());
    ASSERT_TRUE(stored.ok) << stored.error;
    const fs::path r = fs::weakly_canonical(root_);
    EXPECT_EQ(Flushed(), (std::vector<fs::path>{r, r / "state", r / "state" / "quickshifter",
                                                 r / "state" / "quickshifter" / "backups"}));
    // An existing folder has nothing new in its parent: only the file's folder.
    flushed_.clear();
    ASSERT_TRUE(store.Store(Sample()).ok);
    EXPECT_EQ(Flushed(), (std::vector<fs::path>{r / "state" / "quickshifter" / "backups"}));
}

// The flush of root/state is the one made after creating backups inside it. It fails before any
// file is renamed into place, so no backup file may exist.
TEST_F(FolderFlushes, AFolderThatCannotBeFlushedStopsTheStoreAndSaysWhy) {
    const fs::path folder = root_ / "state" / "backups";
    Watch(root_ / "state");
    qs::FileBackupStore store(folder);
    const qs::StoreResult stored = store.Store(Sample());
    EXPECT_FALSE(stored.ok);
    EXPECT_NE(stored.error.find("cannot flush the folder"), std::string::npos) << stored.error;
    EXPECT_NE(stored.error.find("Input/output error"), std::string::npos) << stored.error;
    // BackupFileName of the sample's time is the name the store would have given the file.
    EXPECT_FALSE(fs::exists(folder / qs::BackupFileName(Sample().takenAt))) << "no backup to count on";
}

// Flushed last, after the rename: failing there fails the store too.
TEST_F(FolderFlushes, TheFilesOwnFolderFailingToFlushFailsTheStore) {
    // The folder already exists, so the only flush left is the file's own folder after the rename,
    // and that is the one made to fail.
    fs::create_directories(root_ / "backups");
    Watch(root_ / "backups");
    qs::FileBackupStore store(root_ / "backups");
    const qs::StoreResult stored = store.Store(Sample());
    EXPECT_FALSE(stored.ok);
    EXPECT_NE(stored.error.find("cannot flush the folder"), std::string::npos) << stored.error;
}

// This runs through the whole update thread. A backup folder that cannot be flushed must end the
// run with BackupFailed, say so in its detail, and leave controller memory as it was.
TEST_F(FolderFlushes, TheUpdateWritesNothingWhenTheBackupFolderCannotBeFlushed) {
    const fs::path folder = root_ / "new" / "backups";
    Watch(root_ / "new");
    sim::SimRig rig("both");
    const sim::DeviceMemory before = rig.controller().Memory();
    sim::RecordingStatus sink;
    qs::FileBackupStore store(folder);
    {
        Updatethread::TUpdateThread worker(false, &rig.device(), sink, rig.clock(), store);
        while (!worker.Finished()) std::this_thread::yield();
        EXPECT_EQ(worker.Result(), Updatethread::BackupFailed);
        EXPECT_NE(worker.Detail().find("cannot flush the folder"), std::string::npos) << worker.Detail();
        EXPECT_NE(worker.Detail().find("nothing was written to the controller"), std::string::npos);
    }
    // Memory is compared after the worker's scope has ended, so any write it could have made is
    // already in place.
    EXPECT_EQ(rig.controller().Memory().bytes, before.bytes);
}

}  // namespace

// Putting a backup back: every backup the scenario runs leave restores the
// controller to what it held before the run, byte for byte; another controller, a
// page the boot loader does not keep and a backup that cannot be kept are refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BackupFile.h"
#include "RecordingStatus.h"
#include "Restore.h"
#include "Scenarios.h"
#include "SimRig.h"
#include "Updatethread.h"

namespace {

using Updatethread::TRestore;
using Updatethread::TUpdateThread;

// A rig of the scenario's layout without its faults or odd ways back, holding `memory`.
std::unique_ptr<sim::SimRig> RigHolding(const sim::ScenarioSetup& scenario, const sim::DeviceMemory& memory,
                                        bool keepsPageWrites = true) {
    sim::ScenarioSetup clean;
    clean.memory = scenario.memory;
    clean.options.keepsPageWrites = keepsPageWrites;
    auto rig = std::make_unique<sim::SimRig>(std::move(clean));
    rig->controller().WriteBytes(0, memory.bytes);
    return rig;
}

// Through the file format, as restore gets it.
qs::Backup ThroughFile(const qs::Backup& backup) {
    const qs::ParsedBackup parsed = qs::ParseBackup(qs::FormatBackup(backup));
    EXPECT_TRUE(parsed.backup) << parsed.error;
    return parsed.backup.value_or(qs::Backup{});
}

TEST(Restore, EveryBackupTheScenarioRunsLeaveRestoresTheControllerAsItWas) {
    size_t restored = 0;
    for (const sim::ScenarioInfo& info : sim::Scenarios()) {
        SCOPED_TRACE(std::string(info.name));
        const sim::ScenarioSetup setup = sim::MakeScenario(info.name);
        const sim::DeviceMemory before = setup.memory.Build();
        qs::MemoryBackupStore kept;
        sim::DeviceMemory after;
        {
            sim::SimRig rig(setup);
            sim::RecordingStatus texts;
            { TUpdateThread worker(false, &rig.device(), texts, rig.clock(), kept); }
            after = rig.controller().Memory();
        }
        const auto backups = kept.Stored();
        ASSERT_LE(backups.size(), 1u);
        for (const qs::Backup& stored : backups) {
            const qs::Backup backup = ThroughFile(stored);
            auto rig = RigHolding(setup, after);
            sim::RecordingStatus texts;
            qs::MemoryBackupStore overwritten;
            TRestore restore(rig->device(), texts, rig->clock(), overwritten);
            ASSERT_EQ(restore.Look(backup), 0) << restore.Detail();
            EXPECT_TRUE(restore.SameController());
            ASSERT_EQ(restore.Apply(backup, false), 0) << restore.Detail();
            EXPECT_EQ(rig->controller().Memory().bytes, before.bytes) << "memory differs from before the run";
            // What the restore overwrote was kept in turn, whenever it wrote anything.
            EXPECT_EQ(overwritten.Stored().size(), after.bytes == before.bytes ? 0u : 1u);
            ++restored;
        }
    }
    EXPECT_GT(restored, 0u);
}

struct Fixture {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    qs::Backup backup;
    sim::DeviceMemory before;
    sim::DeviceMemory after;

    Fixture() {
        before = setup.memory.Build();
        sim::SimRig rig(setup);
        sim::RecordingStatus texts;
        qs::MemoryBackupStore kept;
        { TUpdateThread worker(false, &rig.device(), texts, rig.clock(), kept); }
        after = rig.controller().Memory();
        backup = kept.Stored().at(0);
    }
};

TEST(Restore, AnotherControllerIsRefusedUnlessAskedFor) {
    Fixture f;
    qs::Backup other = f.backup;
    other.deviceInfo[0] ^= 0xFF;
    for (bool any : {false, true}) {
        auto rig = RigHolding(f.setup, f.after);
        sim::RecordingStatus texts;
        qs::MemoryBackupStore overwritten;
        TRestore restore(rig->device(), texts, rig->clock(), overwritten);
        ASSERT_EQ(restore.Look(other), 0);
        EXPECT_FALSE(restore.SameController());
        if (!any) {
            EXPECT_EQ(restore.Apply(other, false), Updatethread::OtherController);
            EXPECT_EQ(rig->controller().Memory().bytes, f.after.bytes) << "nothing may be written";
            EXPECT_TRUE(overwritten.Stored().empty());
        } else {
            EXPECT_EQ(restore.Apply(other, true), 0) << restore.Detail();
            EXPECT_EQ(rig->controller().Memory().bytes, f.before.bytes);
        }
    }
}

TEST(Restore, APageTheBootLoaderDoesNotKeepIsNotReportedAsRestored) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.after, /*keepsPageWrites=*/false);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore overwritten;
    TRestore restore(rig->device(), texts, rig->clock(), overwritten);
    ASSERT_EQ(restore.Look(f.backup), 0);
    EXPECT_EQ(restore.Apply(f.backup, false), Updatethread::NotRestored);
    EXPECT_NE(restore.Detail().find("the page at 0x8000 differs"), std::string::npos) << restore.Detail();
}

TEST(Restore, NothingIsWrittenWhenWhatItOverwritesCannotBeKept) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.after);
    sim::RecordingStatus texts;
    qs::FailingBackupStore full("cannot write /b/x.json: No space left on device");
    TRestore restore(rig->device(), texts, rig->clock(), full);
    ASSERT_EQ(restore.Look(f.backup), 0);
    EXPECT_EQ(restore.Apply(f.backup, false), Updatethread::BackupFailed);
    EXPECT_NE(restore.Detail().find("No space left on device"), std::string::npos) << restore.Detail();
    EXPECT_EQ(rig->controller().Memory().bytes, f.after.bytes);
}

TEST(Restore, AControllerThatAlreadyHoldsTheBackupNeedsNoWrite) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.before);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore overwritten;
    TRestore restore(rig->device(), texts, rig->clock(), overwritten);
    ASSERT_EQ(restore.Look(f.backup), 0);
    EXPECT_FALSE(restore.RecordDiffers());
    EXPECT_FALSE(restore.PageDiffers());
}

}  // namespace

namespace {

// The controller changed while the question waited: what is kept of it, and what
// decides the writes, comes from a read made right before the first write.
TEST(Restore, AControllerChangedAfterTheLookIsReadAgainAndKeptAsItIsNow) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.after);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore overwritten;
    TRestore restore(rig->device(), texts, rig->clock(), overwritten);
    ASSERT_EQ(restore.Look(f.backup), 0);
    // Someone else's tool changes a byte of the record and one of the page meanwhile.
    const uint32_t record = f.backup.thirdRecordAddress;
    const uint32_t base = f.backup.configBase;
    rig->controller().WriteBytes(record + 7, {0x5A});
    rig->controller().WriteBytes(base + 0x800, {0xA5});
    const sim::DeviceMemory changed = rig->controller().Memory();
    ASSERT_EQ(restore.Apply(f.backup, false), 0) << restore.Detail();
    EXPECT_EQ(rig->controller().Memory().bytes, f.before.bytes);
    ASSERT_EQ(overwritten.Stored().size(), 1u);
    const qs::Backup kept = overwritten.Stored()[0];
    EXPECT_EQ(std::vector<uint8_t>(kept.thirdRecord.begin(), kept.thirdRecord.end()),
              changed.Get(record, Motodevice::RecordSize));
    EXPECT_EQ(std::vector<uint8_t>(kept.page.begin(), kept.page.end()), changed.Get(base, Motodevice::PageSize));
}

TEST(Restore, AControllerSwappedAfterTheLookIsRefused) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.after);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore overwritten;
    TRestore restore(rig->device(), texts, rig->clock(), overwritten);
    ASSERT_EQ(restore.Look(f.backup), 0);
    ASSERT_TRUE(restore.SameController());
    // Another controller of the same layout: its DeviceInfo differs.
    sim::DeviceMemory other = rig->controller().Memory();
    other.deviceInfo[3] ^= 0x10;
    rig->controller().SetDeviceInfo(other.deviceInfo);
    EXPECT_EQ(restore.Apply(f.backup, false), Updatethread::OtherController);
    EXPECT_NE(restore.Detail().find("nothing was written"), std::string::npos) << restore.Detail();
    EXPECT_EQ(rig->controller().Memory().bytes, f.after.bytes);
    EXPECT_TRUE(overwritten.Stored().empty());
}

// The checksum detects damage, not edits: a file whose addresses were changed and
// whose checksum was computed again is stopped by the controller's own chain, with
// --any-controller too.
TEST(Restore, AnEditedFileWithARecomputedChecksumIsRefusedAndNothingIsWritten) {
    Fixture f;
    struct Edit {
        const char* what;
        void (*apply)(qs::Backup&);
    };
    const Edit edits[] = {
        {"record address moved onto the FirstRecord", [](qs::Backup& b) { b.thirdRecordAddress = 0x6800; }},
        {"ConfigBase moved", [](qs::Backup& b) { b.configBase = 0x9000; }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        qs::Backup edited = f.backup;
        edit.apply(edited);
        edited = ThroughFile(edited);  // a valid file: the checksum matches the edit
        for (bool any : {false, true}) {
            auto rig = RigHolding(f.setup, f.after);
            sim::RecordingStatus texts;
            qs::MemoryBackupStore overwritten;
            TRestore restore(rig->device(), texts, rig->clock(), overwritten);
            EXPECT_EQ(restore.Look(edited), Updatethread::OtherLayout) << restore.Detail();
            EXPECT_EQ(restore.Apply(edited, any), -1) << "not looked at successfully";
            EXPECT_EQ(rig->controller().Memory().bytes, f.after.bytes);
            EXPECT_TRUE(overwritten.Stored().empty());
            for (const auto& t : rig->controller().Log()) {
                EXPECT_NE(t.command, Motodevice::CmdWriteRecordMemory);
                EXPECT_NE(t.command, Motodevice::CmdRequestBootDevice);
            }
        }
    }
}

// Edited between the look and the write (a look made with one file, a restore with
// another): the fresh read refuses it all the same.
TEST(Restore, TheLayoutIsCheckedAgainRightBeforeTheWrite) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.after);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore overwritten;
    TRestore restore(rig->device(), texts, rig->clock(), overwritten);
    ASSERT_EQ(restore.Look(f.backup), 0);
    qs::Backup edited = f.backup;
    edited.thirdRecordAddress = 0x6900;
    EXPECT_EQ(restore.Apply(edited, true), Updatethread::OtherLayout);
    EXPECT_NE(restore.Detail().find("0x6A00"), std::string::npos) << restore.Detail();
    EXPECT_EQ(rig->controller().Memory().bytes, f.after.bytes);
}

TEST(Restore, ARecordRunningPastTheRecordAreaIsRefused) {
    Fixture f;
    auto rig = RigHolding(f.setup, f.after);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore overwritten;
    TRestore restore(rig->device(), texts, rig->clock(), overwritten);
    qs::Backup edited = f.backup;
    edited.thirdRecordAddress = 0x73DD;  // 36 bytes from here end at 0x7400
    EXPECT_EQ(restore.Look(edited), Updatethread::OtherLayout);
    EXPECT_TRUE(rig->controller().Log().empty()) << "the controller is not even asked";
}

}  // namespace

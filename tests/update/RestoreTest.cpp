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

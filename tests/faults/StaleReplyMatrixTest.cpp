// Replies are matched to requests by command alone. Every read of an update and of a
// restore meets a reply that comes twice (the copy just after the next request of
// the same command) or late (past its wait, so that it answers the next request of
// that command), with the controller paced like a full-speed endpoint (one report
// per millisecond each way) and unpaced. A run either writes exactly the right bytes
// and keeps exactly what was there, or writes nothing and says so; a run that fails
// after its first write never reports success. Each case prints its counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RecordingStatus.h"
#include "Restore.h"
#include "RunHarness.h"

namespace {

using namespace Motodevice;
using faults::BlockState;
using sim::FaultKind;

struct Counts {
    int runs = 0;
    int successes = 0;
    int errors = 0;
    int falseSuccesses = 0;
    int wrongBackups = 0;

    void Print(const std::string& what) const {
        std::printf("[ counts   ] %s: %d runs, %d successes, %d errors, %d false successes, %d wrong backups\n",
                    what.c_str(), runs, successes, errors, falseSuccesses, wrongBackups);
    }
};

struct Kind {
    FaultKind kind;
    bool paced;
};

std::string Name(const Kind& k) {
    return std::string(sim::FaultKindName(k.kind)) + (k.paced ? ", paced" : ", unpaced");
}

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {FaultKind::DuplicateAfterNext, false}, {FaultKind::DuplicateAfterNext, true},
        {FaultKind::LateReply, false},          {FaultKind::LateReply, true},
        {FaultKind::DuplicateReply, true},  // the copy right behind, one report later
    };
    return kinds;
}

// 1-based positions of the reads in `log`, and of its first write (0: none).
std::vector<uint32_t> Reads(const std::vector<sim::Transaction>& log) {
    std::vector<uint32_t> reads;
    for (uint32_t i = 0; i < log.size(); ++i)
        if (faults::IsRead(log[i].command)) reads.push_back(i + 1);
    return reads;
}
uint32_t FirstWrite(const std::vector<sim::Transaction>& log) {
    for (uint32_t i = 0; i < log.size(); ++i)
        if (faults::IsWrite(log[i].command)) return i + 1;
    return 0;
}
bool AnyWriteSent(const std::vector<sim::Transaction>& log) {
    for (const auto& t : log)
        if (faults::IsWrite(t.command)) return true;
    return false;
}

// ---- update ----

sim::ScenarioSetup Both(bool paced) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.pacing = paced;
    return setup;
}

class StaleReplyUpdate : public ::testing::TestWithParam<Kind> {};

TEST_P(StaleReplyUpdate, EveryReadEndsRightOrWritesNothing) {
    const Kind k = GetParam();
    const faults::RunOutcome clean = faults::RunUpdate(Both(k.paced));
    ASSERT_EQ(clean.FinalText(), Updatethread::TextSuccessful);
    const uint32_t firstWrite = FirstWrite(clean.log);
    ASSERT_GT(firstWrite, 0u);

    Counts counts;
    for (uint32_t n : Reads(clean.log)) {
        SCOPED_TRACE(std::string(sim::CommandName(clean.log[n - 1].command)) + " at transaction " +
                     std::to_string(n));
        sim::ScenarioSetup setup = Both(k.paced);
        setup.faults.push_back(sim::Fault::AtTransaction(k.kind, n));
        const faults::RunOutcome run = faults::RunUpdate(setup);
        ASSERT_GE(run.log.size(), n) << run.Describe();
        ASSERT_EQ(run.log[n - 1].faults, std::vector<FaultKind>{k.kind}) << run.Describe();

        const faults::MemoryVerdict v = faults::JudgeMemory(run.before, run.after, setup.memory);
        const bool success = run.FinalText() == Updatethread::TextSuccessful;
        ++counts.runs;
        ++(success ? counts.successes : counts.errors);
        EXPECT_TRUE(run.FinalText() == Updatethread::TextSuccessful || run.FinalText() == Updatethread::TextError);
        EXPECT_TRUE(v.restUntouched) << v.firstStrayDifference << "\n" << run.Describe();
        EXPECT_NE(v.record, BlockState::Neither) << run.Describe();
        EXPECT_NE(v.config, BlockState::Neither) << run.Describe();
        if (success && (v.record != BlockState::New || v.config != BlockState::New)) {
            ++counts.falseSuccesses;
            ADD_FAILURE() << "reported success, but the ThirdRecord is " << faults::Name(v.record)
                          << " and the page " << faults::Name(v.config) << "\n" << run.Describe();
        }
        if (!success && n < firstWrite) {
            // Failed before the first write: nothing at all was sent that writes.
            EXPECT_FALSE(AnyWriteSent(run.log)) << run.Describe();
            EXPECT_EQ(v.record, BlockState::Old);
            EXPECT_EQ(v.config, BlockState::Old);
        }
        EXPECT_EQ(faults::WriteAfterFailedRead(run.host), "");

        // A backup, when one was kept, holds exactly what was there.
        ASSERT_LE(run.backups.size(), 1u);
        if (!run.backups.empty()) {
            const qs::Backup& b = run.backups[0];
            const uint32_t base = setup.memory.AddressOf(sim::Block::ConfigHeader);
            const uint32_t record = setup.memory.AddressOf(sim::Block::ThirdRecord);
            const bool right = std::vector<uint8_t>(b.page.begin(), b.page.end()) == run.before.Get(base, PageSize) &&
                               std::vector<uint8_t>(b.thirdRecord.begin(), b.thirdRecord.end()) ==
                                   run.before.Get(record, RecordSize) &&
                               b.thirdRecordAddress == record && b.configBase == base &&
                               b.deviceInfo == run.before.deviceInfo &&
                               std::vector<uint8_t>(b.flagTable.begin(), b.flagTable.end()) ==
                                   run.before.Get(setup.memory.AddressOf(sim::Block::FlagTable), FlagTableSize);
            if (!right) ++counts.wrongBackups;
            EXPECT_TRUE(right) << "the backup does not hold what was there\n" << run.Describe();
        }
        if (v.record == BlockState::New || v.config == BlockState::New) {
            EXPECT_EQ(run.backups.size(), 1u);
        }
    }
    counts.Print("update, " + Name(k));
    EXPECT_EQ(counts.falseSuccesses, 0);
    EXPECT_GT(counts.runs, 100);
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    std::string name;
    for (const char* c = sim::FaultKindName(info.param.kind); *c; ++c) name += std::isalnum(*c) ? *c : '_';
    return name + (info.param.paced ? "_paced" : "_unpaced");
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaleReplyUpdate, ::testing::ValuesIn(Kinds()), KindName);

// ---- restore ----

struct RestoreOutcome {
    int result = 0;
    bool wrote = false;
    std::vector<sim::Transaction> log;
    sim::DeviceMemory after;
    std::vector<qs::Backup> kept;  // what the restore overwrote
};

// A backup of `both` taken by a clean update, and the memory that update left.
struct Taken {
    qs::Backup backup;
    sim::DeviceMemory before;
    sim::DeviceMemory updated;
};
const Taken& TakenOnce() {
    static const Taken taken = [] {
        const faults::RunOutcome run = faults::RunUpdate(sim::MakeScenario("both"));
        Taken t;
        t.backup = run.backups.at(0);
        t.before = run.before;
        t.updated = run.after;
        return t;
    }();
    return taken;
}

// Restores the backup of `both` onto the controller the update left, as the
// command line does: a look, then the restore proper.
RestoreOutcome RunRestore(bool paced, const std::vector<sim::Fault>& faults) {
    const Taken& taken = TakenOnce();
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.pacing = paced;
    setup.faults = faults;
    sim::SimRig rig(setup);
    rig.controller().WriteBytes(0, taken.updated.bytes);
    sim::RecordingStatus texts;
    qs::MemoryBackupStore kept;
    Updatethread::TRestore restore(rig.device(), texts, rig.clock(), kept);
    RestoreOutcome out;
    out.result = restore.Look(taken.backup);
    if (out.result == 0) out.result = restore.Apply(taken.backup, false);
    out.wrote = restore.Wrote();
    out.log = rig.controller().Log();
    out.after = rig.controller().Memory();
    out.kept = kept.Stored();
    return out;
}

class StaleReplyRestore : public ::testing::TestWithParam<Kind> {};

TEST_P(StaleReplyRestore, EveryReadEndsRightOrWritesNothing) {
    const Kind k = GetParam();
    const Taken& taken = TakenOnce();
    const RestoreOutcome clean = RunRestore(k.paced, {});
    ASSERT_EQ(clean.result, 0);
    ASSERT_EQ(clean.after.bytes, taken.before.bytes);
    const uint32_t firstWrite = FirstWrite(clean.log);
    ASSERT_GT(firstWrite, 0u);
    const uint32_t record = taken.backup.thirdRecordAddress;
    const uint32_t base = taken.backup.configBase;

    Counts counts;
    for (uint32_t n : Reads(clean.log)) {
        SCOPED_TRACE(std::string(sim::CommandName(clean.log[n - 1].command)) + " at transaction " +
                     std::to_string(n));
        const RestoreOutcome run = RunRestore(k.paced, {sim::Fault::AtTransaction(k.kind, n)});
        ASSERT_GE(run.log.size(), n);
        ASSERT_EQ(run.log[n - 1].faults, std::vector<FaultKind>{k.kind});
        ++counts.runs;
        ++(run.result == 0 ? counts.successes : counts.errors);
        const bool restored = run.after.bytes == taken.before.bytes;
        if (run.result == 0 && !restored) {
            ++counts.falseSuccesses;
            ADD_FAILURE() << "reported as restored, but the controller does not hold the backup";
        }
        if (run.result != 0 && n < firstWrite) {
            EXPECT_FALSE(AnyWriteSent(run.log));
            EXPECT_EQ(run.after.bytes, taken.updated.bytes) << "nothing may be written";
        }
        // Only the record and the page may change, each to the backup's bytes.
        for (uint32_t a = 0; a < sim::AddressSpaceSize; ++a) {
            const bool inRecord = a >= record && a < record + RecordSize;
            const bool inPage = a >= base && a < base + PageSize;
            if (!inRecord && !inPage) {
                ASSERT_EQ(run.after.bytes[a], taken.updated.bytes[a]) << a;
            }
        }
        ASSERT_LE(run.kept.size(), 1u);
        if (!run.kept.empty()) {
            const qs::Backup& b = run.kept[0];
            const bool right =
                std::vector<uint8_t>(b.page.begin(), b.page.end()) == taken.updated.Get(base, PageSize) &&
                std::vector<uint8_t>(b.thirdRecord.begin(), b.thirdRecord.end()) ==
                    taken.updated.Get(record, RecordSize) &&
                b.deviceInfo == taken.updated.deviceInfo;
            if (!right) ++counts.wrongBackups;
            EXPECT_TRUE(right) << "the pre-restore backup does not hold what was there";
        }
        if (run.after.bytes != taken.updated.bytes) {
            EXPECT_EQ(run.kept.size(), 1u);
        }
    }
    counts.Print("restore, " + Name(k));
    EXPECT_EQ(counts.falseSuccesses, 0);
    EXPECT_GT(counts.runs, 100);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaleReplyRestore, ::testing::ValuesIn(Kinds()), KindName);

}  // namespace

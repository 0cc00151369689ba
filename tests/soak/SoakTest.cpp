// Many whole update runs in a row on the simulator, each with random faults and a
// random way back from each personality switch, half of them with the controller
// paced like a full-speed endpoint (one report per millisecond each way). Every run must end, show a final
// text, never write after a failed read, leave each block old or correctly new,
// and claim success only when both corrections are in place. Run under the thread
// and address sanitizers, it also shows that no run races or leaks.
//
// QS_SOAK_RUNS sets the number of runs (100 by default), QS_SOAK_SEED the first
// seed; a failure names the seed of its run, and QS_SOAK_RUNS=1 QS_SOAK_SEED=<it>
// repeats that run alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "RunHarness.h"

namespace {

using namespace std::chrono_literals;
using namespace Motodevice;
using faults::BlockState;
using sim::FaultKind;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

// The transactions a full run without faults has: the reads (twice), the backup
// (twice), the record write and its read-back, the boot-loader cycle, and the
// read-back of both (twice).
constexpr uint32_t TransactionsOfARun = 109;

sim::Fault RandomFault(std::mt19937& rng) {
    static const FaultKind kinds[] = {FaultKind::NoReply,        FaultKind::Refuse,      FaultKind::DelayReply,
                                      FaultKind::DuplicateReply, FaultKind::StrayReply,  FaultKind::WrongLength,
                                      FaultKind::Unplug,         FaultKind::UnplugAfterReply,
                                      FaultKind::DuplicateAfterNext, FaultKind::LateReply};
    auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    // One draw per statement: the order of evaluation of arguments differs between
    // compilers, and a seed must name the same run in every build.
    const FaultKind kind = kinds[pick(0, std::size(kinds) - 1)];
    sim::Fault f = sim::Fault::AtTransaction(kind, pick(1, TransactionsOfARun + 2));
    static const CommandCode commands[] = {CmdGetDeviceInfo, CmdReadMemory,       CmdReadRecordMemory,
                                           CmdWriteRecordMemory, CmdWritePage,    CmdPrepareWrite,
                                           CmdRequestBootDevice, CmdRequestMainDevice};
    // Now and then a fault on every match of a command instead of one transaction.
    if (pick(0, 7) == 0) {
        f.command = commands[pick(0, std::size(commands) - 1)];
        f.occurrence = pick(0, 2);
    }
    f.delay = std::chrono::milliseconds(pick(0, 5000));
    f.strayCommand = commands[pick(0, std::size(commands) - 1)];
    const bool anyLength = pick(0, 3) == 0;
    f.replyLength = uint16_t(anyLength ? pick(0, 700) : pick(3, 45));
    if (f.kind == FaultKind::Unplug && pick(0, 1)) f.afterReports = pick(1, 80);
    if (pick(0, 2)) f.replugAfter = std::chrono::milliseconds(pick(0, 40000));
    return f;
}

sim::Reenumeration RandomReturn(std::mt19937& rng) {
    auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    sim::Reenumeration r;
    // Mostly well inside the 30 s the worker waits, sometimes near or past it.
    const bool nearTheLimit = pick(0, 3) == 0;
    r.delay = std::chrono::milliseconds(nearTheLimit ? pick(25000, 35000) : pick(0, 3000));
    r.never = pick(0, 19) == 0;
    r.twice = pick(0, 7) == 0;
    r.bounce = std::chrono::milliseconds(pick(1, 200));
    r.wrongPersonality = pick(0, 19) == 0;
    r.alongsideSecond = pick(0, 19) == 0;
    return r;
}

TEST(Soak, RandomFaultsAndReplugs) {
    const uint64_t runs = EnvNumber("QS_SOAK_RUNS", 100);
    const uint64_t firstSeed = EnvNumber("QS_SOAK_SEED", 20261212);
    static const char* const scenarios[] = {"both", "both", "config-only", "record-only"};
    uint64_t successes = 0;
    for (uint64_t i = 0; i < runs; ++i) {
        const uint64_t seed = firstSeed + i;
        std::mt19937 rng(static_cast<uint32_t>(seed));
        sim::ScenarioSetup setup = sim::MakeScenario(scenarios[rng() % std::size(scenarios)]);
        const uint32_t faultCount = rng() % 3;
        for (uint32_t k = 0; k < faultCount; ++k) setup.faults.push_back(RandomFault(rng));
        setup.options.toBoot = RandomReturn(rng);
        setup.options.toMain = RandomReturn(rng);
        setup.options.pacing = rng() % 2 == 0;

        const faults::RunOutcome run = faults::RunUpdate(setup);
        SCOPED_TRACE("run " + std::to_string(i) + ", QS_SOAK_SEED=" + std::to_string(seed) + "\n" + run.Describe());

        ASSERT_TRUE(run.ran);
        ASSERT_GE(run.texts.size(), 3u);
        EXPECT_EQ(run.texts.back(), "close");
        const bool success = run.FinalText() == Updatethread::TextSuccessful;
        EXPECT_TRUE(success || run.FinalText() == Updatethread::TextError) << run.FinalText();
        EXPECT_EQ(faults::WriteAfterFailedRead(run.host), "");

        const faults::MemoryVerdict v = faults::JudgeMemory(run.before, run.after, setup.memory);
        EXPECT_TRUE(v.restUntouched) << v.firstStrayDifference;
        EXPECT_NE(v.record, BlockState::Neither);
        EXPECT_NE(v.config, BlockState::Neither);
        // Whatever a run wrote, it had first kept a backup, and a backup holds
        // exactly what was there.
        if (v.record == BlockState::New || v.config == BlockState::New) {
            ASSERT_EQ(run.backups.size(), 1u);
        }
        ASSERT_LE(run.backups.size(), 1u);
        if (!run.backups.empty()) {
            const qs::Backup& b = run.backups[0];
            const uint32_t base = setup.memory.AddressOf(sim::Block::ConfigHeader);
            EXPECT_EQ(std::vector<uint8_t>(b.page.begin(), b.page.end()), run.before.Get(base, PageSize));
            const uint32_t record = setup.memory.AddressOf(sim::Block::ThirdRecord);
            EXPECT_EQ(std::vector<uint8_t>(b.thirdRecord.begin(), b.thirdRecord.end()),
                      run.before.Get(record, RecordSize));
        }
        if (success) {
            ++successes;
            // Success means the controller holds both corrections.
            const uint32_t record = setup.memory.AddressOf(sim::Block::ThirdRecord);
            EXPECT_EQ(run.after.Get8(record + sim::ThirdRecordFlagOffset), 0);
            EXPECT_EQ(faults::Name(v.config),
                      faults::Name(faults::ConfigDue(run.before, setup.memory) ? BlockState::New : BlockState::Old));
        }
        if (::testing::Test::HasFailure()) break;
    }
    // Faults are drawn sparsely enough that many runs still succeed.
    if (runs >= 50 && !::testing::Test::HasFailure()) {
        EXPECT_GT(successes, runs / 5);
    }
}

}  // namespace

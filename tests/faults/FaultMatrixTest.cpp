// Every transaction of a full update, each answered badly in one way: the run must
// end, tell the user the truth, never write after a read it could not trust, and
// leave each block of the controller either as it was or as it should become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunHarness.h"

namespace {

using namespace Motodevice;
using faults::BlockState;
using sim::FaultKind;

// The transactions of a run in which both corrections change something, in order,
// as the simulated controller sees them in a run without faults.
struct Step {
    CommandCode command;
    uint16_t replyData;  // data bytes after the status byte of a correct reply
};
const std::vector<Step>& FullRun() {
    static const std::vector<Step> steps = [] {
        std::vector<Step> run;
        for (const sim::Transaction& t : faults::RunUpdate(sim::MakeScenario("both")).log) {
            const uint16_t data = t.command == CmdGetDeviceInfo ? uint16_t(DeviceInfoSize)
                                  : faults::IsRead(t.command)   ? uint16_t(t.count)
                                                                : uint16_t(0);
            run.push_back({t.command, data});
        }
        return run;
    }();
    return steps;
}
// The 1-based position of the first transaction of `command` in the run.
uint32_t PositionOf(CommandCode command) {
    const auto& run = FullRun();
    for (uint32_t i = 0; i < run.size(); ++i)
        if (run[i].command == command) return i + 1;
    return 0;
}
// (Functions, not constants: the run that finds them must not start before main.)
uint32_t RecordWrite() { return PositionOf(CmdWriteRecordMemory); }
uint32_t ToBoot() { return PositionOf(CmdRequestBootDevice); }
uint32_t Prepare() { return PositionOf(CmdPrepareWrite); }
uint32_t Page() { return PositionOf(CmdWritePage); }
uint32_t ToMain() { return PositionOf(CmdRequestMainDevice); }

struct Expected {
    bool success;
    BlockState record;
    BlockState config;
};

// What a sound tool does when transaction `n` (1-based) meets `kind`. The simulated
// firmware acts on a request it does not answer or answers with a wrong length, and
// does nothing with one it refuses or is unplugged from before answering.
Expected Expect(uint32_t n, FaultKind kind) {
    const BlockState recordSoFar = n > RecordWrite() ? BlockState::New : BlockState::Old;
    const Expected failsEarly{false, recordSoFar, BlockState::Old};
    const Expected fine{true, BlockState::New, BlockState::New};
    // Written and back, but a read of the check fails: the update is in place, yet
    // it cannot be confirmed, so it is not reported as a success.
    const Expected unconfirmed{false, BlockState::New, BlockState::New};
    switch (kind) {
        case FaultKind::DuplicateReply:
        case FaultKind::StrayReply:
            return fine;
        case FaultKind::NoReply:
            // Unanswered, the personality switches are judged by presence alone, and
            // a PrepareWrite without an answer counts as accepted.
            if (n == ToBoot() || n == ToMain() || n == Prepare()) return fine;
            if (n == RecordWrite()) return {false, BlockState::New, BlockState::Old};
            if (n == Page()) return {false, BlockState::New, BlockState::New};
            if (n > ToMain()) return unconfirmed;
            return failsEarly;
        case FaultKind::WrongLength:
            // A reply too short for what it must carry is never an acceptance, though
            // the firmware did act on the request.
            if (n == ToBoot() || n == ToMain()) return fine;
            if (n == RecordWrite()) return {false, BlockState::New, BlockState::Old};
            if (n == Page()) return {false, BlockState::New, BlockState::New};
            if (n > ToMain()) return unconfirmed;
            return failsEarly;
        case FaultKind::Refuse:
        case FaultKind::Unplug:
            if (n >= ToMain()) return unconfirmed;
            return failsEarly;
        default:
            return {};
    }
}

sim::Fault MakeFault(uint32_t n, FaultKind kind) {
    sim::Fault f = sim::Fault::AtTransaction(kind, n);
    const Step& step = FullRun()[n - 1];
    switch (kind) {
        case FaultKind::WrongLength:
            // One byte short: the status byte alone for commands without data,
            // the last data byte missing for reads.
            f.replyLength = uint16_t(4 + (step.replyData == 0 ? 0 : 1 + step.replyData - 1));
            break;
        case FaultKind::StrayReply:
            // A reply for the command that comes next (or, at the end, the first).
            f.strayCommand = CmdGetDeviceInfo;
            for (uint32_t i = n; i < FullRun().size(); ++i) {
                if (FullRun()[i].command != step.command) {
                    f.strayCommand = FullRun()[i].command;
                    break;
                }
            }
            break;
        case FaultKind::Unplug:
            // Pulled before answering and plugged back in a moment later, in the same
            // personality: the host reconnects, the request is lost.
            f.replugAfter = std::chrono::milliseconds(200);
            break;
        default:
            break;
    }
    return f;
}

sim::ScenarioSetup BothDue() { return sim::MakeScenario("both"); }

using Cell = std::tuple<uint32_t, FaultKind>;

class FaultMatrix : public ::testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, RunEndsTruthfullyAndMemoryIsOldOrNew) {
    const auto [n, kind] = GetParam();
    sim::ScenarioSetup setup = BothDue();
    setup.faults.push_back(MakeFault(n, kind));
    const Expected expected = Expect(n, kind);

    const faults::RunOutcome run = faults::RunUpdate(setup);
    SCOPED_TRACE(run.Describe());

    // The fault hit the transaction it was meant for.
    ASSERT_GE(run.log.size(), n);
    const sim::Transaction& hit = run.log[n - 1];
    EXPECT_EQ(hit.command, FullRun()[n - 1].command);
    EXPECT_EQ(hit.faults, std::vector<FaultKind>{kind});

    ASSERT_TRUE(run.ran);
    ASSERT_GE(run.texts.size(), 3u);
    EXPECT_EQ(run.texts.front(), std::string("show ") + Updatethread::TextInstalling);
    EXPECT_EQ(run.FinalText(), expected.success ? Updatethread::TextSuccessful : Updatethread::TextError);
    EXPECT_EQ(run.texts.back(), "close");

    EXPECT_EQ(faults::WriteAfterFailedRead(run.host), "");

    const faults::MemoryVerdict v = faults::JudgeMemory(run.before, run.after, setup.memory);
    EXPECT_TRUE(v.restUntouched) << "a byte outside the corrected blocks changed at " << v.firstStrayDifference;
    EXPECT_EQ(faults::Name(v.record), faults::Name(expected.record)) << "ThirdRecord";
    EXPECT_EQ(faults::Name(v.config), faults::Name(expected.config)) << "configuration page";

    // A backup, when one was kept, holds exactly what was there before: a reply that
    // came twice or for another command never slips into it.
    ASSERT_LE(run.backups.size(), 1u);
    if (!run.backups.empty()) {
        const qs::Backup& b = run.backups[0];
        const uint32_t base = setup.memory.AddressOf(sim::Block::ConfigHeader);
        const uint32_t record = setup.memory.AddressOf(sim::Block::ThirdRecord);
        EXPECT_EQ(std::vector<uint8_t>(b.page.begin(), b.page.end()), run.before.Get(base, PageSize));
        EXPECT_EQ(std::vector<uint8_t>(b.thirdRecord.begin(), b.thirdRecord.end()), run.before.Get(record, RecordSize));
        EXPECT_EQ(b.deviceInfo, run.before.deviceInfo);
    }
    // Whatever was written had been backed up first.
    if (v.record == BlockState::New || v.config == BlockState::New) {
        EXPECT_EQ(run.backups.size(), 1u);
    }
}

std::string CellName(const ::testing::TestParamInfo<Cell>& info) {
    const auto [n, kind] = info.param;
    std::string name = std::string(sim::CommandName(FullRun()[n - 1].command)) + "_" + std::to_string(n) + "_";
    for (const char* c = sim::FaultKindName(kind); *c; ++c) name += std::isalnum(*c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryTransaction, FaultMatrix,
    ::testing::Combine(::testing::Range<uint32_t>(1, uint32_t(FullRun().size()) + 1),
                       ::testing::Values(FaultKind::NoReply, FaultKind::Refuse, FaultKind::Unplug,
                                         FaultKind::WrongLength, FaultKind::DuplicateReply,
                                         FaultKind::StrayReply)),
    CellName);

// The run the matrix is laid over: every read before the first write, the record
// written and read back, the boot-loader cycle, the read-back after it.
TEST(FaultMatrixTable, AFaultFreeRunSucceedsInTheExpectedOrder) {
    const faults::RunOutcome run = faults::RunUpdate(BothDue());
    EXPECT_EQ(run.FinalText(), Updatethread::TextSuccessful);
    ASSERT_GT(RecordWrite(), 1u);
    for (uint32_t i = 1; i < RecordWrite(); ++i) EXPECT_TRUE(faults::IsRead(FullRun()[i - 1].command)) << i;
    EXPECT_LT(RecordWrite(), ToBoot());
    EXPECT_EQ(Prepare(), ToBoot() + 1);
    EXPECT_EQ(Page(), Prepare() + 1);
    EXPECT_EQ(ToMain(), Page() + 1);
    for (uint32_t i = ToMain() + 1; i <= FullRun().size(); ++i) EXPECT_TRUE(faults::IsRead(FullRun()[i - 1].command));
}

}  // namespace

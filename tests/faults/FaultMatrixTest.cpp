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

// The transactions of a run in which both corrections change something, in order.
struct Step {
    CommandCode command;
    uint16_t replyData;  // data bytes after the status byte of a correct reply
};
const std::vector<Step>& FullRun() {
    static const std::vector<Step> steps = [] {
        const std::vector<Step> readThirdRecord = {{CmdGetDeviceInfo, 32},
                                                   {CmdReadMemory, 24},
                                                   {CmdReadRecordMemory, 36},
                                                   {CmdReadRecordMemory, 36},
                                                   {CmdReadRecordMemory, 36}};
        const std::vector<Step> readConfigImage = {{CmdGetDeviceInfo, 32}, {CmdReadMemory, 24},
                                                   {CmdReadMemory, 16},    {CmdReadMemory, 24},
                                                   {CmdReadMemory, 104},   {CmdReadMemory, 91}};
        std::vector<Step> run = readThirdRecord;
        // ReadFlagTable
        run.insert(run.end(), {{CmdGetDeviceInfo, 32}, {CmdReadMemory, 24}, {CmdReadMemory, 12}, {CmdReadMemory, 23}});
        run.insert(run.end(), readConfigImage.begin(), readConfigImage.end());
        // the backup: DeviceInfo and the page in 256-byte chunks
        run.push_back({CmdGetDeviceInfo, 32});
        for (int i = 0; i < 16; ++i) run.push_back({CmdReadMemory, 256});
        // WriteThirdRecord
        run.insert(run.end(), {{CmdGetDeviceInfo, 32},
                               {CmdReadMemory, 24},
                               {CmdReadRecordMemory, 36},
                               {CmdReadRecordMemory, 36},
                               {CmdWriteRecordMemory, 0}});
        // the boot-loader cycle
        run.insert(run.end(), {{CmdRequestBootDevice, 0}, {CmdPrepareWrite, 0}, {CmdWritePage, 0},
                               {CmdRequestMainDevice, 0}});
        // the check that the correction is in place
        run.insert(run.end(), readThirdRecord.begin(), readThirdRecord.end());
        run.insert(run.end(), readConfigImage.begin(), readConfigImage.end());
        return run;
    }();
    return steps;
}
constexpr uint32_t RecordWrite = 37;
constexpr uint32_t ToBoot = 38;
constexpr uint32_t Prepare = 39;
constexpr uint32_t Page = 40;
constexpr uint32_t ToMain = 41;

struct Expected {
    bool success;
    BlockState record;
    BlockState config;
};

// What a sound tool does when transaction `n` (1-based) meets `kind`. The simulated
// firmware acts on a request it does not answer or answers with a wrong length, and
// does nothing with one it refuses or is unplugged from before answering.
Expected Expect(uint32_t n, FaultKind kind) {
    const BlockState recordSoFar = n > RecordWrite ? BlockState::New : BlockState::Old;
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
            if (n == ToBoot || n == ToMain || n == Prepare) return fine;
            if (n == RecordWrite) return {false, BlockState::New, BlockState::Old};
            if (n == Page) return {false, BlockState::New, BlockState::New};
            if (n > ToMain) return unconfirmed;
            return failsEarly;
        case FaultKind::WrongLength:
            // A reply too short for what it must carry is never an acceptance, though
            // the firmware did act on the request.
            if (n == ToBoot || n == ToMain) return fine;
            if (n == RecordWrite) return {false, BlockState::New, BlockState::Old};
            if (n == Page) return {false, BlockState::New, BlockState::New};
            if (n > ToMain) return unconfirmed;
            return failsEarly;
        case FaultKind::Refuse:
        case FaultKind::Unplug:
            if (n >= ToMain) return unconfirmed;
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

// The table above is the run the simulated controller actually sees.
TEST(FaultMatrixTable, MatchesAFaultFreeRun) {
    const faults::RunOutcome run = faults::RunUpdate(BothDue());
    std::vector<CommandCode> seen;
    for (const auto& t : run.log) seen.push_back(t.command);
    std::vector<CommandCode> table;
    for (const auto& s : FullRun()) table.push_back(s.command);
    EXPECT_EQ(seen, table);
    EXPECT_EQ(run.FinalText(), Updatethread::TextSuccessful);
}

}  // namespace

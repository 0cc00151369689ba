// Whole update runs against the simulated controller on a manual clock: the status
// texts the user sees, the controller transactions in order, the controller's
// memory afterwards and the pauses between the texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <thread>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Controller.h"
#include "Memory.h"
#include "Motodevice.h"
#include "Scenarios.h"
#include "RecordingStatus.h"
#include "SimRig.h"
#include "Updatethread.h"

namespace {

using namespace std::chrono_literals;
using namespace Motodevice;
using sim::Block;
using Updatethread::TUpdateThread;
using Ms = std::chrono::milliseconds;

// For the runs whose backups no test looks at.
qs::MemoryBackupStore anyBackups;


// ---- expected transactions ----

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

std::string Line(const sim::Transaction& t) {
    const std::string who = t.personality == sim::Personality::MainDevice ? "Main " : "Boot ";
    switch (t.command) {
        case CmdGetDeviceInfo: return who + "GetDeviceInfo";
        case CmdReadMemory: return who + "ReadMemory " + std::to_string(t.count);
        case CmdReadRecordMemory: return who + "ReadRecordMemory " + std::to_string(t.count);
        case CmdWriteRecordMemory: return who + "WriteRecordMemory " + Hex(t.address) + " " + std::to_string(t.count);
        case CmdWritePage: return who + "WritePage " + Hex(t.address) + " " + std::to_string(t.count);
        case CmdPrepareWrite: return who + "PrepareWrite " + std::to_string(t.address) + " " + std::to_string(t.count);
        case CmdRequestBootDevice: return who + "RequestBootDevice";
        case CmdRequestMainDevice: return who + "RequestMainDevice";
        default: return who + "Command" + std::to_string(t.command);
    }
}

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines Take(const Lines& lines, size_t n) { return Lines(lines.begin(), lines.begin() + n); }

const Lines ReadThird = {"Main GetDeviceInfo", "Main ReadMemory 24", "Main ReadRecordMemory 36",
                         "Main ReadRecordMemory 36", "Main ReadRecordMemory 36"};
const Lines FlagTable = {"Main GetDeviceInfo", "Main ReadMemory 24", "Main ReadMemory 12", "Main ReadMemory 23"};
const Lines ConfigImage = {"Main GetDeviceInfo", "Main ReadMemory 24", "Main ReadMemory 16",
                           "Main ReadMemory 24",  "Main ReadMemory 104", "Main ReadMemory 91"};
const Lines PageChunks = [] {
    Lines lines;
    for (int i = 0; i < 16; ++i) lines.push_back("Main ReadMemory 256");
    return lines;
}();
// The backup before the first write: DeviceInfo and the page at the ConfigBase in
// 256-byte chunks, twice.
const Lines BackupPass = Lines{"Main GetDeviceInfo"} + PageChunks;
const Lines BackupReads = BackupPass + BackupPass;
// The record, written where both walks found it, then read back twice.
const Lines RecordBack = {"Main GetDeviceInfo", "Main ReadRecordMemory 36"};
const Lines WriteThird = Lines{"Main WriteRecordMemory 0x6A00 36"} + RecordBack + RecordBack;
const Lines ToBoot = {"Main RequestBootDevice"};
const Lines Prepare = {"Boot PrepareWrite 8 1"};
const Lines Page = {"Boot WritePage 0x8000 4096"};
const Lines ToMain = {"Boot RequestMainDevice"};

// ---- expected texts ----

const std::string Show = std::string("show ") + Updatethread::TextInstalling;
const std::string Installing = Updatethread::TextInstalling;
const std::string RequestingBoot = Updatethread::TextRequestingBoot;
const std::string FoundBoot = Updatethread::TextFoundBoot;
const std::string RequestingMain = Updatethread::TextRequestingMain;
const std::string Successful = Updatethread::TextSuccessful;
const std::string Error = Updatethread::TextError;
const std::string Close = "close";

const Lines CycleTexts = {RequestingBoot, FoundBoot, Installing, RequestingMain};

// ---- the memory a run should leave ----

// The page the boot loader should receive: the image with its header made
// contiguous and the marked records' bit set, then zeros.
std::vector<uint8_t> ExpectedPage(const sim::DeviceMemory& before, const sim::MemoryBuilder& layout) {
    std::vector<uint8_t> page;
    auto put32 = [&page](uint32_t v) {
        for (int i = 0; i < 4; ++i) page.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t base = layout.AddressOf(Block::ConfigHeader);
    put32(16);
    put32(base + 16);
    put32(base + 40);
    put32(base + 144);
    for (Block b : {Block::ConfigSectionA, Block::ConfigSectionB, Block::ConfigSectionC}) {
        const auto bytes = before.Get(layout.AddressOf(b), sim::BlockSize(b));
        page.insert(page.end(), bytes.begin(), bytes.end());
    }
    const uint32_t table = layout.AddressOf(Block::FlagTable);
    const uint32_t count = std::min<uint32_t>(before.Get8(table + sim::FlagTableCountOffset), 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (before.Get8(table + sim::FlagTableFlagsOffset + i) == 1) {
            page[40 + sim::ConfigRecordBitsInSectionB(i)] |= sim::ConfigRecordUpdateBit;
        }
    }
    page.resize(PageSize, 0);
    return page;
}

// ---- the cases ----

struct RunCase {
    const char* name;
    std::function<sim::ScenarioSetup()> setup;
    Lines texts;
    Lines log;
    int result;
    bool recordWritten;
    bool pageWritten;
    bool ran = true;
    bool backupFails = false;  // the backup store cannot keep the backup
};

sim::ScenarioSetup Base(std::function<void(sim::MemoryBuilder&)> memory,
                        std::vector<sim::Fault> faults = {}) {
    sim::ScenarioSetup setup;
    memory(setup.memory);
    setup.faults = std::move(faults);
    return setup;
}

// Both corrections have work: the ThirdRecord flag is set and ConfigRecord 1
// (byte 21 = 0x41) is marked.
void BothDue(sim::MemoryBuilder& b) { b.ThirdRecordFlag(7).Flag(1, 1); }
void RecordDue(sim::MemoryBuilder& b) { b.ThirdRecordFlag(7); }
void ConfigDue(sim::MemoryBuilder& b) { b.Flag(1, 1); }
void NothingDue(sim::MemoryBuilder&) {}

sim::Fault Refuse(CommandCode command, uint32_t occurrence = 0) {
    return sim::Fault::OnCommand(sim::FaultKind::Refuse, command, occurrence);
}
sim::Fault Silent(CommandCode command, uint32_t occurrence = 0) {
    return sim::Fault::OnCommand(sim::FaultKind::NoReply, command, occurrence);
}

// One whole run of the worker on `rig`, keeping its backups in `kept`: its result and detail.
std::pair<int, std::string> RunToEnd(sim::SimRig& rig, qs::MemoryBackupStore& kept) {
    sim::RecordingStatus sink(&rig.clock());
    TUpdateThread worker(false, &rig.device(), sink, rig.clock(), kept);
    while (!worker.Finished()) std::this_thread::yield();
    return {worker.Result(), worker.Detail()};
}

// Nothing but reads reached the controller.
void ExpectOnlyReads(sim::SimRig& rig) {
    for (const auto& t : rig.controller().Log()) {
        EXPECT_TRUE(t.command == CmdGetDeviceInfo || t.command == CmdReadMemory || t.command == CmdReadRecordMemory)
            << t.Describe();
    }
}

// Everything the plan rests on is read twice.
const Lines PlanPass = ReadThird + FlagTable + ConfigImage;
const Lines ReadPlan = PlanPass + PlanPass;
const Lines Cycle = ToBoot + Prepare + Page + ToMain;
// Read back once the controller is back: whatever was written, twice.
const Lines CheckBothPass = RecordBack + PageChunks;
const Lines CheckBoth = CheckBothPass + CheckBothPass;
const Lines CheckPage = Lines{"Main GetDeviceInfo"} + PageChunks + Lines{"Main GetDeviceInfo"} + PageChunks;
const Lines FullLog = ReadPlan + BackupReads + WriteThird + Cycle + CheckBoth;
const Lines FullTexts = Lines{Show} + CycleTexts + Lines{Successful, Close};
const Lines ErrorAtOnce = {Show, Error, Close};
const Lines ErrorAfterCycle = Lines{Show} + CycleTexts + Lines{Error, Close};

std::vector<RunCase> Cases() {
    using Updatethread::BackupFailed;
    using Updatethread::NotInPlace;
    using Updatethread::PageOutsideMemory;
    return {
        // ---- success paths ----
        {"BothCorrections", [] { return Base(BothDue); }, FullTexts, FullLog, 0, true, true},
        {"RecordOnly", [] { return Base(RecordDue); }, {Show, Successful, Close},
         ReadPlan + BackupReads + WriteThird, 0, true, false},
        {"ConfigOnly", [] { return Base(ConfigDue); }, FullTexts, ReadPlan + BackupReads + Cycle + CheckPage, 0, false,
         true},
        // Nothing to change: nothing written, no backup, nothing read back.
        {"NothingToDo", [] { return Base(NothingDue); }, {Show, Successful, Close}, ReadPlan, 0, false, false},
        // A flag value of 2 does not mark; record 1 lacks the bit but is not marked.
        {"FlagTwoDoesNotMark", [] { return Base([](auto& b) { b.FlagCount(2).Flag(0, 1).Flag(1, 2); }); },
         {Show, Successful, Close}, ReadPlan, 0, false, false},
        // Silence after PrepareWrite counts as acceptance: the page is written.
        {"PrepareWriteSilent", [] { return Base(BothDue, {Silent(CmdPrepareWrite)}); }, FullTexts, FullLog, 0,
         true, true},

        // The simulator's named scenarios that these rows do not already cover.
        {"ScenarioBoth", [] { return sim::MakeScenario("both"); }, FullTexts, FullLog, 0, true, true},
        // A count past the four records of section B: the four are corrected,
        // nothing beyond the FlagTable or the section is touched.
        {"ScenarioFlagCount12", [] { return sim::MakeScenario("flagcount-12"); }, FullTexts,
         ReadPlan + BackupReads + Cycle + CheckPage, 0, false, true},

        // ---- failures ----
        {"ScenarioSilent", [] { return sim::MakeScenario("silent"); }, ErrorAtOnce, Take(ReadThird, 1), -1, false,
         false},
        {"ScenarioReadRefused", [] { return sim::MakeScenario("read-refused"); }, ErrorAtOnce, Take(ReadThird, 2),
         -1, false, false},
        {"ScenarioChainOutOfRange", [] { return sim::MakeScenario("chain-out-of-range"); }, ErrorAtOnce,
         Take(ReadThird, 2), -1, false, false},
        // The page write breaks off when the controller leaves; it never comes back.
        {"ScenarioUnplugMidWrite", [] { return sim::MakeScenario("unplug-mid-write"); }, ErrorAfterCycle,
         ReadPlan + BackupReads + WriteThird + ToBoot + Prepare + Lines{"Boot WritePage*"}, -2, true, false},
        // A page that would run past 0xFFFF: refused before anything is written, the
        // record included, and before the boot loader is asked for.
        {"ScenarioConfigBaseHigh", [] { return sim::MakeScenario("config-base-high"); }, ErrorAtOnce, ReadPlan,
         PageOutsideMemory, false, false},
        // The boot loader acknowledges the page but keeps the old one: the read-back
        // after the cycle finds it, in as many passes as it makes before it gives up.
        {"ScenarioWriteNotKept", [] { return sim::MakeScenario("write-not-kept"); }, ErrorAfterCycle,
         ReadPlan + BackupReads + WriteThird + Cycle + CheckBoth + CheckBoth, NotInPlace, true, false},
        {"NoMainDevice",
         [] {
             auto s = Base(BothDue);
             s.options.start = sim::Personality::BootDevice;
             return s;
         },
         {}, {}, 0, false, false, false},
        // Whatever breaks the ThirdRecord read, the run's result is -1.
        {"ThirdRecordOutOfRange", [] { return Base([](auto& b) { BothDue(b); b.StoreLink(Block::ThirdRecord, 0x7400); }); },
         ErrorAtOnce, Take(ReadThird, 4), -1, false, false},
        {"ThirdRecordRefused", [] { return Base(BothDue, {Refuse(CmdReadRecordMemory, 3)}); }, ErrorAtOnce,
         ReadThird, -1, false, false},
        {"DeviceInfoSilent", [] { return Base(BothDue, {Silent(CmdGetDeviceInfo, 1)}); }, ErrorAtOnce,
         Take(ReadThird, 1), -1, false, false},
        {"WriteThirdRecordRefused", [] { return Base(BothDue, {Refuse(CmdWriteRecordMemory)}); }, ErrorAtOnce,
         ReadPlan + BackupReads + Take(WriteThird, 1), -2, false, false},
        // Every read comes before the first write: a failed read leaves nothing written.
        {"FlagTableOutOfRange", [] { return Base([](auto& b) { BothDue(b); b.StoreLink(Block::FlagTable, 0x7FFF); }); },
         ErrorAtOnce, ReadThird + Take(FlagTable, 3), -1, false, false},
        {"FlagTableRefused", [] { return Base(BothDue, {Refuse(CmdReadMemory, 4)}); }, ErrorAtOnce,
         ReadThird + FlagTable, -2, false, false},
        {"ConfigSectionASize", [] { return Base([](auto& b) { BothDue(b); b.SizeField(Block::ConfigSectionA, 25); }); },
         ErrorAtOnce, ReadThird + FlagTable + Take(ConfigImage, 4), -3, false, false},
        {"ConfigHeaderSize", [] { return Base([](auto& b) { ConfigDue(b); b.SizeField(Block::ConfigHeader, 17); }); },
         ErrorAtOnce, ReadThird + FlagTable + Take(ConfigImage, 3), -2, false, false},
        {"ConfigSectionBOutOfRange",
         [] { return Base([](auto& b) { ConfigDue(b); b.StoreLink(Block::ConfigSectionB, 0x7FFF); }); }, ErrorAtOnce,
         ReadThird + FlagTable + Take(ConfigImage, 4), -4, false, false},
        {"ConfigBaseOutOfRange",
         [] { return Base([](auto& b) { ConfigDue(b); b.StoreLink(Block::ConfigHeader, 0x80008000); }); }, ErrorAtOnce,
         ReadThird + FlagTable + Take(ConfigImage, 2), -1, false, false},
        // The backup's page read fails, or the backup cannot be kept: nothing is written.
        // (ReadMemory 19: nine in each pass of the plan, then the backup's first chunk.)
        {"BackupPageReadRefused", [] { return Base(BothDue, {Refuse(CmdReadMemory, 19)}); }, ErrorAtOnce,
         ReadPlan + Take(BackupReads, 2), -2, false, false},
        {"BackupNotKept", [] { return Base(BothDue); }, ErrorAtOnce, ReadPlan + BackupReads, BackupFailed, false,
         false, true, true},
        {"BootDeviceNeverComes",
         [] {
             auto s = Base(BothDue);
             s.options.toBoot.never = true;
             return s;
         },
         {Show, RequestingBoot, Error, Close}, ReadPlan + BackupReads + WriteThird + ToBoot, -1, true, false},
        {"ComesBackAsMainDevice",
         [] {
             auto s = Base(BothDue);
             s.options.toBoot.wrongPersonality = true;
             return s;
         },
         {Show, RequestingBoot, Error, Close}, ReadPlan + BackupReads + WriteThird + ToBoot, -1, true, false},
        // The controller is brought back to normal operation whatever became of the write.
        {"PrepareWriteRefused", [] { return Base(BothDue, {Refuse(CmdPrepareWrite)}); }, ErrorAfterCycle,
         ReadPlan + BackupReads + WriteThird + ToBoot + Prepare + ToMain, -1, true, false},
        {"PageRefused", [] { return Base(BothDue, {Refuse(CmdWritePage)}); }, ErrorAfterCycle,
         ReadPlan + BackupReads + WriteThird + Cycle, -2, true, false},
        {"PageSilent", [] { return Base(BothDue, {Silent(CmdWritePage)}); }, ErrorAfterCycle,
         ReadPlan + BackupReads + WriteThird + Cycle, -1, true, true},
        {"MainDeviceNeverComes",
         [] {
             auto s = Base(BothDue);
             s.options.toMain.never = true;
             return s;
         },
         ErrorAfterCycle, ReadPlan + BackupReads + WriteThird + Cycle, -2, true, true},
        // A missing MainDevice replaces any earlier code.
        {"PrepareRefusedAndMainNeverComes",
         [] {
             auto s = Base(BothDue, {Refuse(CmdPrepareWrite)});
             s.options.toMain.never = true;
             return s;
         },
         ErrorAfterCycle, ReadPlan + BackupReads + WriteThird + ToBoot + Prepare + ToMain, -2, true, false},
        // The record written cannot be read back: nothing more is written.
        // (ReadRecordMemory 7: three in each pass of the plan, then the read-back.)
        {"RecordReadBackRefused", [] { return Base(BothDue, {Refuse(CmdReadRecordMemory, 7)}); }, ErrorAtOnce,
         ReadPlan + BackupReads + Take(WriteThird, 3), NotInPlace, true, false},
        // Written and back, but the record cannot be read back: not reported as success.
        {"CheckReadRefused", [] { return Base(BothDue, {Refuse(CmdReadRecordMemory, 9)}); }, ErrorAfterCycle,
         ReadPlan + BackupReads + WriteThird + Cycle + RecordBack, NotInPlace, true, true},
    };
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class UpdateRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(UpdateRun, TextsTransactionsAndMemory) {
    const RunCase& c = GetParam();
    const sim::ScenarioSetup setup = c.setup();
    const sim::DeviceMemory before = setup.memory.Build();
    sim::SimRig rig(setup);
    sim::RecordingStatus sink(&rig.clock());
    qs::MemoryBackupStore kept;
    qs::FailingBackupStore full("cannot write /backups/x.json: No space left on device");
    {
        TUpdateThread worker(false, &rig.device(), sink, rig.clock(),
                             c.backupFails ? static_cast<qs::BackupStore&>(full) : kept);
        while (!worker.Finished()) std::this_thread::yield();
        if (c.backupFails) {
            EXPECT_NE(worker.Detail().find("No space left on device"), std::string::npos) << worker.Detail();
        }
        // The outcome as the command line sees it; the user sees only the texts.
        EXPECT_EQ(worker.Ran(), c.ran);
        if (c.ran) {
            EXPECT_EQ(worker.Result(), c.result);
        }
    }

    EXPECT_EQ(sink.Calls(), c.texts);
    Lines log;
    for (const auto& t : rig.controller().Log()) log.push_back(Line(t));
    // A line ending in '*' stands for any transaction that starts so (one the
    // controller saw only in part).
    for (size_t i = 0; i < c.log.size() && i < log.size(); ++i) {
        const std::string& want = c.log[i];
        if (!want.empty() && want.back() == '*' && log[i].starts_with(want.substr(0, want.size() - 1))) {
            log[i] = want;
        }
    }
    EXPECT_EQ(log, c.log);

    sim::DeviceMemory expected = before;
    if (c.recordWritten) {
        expected.Set8(setup.memory.AddressOf(Block::ThirdRecord) + sim::ThirdRecordFlagOffset, 0);
    }
    if (c.pageWritten) {
        expected.Set(setup.memory.AddressOf(Block::ConfigHeader), ExpectedPage(before, setup.memory));
    }
    const sim::DeviceMemory after = rig.controller().Memory();
    for (uint32_t a = 0; a < sim::AddressSpaceSize; ++a) {
        ASSERT_EQ(after.Get8(a), expected.Get8(a)) << "first difference at " << Hex(a);
    }

    // A run that read the whole page for its backup kept exactly one, holding what
    // the writes replace.
    const bool backedUp = !c.backupFails && std::search(c.log.begin(), c.log.end(), BackupReads.begin(),
                                                        BackupReads.end()) != c.log.end();
    const auto backups = kept.Stored();
    ASSERT_EQ(backups.size(), backedUp ? 1u : 0u);
    if (backedUp) {
        const qs::Backup& b = backups[0];
        const uint32_t record = setup.memory.AddressOf(Block::ThirdRecord);
        const uint32_t base = setup.memory.AddressOf(Block::ConfigHeader);
        EXPECT_EQ(b.thirdRecordAddress, record);
        EXPECT_EQ(std::vector<uint8_t>(b.thirdRecord.begin(), b.thirdRecord.end()), before.Get(record, RecordSize));
        EXPECT_EQ(b.configBase, base);
        EXPECT_EQ(std::vector<uint8_t>(b.page.begin(), b.page.end()), before.Get(base, PageSize));
        EXPECT_EQ(std::vector<uint8_t>(b.flagTable.begin(), b.flagTable.end()),
                  before.Get(setup.memory.AddressOf(Block::FlagTable), FlagTableSize));
        EXPECT_EQ(b.deviceInfo, before.deviceInfo);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, UpdateRun, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The page bound at its edge: a ConfigBase of 0xF000 ends its page at 0xFFFF and is
// written; one byte higher, nothing is written at all, the record included.
TEST(UpdateThread, TheLastPageInsideMemoryIsWrittenAndOneByteHigherNothingIs) {
    for (const uint32_t base : {0xF000u, 0xF001u}) {
        SCOPED_TRACE(Hex(base));
        auto setup = Base(BothDue);
        setup.memory.Place(Block::ConfigHeader, base)
            .Place(Block::ConfigSectionA, 0xF100)
            .Place(Block::ConfigSectionB, 0xF200)
            .Place(Block::ConfigSectionC, 0xF300);
        const sim::DeviceMemory before = setup.memory.Build();
        sim::SimRig rig(setup);
        qs::MemoryBackupStore kept;
        const auto [result, detail] = RunToEnd(rig, kept);
        if (base == 0xF000u) {
            EXPECT_EQ(result, 0) << detail;
            EXPECT_EQ(rig.controller().PagesWritten(), 1u);
            EXPECT_EQ(rig.controller().Memory().Get(base, PageSize), ExpectedPage(before, setup.memory));
            ASSERT_EQ(kept.Stored().size(), 1u);
            EXPECT_EQ(kept.Stored()[0].configBase, base);
        } else {
            EXPECT_EQ(result, Updatethread::PageOutsideMemory);
            EXPECT_NE(detail.find("0xF001"), std::string::npos) << detail;
            EXPECT_EQ(rig.controller().Memory().bytes, before.bytes);
            EXPECT_TRUE(kept.Stored().empty());
            ExpectOnlyReads(rig);
        }
    }
}

// The record bound at its edge: a ThirdRecord at 0x73DC ends at 0x73FF and is
// written; one byte higher its last byte would lie past the record area, and
// nothing is written at all, the page included. (The chain checks only where each
// link starts, so 0x73DD passes the walk.)
TEST(UpdateThread, TheLastRecordInsideTheAreaIsWrittenAndOneByteHigherNothingIs) {
    struct Case {
        uint32_t record;
        int result;
    };
    for (const Case c : {Case{0x73DC, 0}, Case{0x73DD, Updatethread::RecordOutsideArea}}) {
        SCOPED_TRACE(Hex(c.record));
        auto setup = Base(BothDue);
        setup.memory.Place(Block::FlagDirectory, 0x7600).Place(Block::ThirdRecord, c.record);
        const sim::DeviceMemory before = setup.memory.Build();
        sim::SimRig rig(setup);
        qs::MemoryBackupStore kept;
        const auto [result, detail] = RunToEnd(rig, kept);
        EXPECT_EQ(result, c.result) << detail;
        if (c.result == 0) {
            EXPECT_EQ(rig.controller().Memory().Get8(c.record + sim::ThirdRecordFlagOffset), 0);
            EXPECT_EQ(rig.controller().PagesWritten(), 1u);
            ASSERT_EQ(kept.Stored().size(), 1u);
            EXPECT_EQ(kept.Stored()[0].thirdRecordAddress, c.record);
        } else {
            EXPECT_NE(detail.find("0x73DD"), std::string::npos) << detail;
            EXPECT_EQ(rig.controller().Memory().bytes, before.bytes);
            EXPECT_TRUE(kept.Stored().empty());
            ExpectOnlyReads(rig);
        }
    }
}

// The boot loader stores the page with one byte wrong outside every flag: the
// read-back of the whole page finds it and names its address.
TEST(UpdateThread, APageStoredWithOneByteWrongIsAnErrorNamingTheAddress) {
    sim::SimRig rig("page-stored-wrong");
    sim::RecordingStatus sink(&rig.clock());
    TUpdateThread worker(false, &rig.device(), sink, rig.clock(), anyBackups);
    while (!worker.Finished()) std::this_thread::yield();
    EXPECT_EQ(worker.Result(), Updatethread::NotInPlace);
    EXPECT_NE(worker.Detail().find("the configuration page differs from what was written at 0x80C8"),
              std::string::npos)
        << worker.Detail();
}

TEST(UpdateThread, PausesBetweenTexts) {
    sim::SimRig rig(Base(BothDue));
    sim::RecordingStatus sink(&rig.clock());
    { TUpdateThread worker(false, &rig.device(), sink, rig.clock(), anyBackups); }
    ASSERT_EQ(sink.Calls(), FullTexts);
    const auto t = sink.Times();
    EXPECT_EQ(t[3] - t[2], 1000ms) << "Found Boot Device is shown for a second";
    EXPECT_GE(t[4] - t[3], 2000ms) << "then Installing Update... for two before the write";
    EXPECT_EQ(t[6] - t[5], 2000ms) << "the final text stays two seconds";
}

TEST(UpdateThread, GivesUpWaitingForTheBootLoaderAfter30Seconds) {
    auto setup = Base(BothDue);
    setup.options.toBoot.never = true;
    sim::SimRig rig(setup);
    sim::RecordingStatus sink(&rig.clock());
    { TUpdateThread worker(false, &rig.device(), sink, rig.clock(), anyBackups); }
    ASSERT_EQ(sink.Calls(), (Lines{Show, RequestingBoot, Error, Close}));
    const auto t = sink.Times();
    EXPECT_GE(t[2] - t[1], 30000ms);
    EXPECT_LE(t[2] - t[1], 30000ms + 1100ms);  // the request's own wait for a reply, and one poll
}

TEST(UpdateThread, WithoutDeviceEndsAtOnce) {
    qs::ManualClock clock;
    sim::RecordingStatus sink(&clock);
    bool called = false;
    TUpdateThread worker(false, nullptr, sink, clock, anyBackups, [&called] { called = true; });
    while (!worker.Finished()) std::this_thread::yield();
    EXPECT_FALSE(worker.Ran());
    EXPECT_TRUE(sink.Calls().empty());
    EXPECT_EQ(clock.Now(), 0ms);
}

TEST(UpdateThread, SuspendedRunWaitsForStartAndCallsBackLast) {
    sim::SimRig rig(Base(NothingDue));
    sim::RecordingStatus sink(&rig.clock());
    std::atomic<int> callbacks{0};
    std::atomic<bool> finishedSeenInCallback{false};
    std::optional<TUpdateThread> worker;
    worker.emplace(true, &rig.device(), sink, rig.clock(), anyBackups, [&] {
        finishedSeenInCallback = worker->Finished();
        ++callbacks;
    });
    EXPECT_FALSE(worker->Finished());
    EXPECT_TRUE(rig.controller().Log().empty());
    worker->Start();
    worker->Start();  // a second start changes nothing
    worker.reset();
    EXPECT_EQ(callbacks.load(), 1);
    EXPECT_TRUE(finishedSeenInCallback.load());
    EXPECT_EQ(sink.Calls(), (Lines{Show, Successful, Close}));
}

// A window front end runs each status call on its main thread while the worker
// waits, and keeps serving them until the finished callback tells it the run is over.
class MainThreadSink final : public qs::StatusSink {
public:
    void ShowStatusWindow(const std::string& text) override { RunOnMain("show " + text); }
    void UpdateStatusWindow(const std::string& text) override { RunOnMain(text); }
    void CloseStatusWindow() override { RunOnMain("close"); }

    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        cv_.notify_all();
    }
    // The main thread's event loop: serves calls until the run has finished.
    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return finished_ || pending_.has_value(); });
            if (pending_) {
                shown_.push_back(*pending_);
                onMain_.push_back(std::this_thread::get_id());
                pending_.reset();
                cv_.notify_all();
            } else if (finished_) {
                return;
            }
        }
    }
    std::vector<std::string> shown_;
    std::vector<std::thread::id> onMain_;

private:
    void RunOnMain(std::string call) {
        std::unique_lock lock(mutex_);
        pending_ = std::move(call);
        cv_.notify_all();
        cv_.wait(lock, [this] { return !pending_.has_value(); });
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::string> pending_;
    bool finished_ = false;
};

TEST(UpdateThread, StatusCallsRunOnTheServingThreadUntilTheFinishedCallback) {
    sim::SimRig rig(Base(BothDue));
    MainThreadSink sink;
    TUpdateThread worker(false, &rig.device(), sink, rig.clock(), anyBackups, [&sink] { sink.Finish(); });
    sink.Serve();
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(sink.shown_, FullTexts);
    for (const auto& id : sink.onMain_) EXPECT_EQ(id, std::this_thread::get_id());
}

// ---- the named scenarios of the simulated controller ----

class NamedScenario : public ::testing::TestWithParam<sim::ScenarioInfo> {};

// Every named scenario ends as its description says, with the matching texts.
TEST_P(NamedScenario, EndsAsDescribed) {
    const sim::ScenarioInfo& info = GetParam();
    sim::SimRig rig(info.name);
    sim::RecordingStatus sink(&rig.clock());
    std::optional<TUpdateThread> worker;
    worker.emplace(false, &rig.device(), sink, rig.clock(), anyBackups);
    worker.reset();

    const auto calls = sink.Calls();
    if (info.outcome == sim::Outcome::NoStart) {
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(rig.controller().Log().empty());
        return;
    }
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), Show);
    EXPECT_EQ(calls[calls.size() - 2], info.outcome == sim::Outcome::Success ? Successful : Error);
    EXPECT_EQ(calls.back(), Close);
    const bool cycled = std::find(calls.begin(), calls.end(), RequestingBoot) != calls.end();
    EXPECT_EQ(cycled, info.bootCycle);

    bool recordWritten = false;
    for (const auto& t : rig.controller().Log()) {
        if (t.command == CmdWriteRecordMemory && t.status == 0) recordWritten = true;
    }
    EXPECT_EQ(recordWritten, info.recordWritten);
    // What the controller kept, not what it acknowledged (write-not-kept acknowledges).
    EXPECT_EQ(rig.controller().PagesWritten(), info.pageWritten ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, NamedScenario, ::testing::ValuesIn(sim::Scenarios()),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : info.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

}  // namespace

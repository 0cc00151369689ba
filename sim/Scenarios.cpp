#include "Scenarios.h"

#include <algorithm>
#include <stdexcept>

#include "Motodevice.h"

namespace sim {

namespace md = Motodevice;

namespace {

// ThirdRecord flag set; ConfigRecords 0 and 2 marked and lacking bit 0x02,
// record 1 lacking it but not marked, record 3 flagged with 2 (which does not mark).
void Both(ScenarioSetup& s) {
    s.memory.ThirdRecordFlag(7).RecordBits(0, 0x41).RecordBits(1, 0x41).RecordBits(2, 0x10).RecordBits(3, 0x00);
}

void None(ScenarioSetup&) {}

void RecordOnly(ScenarioSetup& s) { s.memory.ThirdRecordFlag(1); }

void ConfigOnly(ScenarioSetup& s) { s.memory.RecordBits(0, 0x41); }

void NoBootReturn(ScenarioSetup& s) {
    Both(s);
    s.options.toBoot.never = true;
}

void NoMainReturn(ScenarioSetup& s) {
    Both(s);
    s.options.toMain.never = true;
}

void PrepareRefused(ScenarioSetup& s) {
    Both(s);
    s.faults.push_back(Fault::OnCommand(FaultKind::Refuse, md::CmdPrepareWrite));
}

void PageRefused(ScenarioSetup& s) {
    Both(s);
    s.faults.push_back(Fault::OnCommand(FaultKind::Refuse, md::CmdWritePage));
}

void ReadRefused(ScenarioSetup& s) {
    Both(s);
    s.faults.push_back(Fault::OnCommand(FaultKind::Refuse, md::CmdReadMemory, 1));
}

void Silent(ScenarioSetup& s) {
    Both(s);
    s.faults.push_back(Fault::AtTransaction(FaultKind::NoReply, 0));
}

void UnplugMidWrite(ScenarioSetup& s) {
    Both(s);
    Fault cut = Fault::OnCommand(FaultKind::Unplug, md::CmdWritePage, 1);
    cut.afterReports = 30;  // of the 69 reports of a page with 65-byte reports
    s.faults.push_back(cut);
}

void FlagCount12(ScenarioSetup& s) {
    s.memory.FlagCount(12).RecordBits(0, 0x41).RecordBits(1, 0x40).RecordBits(2, 0x43).RecordBits(3, 0x00);
    for (uint32_t i = 0; i < 12; ++i) s.memory.Flag(i, 1);
}

// The configuration sits at the top of memory: every link and size is right, but
// the page at the ConfigBase would run 2 KiB past 0xFFFF.
void ConfigBaseHigh(ScenarioSetup& s) {
    Both(s);
    s.memory.Place(Block::ConfigHeader, 0xF800)
        .Place(Block::ConfigSectionA, 0xF900)
        .Place(Block::ConfigSectionB, 0xFA00)
        .Place(Block::ConfigSectionC, 0xFB00);
}

void NoNotices(ScenarioSetup& s) {
    Both(s);
    s.notices = false;
}

void WriteNotKept(ScenarioSetup& s) {
    Both(s);
    s.options.keepsPageWrites = false;
}

// The boot loader acknowledges the page but keeps one byte of ConfigSectionC
// inverted: no flag is affected, the configuration is still wrong.
void PageStoredWrong(ScenarioSetup& s) {
    Both(s);
    s.options.pageByteWrongAt = PageStoredWrongOffset;
}

// Paced like a full-speed device, the SecondRecord's reply comes twice: the copy
// goes out just after the next ReadRecordMemory request, so the ThirdRecord's read
// sees the SecondRecord's bytes first.
void ReplyTwice(ScenarioSetup& s) {
    Both(s);
    s.options.pacing = true;
    s.faults.push_back(Fault::OnCommand(FaultKind::DuplicateAfterNext, md::CmdReadRecordMemory, 2));
}

// Paced, the SecondRecord's reply comes only after its wait, when the next
// ReadRecordMemory request arrives: this run fails at that read, and the reply
// answers the next run's first ReadRecordMemory instead.
void ReplyLate(ScenarioSetup& s) {
    Both(s);
    s.options.pacing = true;
    s.faults.push_back(Fault::OnCommand(FaultKind::LateReply, md::CmdReadRecordMemory, 2));
}

// `both` as a correct update leaves it: the flag byte clear and, at the ConfigBase,
// the page with the contiguous header and the marked records' bit set. Restoring a
// backup of `both` onto it has to put back the record and the page.
void Updated(ScenarioSetup& s) {
    Both(s);
    const DeviceMemory before = s.memory.Build();
    const Placement& at = s.memory.placement();
    std::vector<uint8_t> page(md::PageSize, 0);
    auto put32 = [&page](size_t offset, uint32_t v) {
        for (int k = 0; k < 4; ++k) page[offset + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    const uint32_t base = at.configHeader;
    put32(0, md::ConfigHeaderSize);
    uint32_t offset = md::ConfigHeaderSize;
    size_t link = 4;
    for (Block b : {Block::ConfigSectionA, Block::ConfigSectionB, Block::ConfigSectionC}) {
        put32(link, base + offset);
        const auto bytes = before.Get(at[b], BlockSize(b));
        std::copy(bytes.begin(), bytes.end(), page.begin() + offset);
        offset += BlockSize(b);
        link += 4;
    }
    const uint32_t sectionB = md::ConfigHeaderSize + md::ConfigSectionASize;
    const uint32_t count = std::min<uint32_t>(before.Get8(at.flagTable + FlagTableCountOffset), ConfigRecordCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (before.Get8(at.flagTable + FlagTableFlagsOffset + i) == 1)
            page[sectionB + ConfigRecordBitsInSectionB(i)] |= ConfigRecordUpdateBit;
    }
    s.memory.ThirdRecordFlag(0);
    for (uint32_t i = 0; i < md::PageSize; ++i) s.memory.Byte(base + i, page[i]);
}

void ChainOutOfRange(ScenarioSetup& s) {
    Both(s);
    s.memory.StoreLink(Block::FirstRecord, RecordAreaEnd);
}

}  // namespace

const std::vector<ScenarioInfo>& Scenarios() {
    static const std::vector<ScenarioInfo> table = {
        {"both", "ThirdRecord flag set and two marked ConfigRecords lack bit 0x02: full boot-loader cycle",
         Outcome::Success, true, true, true, Both},
        {"none", "nothing to correct: nothing is written", Outcome::Success, false, false, false, None},
        {"record-only", "only the ThirdRecord flag is set: the record is written, no boot-loader cycle",
         Outcome::Success, false, true, false, RecordOnly},
        {"config-only", "only ConfigRecord 0 lacks bit 0x02: boot-loader cycle, ThirdRecord untouched",
         Outcome::Success, true, false, true, ConfigOnly},
        {"no-boot-return", "as both, but the controller never comes back as BootDevice",
         Outcome::Error, true, true, false, NoBootReturn},
        {"no-main-return", "as both, but the controller never comes back as MainDevice",
         Outcome::Error, true, true, true, NoMainReturn},
        {"prepare-refused", "as both, but PrepareWrite is refused", Outcome::Error, true, true, false,
         PrepareRefused},
        {"page-refused", "as both, but WritePage is refused", Outcome::Error, true, true, false, PageRefused},
        {"read-refused", "as both, but the first ReadMemory is refused", Outcome::Error, false, false, false,
         ReadRefused},
        {"silent", "as both, but the controller never answers", Outcome::Error, false, false, false, Silent},
        {"unplug-mid-write", "as both, but the controller is unplugged half-way through the page write",
         Outcome::Error, true, true, false, UnplugMidWrite},
        {"flagcount-12", "FlagTable count 12 with every flag 1; records 0, 1 and 3 lack bit 0x02",
         Outcome::Success, true, false, true, FlagCount12},
        {"chain-out-of-range", "as both, but the FirstRecord link is 0x7400 (out of range)", Outcome::Error,
         false, false, false, ChainOutOfRange},
        {"config-base-high", "as both, but the configuration starts at 0xF800: its page would pass 0xFFFF",
         Outcome::Error, false, false, false, ConfigBaseHigh},
        {"updated", "both as a correct update leaves it (restore a backup of both onto it)", Outcome::Success,
         false, false, false, Updated},
        {"no-notices", "as both, but the bus gives no device notices: the host reconnects by itself",
         Outcome::Success, true, true, true, NoNotices},
        {"write-not-kept", "as both, but the boot loader acknowledges the page and keeps the old one",
         Outcome::Error, true, true, false, WriteNotKept},
        {"page-stored-wrong",
         "as both, but the boot loader stores the page with one byte wrong outside the flags (ConfigBase + 0xC8)",
         Outcome::Error, true, true, true, PageStoredWrong},
        {"reply-twice",
         "as both, paced; the SecondRecord's reply comes again as the answer to the next ReadRecordMemory",
         Outcome::Success, true, true, true, ReplyTwice},
        {"reply-late",
         "as both, paced; the SecondRecord's reply misses its wait and answers the next ReadRecordMemory",
         Outcome::Error, false, false, false, ReplyLate},
    };
    return table;
}

const ScenarioInfo* FindScenario(std::string_view name) {
    for (const ScenarioInfo& s : Scenarios())
        if (s.name == name) return &s;
    return nullptr;
}

ScenarioSetup MakeScenario(std::string_view name) {
    const ScenarioInfo* info = FindScenario(name);
    if (!info)
        throw std::invalid_argument("unknown scenario \"" + std::string(name) + "\" (known: " + ScenarioNames() + ")");
    ScenarioSetup setup;
    info->apply(setup);
    return setup;
}

std::string ScenarioNames() {
    std::string names;
    for (const ScenarioInfo& s : Scenarios()) {
        if (!names.empty()) names += ", ";
        names += s.name;
    }
    return names;
}

std::unique_ptr<Controller> StartController(SimBus& bus, ScenarioSetup setup) {
    bus.SetNoticesAvailable(setup.notices);
    const bool plugIn = setup.options.plugIn;
    setup.options.plugIn = false;
    auto controller = std::make_unique<Controller>(bus, setup.memory.Build(), setup.options);
    for (const Fault& fault : setup.faults) controller->AddFault(fault);
    if (plugIn) controller->PlugIn();
    return controller;
}

}  // namespace sim

// The walk through the controller's memory to its configuration blocks, against
// the simulated controller: accepted ranges, the bit-31 rule, size checks and the
// contiguous rewrite, checked through the transaction log and memory.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "Controller.h"
#include "Memory.h"
#include "Motodevice.h"
#include "SimHelpers.h"
#include "SimRig.h"

namespace {

using namespace std::chrono_literals;
using namespace Motodevice;
using sim::Block;
using testsupport::Lines;
using testsupport::Refuse;
using testsupport::RigSetup;
using testsupport::Silent;
using Builder = std::function<void(sim::MemoryBuilder&)>;

// Fill byte that shows whether a walk wrote into the output buffer.
constexpr uint8_t Untouched = 0xEE;

enum class Op { Directory, First, Second, Third, FlagDirectory, FlagTable, ConfigImage };

// Gives the size of the output buffer for each walk; the three records share RecordSize.
uint32_t OutputSize(Op op) {
    switch (op) {
        case Op::Directory: return MemoryDirectorySize;
        case Op::First:
        case Op::Second:
        case Op::Third: return RecordSize;
        case Op::FlagDirectory: return FlagDirectorySize;
        case Op::FlagTable: return FlagTableSize;
        case Op::ConfigImage: return ConfigImageSize;
    }
    return 0;
}

struct MapCase {
    const char* name;
    // An optional change to the default layout; an empty function keeps the layout as it is.
    Builder memory;
    std::vector<sim::Fault> faults;
    Op op;
    int result;
    std::vector<std::string> log;
    // On success (and for a partly read image: the bytes read so far), the output
    // must equal the controller's memory here.
    std::optional<uint32_t> dataAt;
    // When unset, the sentinel base must survive unchanged.
    std::optional<uint32_t> configBase;  // ReadConfigImage: the base reported
};

// Runs one walk. Only the configuration image writes to base; every other walk leaves it alone.
int RunOp(TRediDevice& device, Op op, uint8_t* out, uint32_t& base) {
    switch (op) {
        case Op::Directory: return device.ReadMemoryDirectory(out);
        case Op::First: return device.ReadFirstRecord(out);
        case Op::Second: return device.ReadSecondRecord(out);
        case Op::Third: return device.ReadThirdRecord(out);
        case Op::FlagDirectory: return device.ReadFlagDirectory(out);
        case Op::FlagTable: return device.ReadFlagTable(out);
        case Op::ConfigImage: return device.ReadConfigImage(base, out);
    }
    return 1;
}

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MemoryMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(MemoryMap, WalksTheChain) {
    const MapCase& c = GetParam();
    sim::MemoryBuilder builder;
    if (c.memory) c.memory(builder);
    sim::SimRig rig(RigSetup(builder, c.faults));
    const uint32_t size = OutputSize(c.op);
    std::vector<uint8_t> out(size, Untouched);
    // A sentinel value. ConfigBaseBit31 expects no base, so after its -1 the base must still be
    // 0xDEADBEEF, which shows the walk stopped before reporting one.
    uint32_t base = 0xDEADBEEF;

    EXPECT_EQ(RunOp(rig.device(), c.op, out.data(), base), c.result);
    EXPECT_EQ(Lines(rig.controller().Log()), c.log);
    if (c.op == Op::ConfigImage) {
        EXPECT_EQ(base, c.configBase.value_or(0xDEADBEEF));
    }
    // Image contents are checked in the MemoryMapImage tests below, because an image is assembled
    // from several places.
    if (c.dataAt && c.op != Op::ConfigImage) {
        EXPECT_EQ(out, rig.controller().ReadBytes(*c.dataAt, size));
    }
    // A failed walk that is not an image must leave every output byte Untouched. A failed image
    // may keep blocks it has already read.
    if (c.result != 0 && c.op != Op::ConfigImage) {
        EXPECT_EQ(out, std::vector<uint8_t>(size, Untouched)) << "a failed walk leaves the output alone";
    }
}

// Default layout: MemoryDirectory 0x5400, records 0x6800/0x6900/0x6A00, FlagDirectory
// 0x7400, FlagTable 0x7500, ConfigHeader 0x8000, sections 0x9000/0xA000/0xB000.
const std::string GDI = "GetDeviceInfo";
// Default reads: 24-byte directory, 36-byte records, 12-byte flag directory, 23-byte flag table,
// 16-byte header, and sections of 24, 104 and 91 bytes. These sum to an image of 16 + 24 + 104 +
// 91 = 235 bytes.
const std::string Dir = "ReadMemory 0x5400 24";
const std::string R1 = "ReadRecordMemory 0x6800 36";
const std::string R2 = "ReadRecordMemory 0x6900 36";
const std::string R3 = "ReadRecordMemory 0x6A00 36";
const std::string FD = "ReadMemory 0x7400 12";
const std::string FT = "ReadMemory 0x7500 23";
const std::string Hdr = "ReadMemory 0x8000 16";
const std::string SA = "ReadMemory 0x9000 24";
const std::string SB = "ReadMemory 0xA000 104";
const std::string SC = "ReadMemory 0xB000 91";

// Every walk begins with GetDeviceInfo and then, except for the directory itself, reads the
// directory. A link out of range gives -1 with no read at its address, so the log stops before it.
// Place moves the block along with its link; StoreLink changes only the link.
std::vector<MapCase> LinkCases() {
    // Examples of the rules. 0xC0006800 with bit 31 cleared is 0x40006800, which is above 0x73FF
    // and therefore refused. The FlagDirectory moves to 0x7600 for FirstRecordAt73FF, because a
    // 36-byte record at 0x73FF runs to 0x7422. A refused read gives -2; a silent directory read
    // gives -1.
    return {
        // MemoryDirectory: 0x5000..0x6000 inclusive, bit 31 not cleared.
        {"DirectoryAt5000", [](auto& b) { b.Place(Block::MemoryDirectory, 0x5000); }, {}, Op::Directory, 0,
         {GDI, "ReadMemory 0x5000 24"}, 0x5000, {}},
        {"DirectoryAt6000", [](auto& b) { b.Place(Block::MemoryDirectory, 0x6000); }, {}, Op::Directory, 0,
         {GDI, "ReadMemory 0x6000 24"}, 0x6000, {}},
        {"DirectoryAt6001", [](auto& b) { b.StoreLink(Block::MemoryDirectory, 0x6001); }, {}, Op::Directory, -1,
         {GDI}, {}, {}},
        {"DirectoryAt4FFF", [](auto& b) { b.StoreLink(Block::MemoryDirectory, 0x4FFF); }, {}, Op::Directory, -1,
         {GDI}, {}, {}},
        {"DirectoryBit31", [](auto& b) { b.StoreLink(Block::MemoryDirectory, 0x80005000); }, {}, Op::Directory,
         -1, {GDI}, {}, {}},
        // Records: 0x6800..0x73FF, bit 31 cleared first.
        {"FirstRecordBit31",
         [](auto& b) { b.Place(Block::FirstRecord, 0x68A0).StoreLink(Block::FirstRecord, 0x800068A0); }, {},
         Op::First, 0, {GDI, Dir, "ReadRecordMemory 0x68A0 36"}, 0x68A0, {}},
        {"FirstRecordAt73FF",
         [](auto& b) { b.Place(Block::FlagDirectory, 0x7600).Place(Block::FirstRecord, 0x73FF); }, {}, Op::First,
         0, {GDI, Dir, "ReadRecordMemory 0x73FF 36"}, 0x73FF, {}},
        {"FirstRecordAt7400", [](auto& b) { b.StoreLink(Block::FirstRecord, 0x7400); }, {}, Op::First, -1,
         {GDI, Dir}, {}, {}},
        {"FirstRecordAt67FF", [](auto& b) { b.StoreLink(Block::FirstRecord, 0x67FF); }, {}, Op::First, -1,
         {GDI, Dir}, {}, {}},
        {"FirstRecordOnlyBit31Cleared", [](auto& b) { b.StoreLink(Block::FirstRecord, 0xC0006800); }, {},
         Op::First, -1, {GDI, Dir}, {}, {}},
        {"SecondRecordAt7400", [](auto& b) { b.StoreLink(Block::SecondRecord, 0x7400); }, {}, Op::Second, -1,
         {GDI, Dir, R1}, {}, {}},
        {"ThirdRecord", {}, {}, Op::Third, 0, {GDI, Dir, R1, R2, R3}, 0x6A00, {}},
        {"ThirdRecordAllLinksBit31", [](auto& b) { b.HighBitOnMaskedLinks(); }, {}, Op::Third, 0,
         {GDI, Dir, R1, R2, R3}, 0x6A00, {}},
        {"ThirdRecordAt7400", [](auto& b) { b.StoreLink(Block::ThirdRecord, 0x7400); }, {}, Op::Third, -1,
         {GDI, Dir, R1, R2}, {}, {}},
        {"ThirdRecordRefused", {}, {Refuse(CmdReadRecordMemory, 3)}, Op::Third, -2, {GDI, Dir, R1, R2, R3}, {},
         {}},
        {"DirectorySilent", {}, {Silent(CmdReadMemory, 1)}, Op::Third, -1, {GDI, Dir}, {}, {}},
        // FlagDirectory: 0x7000..0x7FFF inclusive; FlagTable: 0x7000..0x7FFE.
        {"FlagDirectoryAt7FFF", [](auto& b) { b.Place(Block::FlagDirectory, 0x7FFF); }, {}, Op::FlagDirectory,
         0, {GDI, Dir, "ReadMemory 0x7FFF 12"}, 0x7FFF, {}},
        {"FlagDirectoryAt7000", [](auto& b) { b.Place(Block::FlagDirectory, 0x7000); }, {}, Op::FlagDirectory,
         0, {GDI, Dir, "ReadMemory 0x7000 12"}, 0x7000, {}},
        {"FlagDirectoryAt8000", [](auto& b) { b.StoreLink(Block::FlagDirectory, 0x8000); }, {},
         Op::FlagDirectory, -1, {GDI, Dir}, {}, {}},
        {"FlagDirectoryAt6FFF", [](auto& b) { b.StoreLink(Block::FlagDirectory, 0x6FFF); }, {},
         Op::FlagDirectory, -1, {GDI, Dir}, {}, {}},
        {"FlagDirectoryBit31", [](auto& b) { b.StoreLink(Block::FlagDirectory, 0x80007400); }, {},
         Op::FlagDirectory, 0, {GDI, Dir, FD}, 0x7400, {}},
        {"FlagTable", {}, {}, Op::FlagTable, 0, {GDI, Dir, FD, FT}, 0x7500, {}},
        {"FlagTableAt7FFF", [](auto& b) { b.StoreLink(Block::FlagTable, 0x7FFF); }, {}, Op::FlagTable, -1,
         {GDI, Dir, FD}, {}, {}},
        {"FlagTableAt7FFE", [](auto& b) { b.Place(Block::FlagTable, 0x7FFE); }, {}, Op::FlagTable, 0,
         {GDI, Dir, FD, "ReadMemory 0x7FFE 23"}, 0x7FFE, {}},
        {"FlagTableAt7000", [](auto& b) { b.Place(Block::FlagTable, 0x7000); }, {}, Op::FlagTable, 0,
         {GDI, Dir, FD, "ReadMemory 0x7000 23"}, 0x7000, {}},
        {"FlagTableBit31", [](auto& b) { b.StoreLink(Block::FlagTable, 0x80007500); }, {}, Op::FlagTable, 0,
         {GDI, Dir, FD, FT}, 0x7500, {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Links, MemoryMap, ::testing::ValuesIn(LinkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<MapCase> ImageCases() {
    // The configuration base must lie in 0x8000..0xFFFF. At 0xFFFF the header is read and the base
    // is reported, yet the walk ends with -2. A wrong header size gives -2 and a wrong section
    // size gives -3, in each case after that block is read. A section link out of range gives -4
    // with no read. Refuse(CmdReadMemory, 4) hits the fourth read, which is section B.
    return {
        {"Whole", {}, {}, Op::ConfigImage, 0, {GDI, Dir, Hdr, SA, SB, SC}, {}, 0x8000},
        {"ConfigBaseAtFFFF", [](auto& b) { b.StoreLink(Block::ConfigHeader, 0xFFFF); }, {}, Op::ConfigImage,
         -2, {GDI, Dir, "ReadMemory 0xFFFF 16"}, {}, 0xFFFF},
        // The configuration region has no flag bit: bit 31 set is out of range.
        {"ConfigBaseBit31", [](auto& b) { b.StoreLink(Block::ConfigHeader, 0x80008000); }, {}, Op::ConfigImage,
         -1, {GDI, Dir}, {}, {}},
        {"ConfigBaseAt7FFF", [](auto& b) { b.StoreLink(Block::ConfigHeader, 0x7FFF); }, {}, Op::ConfigImage, -1,
         {GDI, Dir}, {}, {}},
        {"ConfigBaseAt10000", [](auto& b) { b.StoreLink(Block::ConfigHeader, 0x10000); }, {}, Op::ConfigImage,
         -1, {GDI, Dir}, {}, {}},
        {"HeaderSize17", [](auto& b) { b.SizeField(Block::ConfigHeader, 17); }, {}, Op::ConfigImage, -2,
         {GDI, Dir, Hdr}, {}, 0x8000},
        {"SectionASize25", [](auto& b) { b.SizeField(Block::ConfigSectionA, 25); }, {}, Op::ConfigImage, -3,
         {GDI, Dir, Hdr, SA}, {}, 0x8000},
        {"SectionBSize103", [](auto& b) { b.SizeField(Block::ConfigSectionB, 103); }, {}, Op::ConfigImage, -3,
         {GDI, Dir, Hdr, SA, SB}, {}, 0x8000},
        {"SectionCSize90", [](auto& b) { b.SizeField(Block::ConfigSectionC, 90); }, {}, Op::ConfigImage, -3,
         {GDI, Dir, Hdr, SA, SB, SC}, {}, 0x8000},
        {"SectionBAt7FFF", [](auto& b) { b.StoreLink(Block::ConfigSectionB, 0x7FFF); }, {}, Op::ConfigImage, -4,
         {GDI, Dir, Hdr, SA}, {}, 0x8000},
        {"SectionAAt10000", [](auto& b) { b.StoreLink(Block::ConfigSectionA, 0x10000); }, {}, Op::ConfigImage,
         -4, {GDI, Dir, Hdr}, {}, 0x8000},
        {"SectionCBit31", [](auto& b) { b.StoreLink(Block::ConfigSectionC, 0x8000B000); }, {}, Op::ConfigImage,
         -4, {GDI, Dir, Hdr, SA, SB}, {}, 0x8000},
        {"SectionCAtFFFF", [](auto& b) { b.StoreLink(Block::ConfigSectionC, 0xFFFF); }, {}, Op::ConfigImage,
         -2, {GDI, Dir, Hdr, SA, SB, "ReadMemory 0xFFFF 91"}, {}, 0x8000},
        {"SectionBRefused", {}, {Refuse(CmdReadMemory, 4)}, Op::ConfigImage, -2, {GDI, Dir, Hdr, SA, SB}, {},
         0x8000},
        {"HeaderSilent", {}, {Silent(CmdReadMemory, 2)}, Op::ConfigImage, -1, {GDI, Dir, Hdr}, {}, 0x8000},
    };
}

INSTANTIATE_TEST_SUITE_P(ConfigImage, MemoryMap, ::testing::ValuesIn(ImageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The image holds what was read so far, back to back, and nothing else.
TEST(MemoryMapImage, HoldsTheBlocksReadBeforeAFailure) {
    // The failing pass gives section B the size 103. The walk returns -3 after reading B, so the
    // image keeps the header, A and B at offsets 0, 16 and 40, while C's 91 bytes, never read,
    // stay Untouched.
    for (const bool fail : {false, true}) {
        sim::MemoryBuilder builder;
        if (fail) builder.SizeField(Block::ConfigSectionB, 103);
        sim::SimRig rig(RigSetup(builder));
        std::vector<uint8_t> image(ConfigImageSize, Untouched);
        uint32_t base = 0;
        ASSERT_EQ(rig.device().ReadConfigImage(base, image.data()), fail ? -3 : 0);
        std::vector<uint8_t> expected;
        for (auto [address, size] : {std::pair<uint32_t, uint32_t>{0x8000, 16}, {0x9000, 24}, {0xA000, 104},
                                     {0xB000, 91}}) {
            const auto bytes = rig.controller().ReadBytes(address, size);
            if (fail && address == 0xB000) {
                expected.insert(expected.end(), size, Untouched);
            } else {
                expected.insert(expected.end(), bytes.begin(), bytes.end());
            }
        }
        EXPECT_EQ(image, expected) << (fail ? "after a bad section B" : "whole image");
    }
}

// Switches the rig's controller to its boot loader, as the worker does.
void ToBootLoader(sim::SimRig& rig) {
    ASSERT_EQ(rig.device().RequestBootDevice(), 0);
    // The manual clock moves 2 ms per step, for at most 1000 steps (2 s), until the device reports
    // its boot loader. The rig must therefore have a manual clock.
    for (int i = 0; i < 1000 && !rig.device().BootPresent; ++i) rig.manualClock()->Advance(2ms);
    ASSERT_TRUE(rig.device().BootPresent);
}

// Reads a little-endian 32-bit value starting at offset at.
uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

TEST(MemoryMapImage, WriteMakesTheSectionsContiguous) {
    sim::SimRig rig(RigSetup());
    std::vector<uint8_t> image(ConfigImageSize);
    uint32_t base = 0;
    ASSERT_EQ(rig.device().ReadConfigImage(base, image.data()), 0);
    ASSERT_EQ(base, 0x8000u);
    // The header's words at offsets 4, 8 and 12 hold the three section addresses.
    ASSERT_EQ(U32(image, 4), 0x9000u);
    ASSERT_EQ(U32(image, 8), 0xA000u);
    ASSERT_EQ(U32(image, 12), 0xB000u);
    // The sections are copied before the write rewrites the header inside image.
    const auto sections = std::vector<uint8_t>(image.begin() + 16, image.end());

    // Like page writes, the image write needs the boot loader and a prior PrepareWrite.
    ToBootLoader(rig);
    ASSERT_EQ(rig.device().PrepareWrite(8), 0);
    rig.controller().ClearLog();
    EXPECT_EQ(rig.device().WriteConfigImage(base, image.data()), 0);

    // All 235 bytes fit in one 4096-byte page at the base.
    EXPECT_EQ(Lines(rig.controller().Log()), std::vector<std::string>{"WritePage 0x8000 4096"});
    EXPECT_EQ(U32(image, 0), 16u) << "the caller's image carries the rewritten header";
    // The sections are packed right after the header: 0x8000 + 16 = 0x8010, then + 24 = 0x8028,
    // then + 104 = 0x8090.
    EXPECT_EQ(U32(image, 4), 0x8010u);
    EXPECT_EQ(U32(image, 8), 0x8028u);
    EXPECT_EQ(U32(image, 12), 0x8090u);
    const auto page = rig.controller().ReadBytes(0x8000, PageSize);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), page.begin()));
    EXPECT_TRUE(std::equal(sections.begin(), sections.end(), page.begin() + 16));
    // The rest of the page after the 235-byte image is zero padding.
    EXPECT_TRUE(std::all_of(page.begin() + ConfigImageSize, page.end(), [](uint8_t b) { return b == 0; }));
}

// Nothing found by an earlier walk is reused: when the chain changes between a
// read and the write, the write follows the chain as it is now.
TEST(MemoryMapImage, WriteThirdRecordWalksTheChainAgain) {
    sim::SimRig rig(RigSetup());
    uint8_t record[RecordSize];
    ASSERT_EQ(rig.device().ReadThirdRecord(record), 0);
    const auto oldPlace = rig.controller().ReadBytes(0x6A00, RecordSize);
    // Stores 0x80006B00 little-endian as the third record's link in the second record. The walk
    // clears bit 31 and so finds 0x6B00.
    rig.controller().WriteBytes(0x6900 + 12, {0x00, 0x6B, 0x00, 0x80});  // ThirdRecord now at 0x6B00
    rig.controller().ClearLog();

    record[5] = 0x5A;
    EXPECT_EQ(rig.device().WriteThirdRecord(record), 0);
    EXPECT_EQ(Lines(rig.controller().Log()),
              (std::vector<std::string>{GDI, Dir, R1, R2, "WriteRecordMemory 0x6B00 36"}));
    EXPECT_EQ(rig.controller().ReadBytes(0x6B00, RecordSize), std::vector<uint8_t>(record, record + RecordSize));
    // The record's old place is left untouched.
    EXPECT_EQ(rig.controller().ReadBytes(0x6A00, RecordSize), oldPlace);
}

TEST(MemoryMapImage, WriteThirdRecordStopsOnABrokenChain) {
    sim::MemoryBuilder builder;
    // 0x6700 lies below the record range, which starts at 0x6800, so the walk stops with -1 and
    // nothing is written.
    builder.StoreLink(Block::ThirdRecord, 0x6700);
    sim::SimRig rig(RigSetup(builder));
    uint8_t record[RecordSize] = {};
    EXPECT_EQ(rig.device().WriteThirdRecord(record), -1);
    EXPECT_EQ(Lines(rig.controller().Log()), (std::vector<std::string>{GDI, Dir, R1, R2}));
}

}  // namespace

// The memory builder: a valid chain by default, and each knob breaks or moves
// exactly what it names, as the device link's walk sees it.
#include <gtest/gtest.h>

#include <functional>

#include "HeadlessHost.h"
#include "SimTestSupport.h"

namespace {

using namespace simtest;
using sim::Block;
using sim::MemoryBuilder;

sim::ScenarioSetup WithMemory(const MemoryBuilder& memory) {
    sim::ScenarioSetup setup;
    setup.memory = memory;
    return setup;
}

TEST(SimMemoryBuilder, DefaultChainIsValidAndSectionsLieApart) {
    MemoryBuilder builder;
    const sim::DeviceMemory m = builder.Build();
    const sim::Placement& at = builder.placement();

    // Every link holds its block's address; every size field its size.
    for (Block b : sim::AllBlocks) {
        // Each block's link lives either in the DeviceInfo bytes 20 to 23, read little-endian, or
        // in a 32-bit word at its holder block's address plus the link's offset; the stored value
        // must equal the address Build placed the block at.
        SCOPED_TRACE(std::string(sim::BlockName(b)));
        const sim::LinkField link = sim::LinkTo(b);
        const uint32_t stored = link.inDeviceInfo
                                    ? uint32_t(m.deviceInfo[20]) | uint32_t(m.deviceInfo[21]) << 8 |
                                          uint32_t(m.deviceInfo[22]) << 16 | uint32_t(m.deviceInfo[23]) << 24
                                    : m.Get32(at[link.holder] + link.offset);
        EXPECT_EQ(stored, at[b]);
    }
    // The first word of each config block is its size: header 16, section A 24, section B 104,
    // section C 91 bytes.
    EXPECT_EQ(m.Get32(at.configHeader), 16u);
    EXPECT_EQ(m.Get32(at.configSectionA), 24u);
    EXPECT_EQ(m.Get32(at.configSectionB), 104u);
    EXPECT_EQ(m.Get32(at.configSectionC), 91u);
    // The packed offsets 16, 40 (16 + 24) and 144 (40 + 104) are where the image puts the
    // sections. With the sections stored elsewhere, the image check below only passes if the
    // reader follows the stored links.
    EXPECT_NE(at.configSectionA, at.configHeader + 16);
    EXPECT_NE(at.configSectionB, at.configHeader + 40);
    EXPECT_NE(at.configSectionC, at.configHeader + 144);
    // Opaque bytes carry the pattern; nothing is left blank inside a block.
    EXPECT_EQ(m.Get8(at.firstRecord), sim::OpaquePattern(at.firstRecord));
    // Offset 90 is the last of section C's 91 bytes, so the pattern reaches each block's end.
    EXPECT_EQ(m.Get8(at.configSectionC + 90), sim::OpaquePattern(at.configSectionC + 90));

    sim::SimRig rig(WithMemory(builder));
    uint8_t record[36];
    // Zero is success for every device read here.
    ASSERT_EQ(rig.device().ReadThirdRecord(record), 0);
    EXPECT_EQ(std::vector<uint8_t>(record, record + 36), m.Get(at.thirdRecord, 36));
    uint8_t table[23];
    ASSERT_EQ(rig.device().ReadFlagTable(table), 0);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 23), m.Get(at.flagTable, 23));
    uint32_t base = 0;
    // 235 bytes is the whole image: 16 + 24 + 104 + 91.
    uint8_t image[235];
    ASSERT_EQ(rig.device().ReadConfigImage(base, image), 0);
    EXPECT_EQ(base, at.configHeader);
    // In the image, section B sits at offset 40 for 104 bytes, whatever its address in memory.
    EXPECT_EQ(std::vector<uint8_t>(image + 40, image + 144), m.Get(at.configSectionB, 104));
}

// Each case starts from a default builder, applies one knob and checks the result code of one
// read. The image walk's negative codes tell which step refused: -2 the header size, -3 section
// A's size, -4 section B's link.
TEST(SimMemoryBuilder, KnobsBreakTheChainWhereTheySay) {
    using Op = std::function<int(md::TRediDevice&)>;
    const Op third = [](md::TRediDevice& d) {
        uint8_t r[36];
        return d.ReadThirdRecord(r);
    };
    const Op flags = [](md::TRediDevice& d) {
        uint8_t t[23];
        return d.ReadFlagTable(t);
    };
    const Op image = [](md::TRediDevice& d) {
        uint32_t base;
        uint8_t i[235];
        return d.ReadConfigImage(base, i);
    };
    struct Case {
        const char* name;
        std::function<void(MemoryBuilder&)> knob;
        Op op;
        int result;
    };
    // Place moves a block to the address, and the first two cases pair such a block at 0x6000,
    // which is read, with a link of 0x6001, which is refused. Bit 31 is refused on the directory
    // link and on the config base, but the masked links still read with it set.
    const Case cases[] = {
        {"directory at the top of its range", [](MemoryBuilder& b) { b.Place(Block::MemoryDirectory, 0x6000); },
         third, 0},
        {"directory just above it", [](MemoryBuilder& b) { b.StoreLink(Block::MemoryDirectory, 0x6001); }, third,
         -1},
        {"directory link with bit 31", [](MemoryBuilder& b) { b.StoreLink(Block::MemoryDirectory, 0x80005400); },
         third, -1},
        {"masked links with bit 31", [](MemoryBuilder& b) { b.HighBitOnMaskedLinks(); }, third, 0},
        {"masked links with bit 31, flags", [](MemoryBuilder& b) { b.HighBitOnMaskedLinks(); }, flags, 0},
        {"record at 0x7400", [](MemoryBuilder& b) { b.StoreLink(Block::SecondRecord, 0x7400); }, third, -1},
        // (the header moves out of the way of the directory's tail)
        {"flag directory at 0x7FFF",
         [](MemoryBuilder& b) { b.Place(Block::FlagDirectory, 0x7FFF).Place(Block::ConfigHeader, 0x8100); }, flags,
         0},
        {"flag table at 0x7FFF", [](MemoryBuilder& b) { b.StoreLink(Block::FlagTable, 0x7FFF); }, flags, -1},
        {"config base with bit 31", [](MemoryBuilder& b) { b.StoreLink(Block::ConfigHeader, 0x80008000); }, image,
         -1},
        {"header size 17", [](MemoryBuilder& b) { b.SizeField(Block::ConfigHeader, 17); }, image, -2},
        {"section A size 25", [](MemoryBuilder& b) { b.SizeField(Block::ConfigSectionA, 25); }, image, -3},
        {"section B at 0x7FFF", [](MemoryBuilder& b) { b.StoreLink(Block::ConfigSectionB, 0x7FFF); }, image, -4},
        {"any byte: header size via Byte", [](MemoryBuilder& b) { b.Byte(0x8000, 15); }, image, -2},
        {"any DeviceInfo byte", [](MemoryBuilder& b) { b.DeviceInfoByte(23, 0x01); }, third, -1},
    };
    // A fresh builder and rig for each case, so no knob carries into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBuilder builder;
        // Byte(0x8000, 15) hits the same -2 as a header size of 17, so the raw byte lands on the
        // default header's size field. DeviceInfoByte(23, …) sets the top byte of the
        // little-endian link in bytes 20 to 23.
        c.knob(builder);
        sim::SimRig rig(WithMemory(builder));
        EXPECT_EQ(c.op(rig.device()), c.result);
    }
}

TEST(SimMemoryBuilder, ContentKnobsAndBounds) {
    MemoryBuilder builder;
    // Every knob returns the builder, so they chain.
    builder.ThirdRecordFlag(7).FlagCount(2).Flag(0, 1).Flag(1, 2).RecordBits(1, 0x41);
    const sim::DeviceMemory m = builder.Build();
    const sim::Placement& at = builder.placement();
    // The third record's flag is at offset 5, the flag count at offset 4 of the table, and the
    // flags start at offset 11. That gives the 23-byte table room for 12 flags, which is why
    // Flag(12, …) throws.
    EXPECT_EQ(m.Get8(at.thirdRecord + 5), 7);
    EXPECT_EQ(m.Get8(at.flagTable + 4), 2);
    EXPECT_EQ(m.Get(at.flagTable + 11, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(m.Get8(at.configSectionB + sim::ConfigRecordBitsInSectionB(1)), 0x41);

    // A block placed at the top of the space is cut off there, not written past it.
    MemoryBuilder top;
    // Section C is 91 bytes, but only 16 remain between 0xFFF0 and the end at 0x10000; the size
    // word must still be written.
    top.Place(Block::ConfigSectionC, 0xFFF0);
    EXPECT_EQ(top.Build().Get32(0xFFF0), 91u);

    // 0x10000 is one past the last address of the 64 KiB space.
    EXPECT_THROW(builder.Byte(0x10000, 1), std::out_of_range);
    EXPECT_THROW(builder.Flag(12, 1), std::out_of_range);
    // Two bytes from 0xFFFF would need address 0x10000.
    EXPECT_THROW(m.Get(0xFFFF, 2), std::out_of_range);
    // Fits holds while start plus count is at most 0x10000: 0xFF00 + 0x100 fits exactly, 0xFF01 +
    // 0x100 does not, and a start past the end fails even with a count of zero.
    EXPECT_TRUE(sim::DeviceMemory::Fits(0xFF00, 0x100));
    EXPECT_FALSE(sim::DeviceMemory::Fits(0xFF01, 0x100));
    EXPECT_FALSE(sim::DeviceMemory::Fits(0x10001, 0));
}

}  // namespace

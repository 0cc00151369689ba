/*
 * MarkConfigRecords is checked against a table of cases. Byte 4 of the flag table is a count, and
 * bytes 11 to 22 hold one flag per record. The config section holds 25-byte records from offset 4.
 * Among the first `count` records, limited to the section's four and the table's twelve flags,
 * each whose flag equals 1 gets bit 0x02 of its byte 21 set. The result says whether any byte
 * changed, and the table must come back unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Updatethread.h"

namespace {

using Updatethread::TUpdateThread;

// This is the offset of byte 21 of a record. Record 0 gives 4 + 0 + 21 = 25, and record 3 gives 4
// + 75 + 21 = 100.
constexpr size_t BitsAt(size_t record) { return 4 + 25 * record + 21; }

struct MarkCase {
    const char* name;
    uint8_t count;
    std::array<uint8_t, 12> flags;
    std::array<uint8_t, 4> before;  // byte 21 of each record
    std::array<uint8_t, 4> after;
    bool changed;
};

// gtest shows the case's name on failure instead of dumping its raw bytes.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkConfigRecordsTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkConfigRecordsTest, SetsTheBitOfMarkedRecordsOnly) {
    const MarkCase& c = GetParam();
    // Heap blocks of exactly the block sizes, so a read or write past either one
    // is caught by the address sanitizer.
    std::vector<uint8_t> table(Motodevice::FlagTableSize);
    // Distinct filler bytes make a write to the wrong offset, or a table byte read in place of
    // another, show up as a difference.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(0xA0 + i);
    table[4] = c.count;
    for (size_t i = 0; i < 12; ++i) table[11 + i] = c.flags[i];
    std::vector<uint8_t> section(Motodevice::ConfigSectionBSize);
    for (size_t i = 0; i < section.size(); ++i) section[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t r = 0; r < 4; ++r) section[BitsAt(r)] = c.before[r];
    // This copy proves the table is only read, never written.
    const std::vector<uint8_t> tableBefore = table;
    std::vector<uint8_t> expected = section;
    for (size_t r = 0; r < 4; ++r) expected[BitsAt(r)] = c.after[r];

    const bool changed = TUpdateThread::MarkConfigRecords(
        std::span<const uint8_t, Motodevice::FlagTableSize>(table.data(), table.size()),
        std::span<uint8_t, Motodevice::ConfigSectionBSize>(section.data(), section.size()));

    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(section, expected) << "only bit 0x02 of byte 21 of marked records may change";
    EXPECT_EQ(table, tableBefore);
}

// The last argument names each instantiation after its case, so failures read as "CountMax" and
// the like.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkConfigRecordsTest,
    ::testing::Values(
        MarkCase{"OnlyFlagOneMarks", 2, {1, 2}, {0x00, 0x00, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x00}, true},
        MarkCase{"OtherBitsKept", 2, {0, 1}, {0x00, 0x41, 0x00, 0x00}, {0x00, 0x43, 0x00, 0x00}, true},
        MarkCase{"BitAlreadySetIsNoChange", 2, {0, 1}, {0x00, 0x43, 0x00, 0x00}, {0x00, 0x43, 0x00, 0x00}, false},
        MarkCase{"FlagsPastTheCountIgnored", 1, {0, 1, 1, 1}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, false},
        MarkCase{"CountZero", 0, {1, 1, 1, 1}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, false},
        MarkCase{"AllFour", 4, {1, 1, 1, 1}, {0xFD, 0x00, 0x80, 0x01}, {0xFF, 0x02, 0x82, 0x03}, true},
        MarkCase{"MixedSetAndClear", 4, {1, 0, 1, 2}, {0x43, 0x41, 0x12, 0x00}, {0x43, 0x41, 0x12, 0x00}, false},
        // Counts past the four records of the section reach neither beyond the
        // section nor beyond the table's 23 bytes.
        MarkCase{"CountTwelve", 12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2}, true},
        MarkCase{"CountMax", 255, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 2}, true}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

}  // namespace

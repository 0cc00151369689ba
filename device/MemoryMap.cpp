// The walk from the DeviceInfo block to the configuration blocks. Every operation
// starts again at GetDeviceInfo: the controller may have been rewritten or swapped
// since the last walk, so no address found earlier is trusted.
#include <cstring>

#include "Motodevice.h"

namespace Motodevice {

namespace {

constexpr int OutOfRange = -1;
constexpr int BadHeaderSize = -2;
constexpr int BadSectionSize = -3;
constexpr int SectionOutOfRange = -4;

// Some links keep a flag in bit 31 of the stored address; it is not part of the address.
constexpr uint32_t AddressMask = 0x7FFFFFFF;

// Accepted start addresses of each link, inclusive bounds.
constexpr uint32_t MemoryDirectoryLow = 0x5000, MemoryDirectoryHigh = 0x6000;
constexpr uint32_t RecordLow = RecordAreaLow, RecordHigh = RecordAreaHigh;
constexpr uint32_t FlagDirectoryLow = 0x7000, FlagDirectoryHigh = 0x7FFF;
constexpr uint32_t FlagTableLow = 0x7000, FlagTableHigh = 0x7FFE;
constexpr uint32_t ConfigLow = ConfigMemoryLow, ConfigHigh = ConfigMemoryHigh;

// Where each block keeps the address of the next one.
constexpr size_t DeviceInfoDirectoryAt = 20;
constexpr size_t DirectoryFirstRecordAt = 12;
constexpr size_t DirectoryConfigBaseAt = 16;
constexpr size_t DirectoryFlagDirectoryAt = 20;
constexpr size_t FirstRecordNextAt = 4;
constexpr size_t SecondRecordNextAt = 12;
constexpr size_t FlagDirectoryTableAt = 4;

// The image holds the configuration blocks back to back.
struct Section {
    size_t headerAt;  // where ConfigHeader keeps its address
    uint32_t size;
    size_t imageAt;
};
constexpr Section Sections[] = {
    {4, ConfigSectionASize, ConfigHeaderSize},
    {8, ConfigSectionBSize, ConfigHeaderSize + ConfigSectionASize},
    {12, ConfigSectionCSize, ConfigHeaderSize + ConfigSectionASize + ConfigSectionBSize},
};
static_assert(ConfigHeaderSize + ConfigSectionASize + ConfigSectionBSize + ConfigSectionCSize ==
              ConfigImageSize);

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool InRange(uint32_t address, uint32_t low, uint32_t high) {
    return address >= low && address <= high;
}

}  // namespace

int TRediDevice::ReadMemoryDirectory(uint8_t* directory) {
    uint8_t info[DeviceInfoSize];
    int result = GetDeviceInfo(info);
    if (result != 0) return result;
    const uint32_t address = GetU32(info + DeviceInfoDirectoryAt);
    if (!InRange(address, MemoryDirectoryLow, MemoryDirectoryHigh)) return OutOfRange;
    return ReadMemory(address, directory, MemoryDirectorySize);
}

namespace {

// Resolves a record link (bit 31 masked) and checks it against the record area.
int RecordAddress(const uint8_t* from, uint32_t& address) {
    address = GetU32(from) & AddressMask;
    return InRange(address, RecordLow, RecordHigh) ? 0 : OutOfRange;
}

}  // namespace

int TRediDevice::ReadFirstRecord(uint8_t* record) {
    uint8_t directory[MemoryDirectorySize];
    int result = ReadMemoryDirectory(directory);
    if (result != 0) return result;
    uint32_t address = 0;
    if ((result = RecordAddress(directory + DirectoryFirstRecordAt, address)) != 0) return result;
    return ReadRecordMemory(address, record, RecordSize);
}

int TRediDevice::ReadSecondRecord(uint8_t* record) {
    uint8_t first[RecordSize];
    int result = ReadFirstRecord(first);
    if (result != 0) return result;
    uint32_t address = 0;
    if ((result = RecordAddress(first + FirstRecordNextAt, address)) != 0) return result;
    return ReadRecordMemory(address, record, RecordSize);
}

int TRediDevice::ReadThirdRecord(uint8_t* record) {
    uint32_t address = 0;
    return ReadThirdRecord(record, address);
}

int TRediDevice::ReadThirdRecord(uint8_t* record, uint32_t& address) {
    uint8_t second[RecordSize];
    int result = ReadSecondRecord(second);
    if (result != 0) return result;
    if ((result = RecordAddress(second + SecondRecordNextAt, address)) != 0) return result;
    return ReadRecordMemory(address, record, RecordSize);
}

int TRediDevice::WriteThirdRecord(const uint8_t* record) {
    uint8_t second[RecordSize];
    int result = ReadSecondRecord(second);
    if (result != 0) return result;
    uint32_t address = 0;
    if ((result = RecordAddress(second + SecondRecordNextAt, address)) != 0) return result;
    return WriteRecordMemory(address, record, RecordSize);
}

int TRediDevice::ReadFlagDirectory(uint8_t* directory) {
    uint8_t memoryDirectory[MemoryDirectorySize];
    int result = ReadMemoryDirectory(memoryDirectory);
    if (result != 0) return result;
    const uint32_t address = GetU32(memoryDirectory + DirectoryFlagDirectoryAt) & AddressMask;
    if (!InRange(address, FlagDirectoryLow, FlagDirectoryHigh)) return OutOfRange;
    return ReadMemory(address, directory, FlagDirectorySize);
}

int TRediDevice::ReadFlagTable(uint8_t* table) {
    uint8_t flagDirectory[FlagDirectorySize];
    int result = ReadFlagDirectory(flagDirectory);
    if (result != 0) return result;
    const uint32_t address = GetU32(flagDirectory + FlagDirectoryTableAt) & AddressMask;
    if (!InRange(address, FlagTableLow, FlagTableHigh)) return OutOfRange;
    return ReadMemory(address, table, FlagTableSize);
}

int TRediDevice::ReadConfigImage(uint32_t& configBase, uint8_t* image) {
    uint8_t directory[MemoryDirectorySize];
    int result = ReadMemoryDirectory(directory);
    if (result != 0) return result;
    // The configuration region has no flag bit: a set bit 31 is simply out of range.
    const uint32_t base = GetU32(directory + DirectoryConfigBaseAt);
    if (!InRange(base, ConfigLow, ConfigHigh)) return OutOfRange;
    configBase = base;

    if ((result = ReadMemory(base, image, ConfigHeaderSize)) != 0) return result;
    if (GetU32(image) != ConfigHeaderSize) return BadHeaderSize;

    for (const Section& section : Sections) {
        const uint32_t address = GetU32(image + section.headerAt);
        if (!InRange(address, ConfigLow, ConfigHigh)) return SectionOutOfRange;
        if ((result = ReadMemory(address, image + section.imageAt, section.size)) != 0) {
            return result;
        }
        if (GetU32(image + section.imageAt) != section.size) return BadSectionSize;
    }
    return 0;
}

int TRediDevice::WriteConfigImage(uint32_t configBase, uint8_t* image) {
    // The sections go back directly behind the header, wherever they lay before.
    PutU32(image, ConfigHeaderSize);
    for (const Section& section : Sections) {
        PutU32(image + section.headerAt, configBase + static_cast<uint32_t>(section.imageAt));
    }
    return WritePages(configBase, image, ConfigImageSize);
}

}  // namespace Motodevice

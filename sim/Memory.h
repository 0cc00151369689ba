// The simulated controller's memory: a 64 KiB address space plus the 32-byte
// DeviceInfo block that GetDeviceInfo returns, and a builder that lays out the
// chain of configuration blocks in it.
//
// The builder starts from a valid layout (every link in range, every size field
// right, the configuration sections apart from each other and from their header,
// so a contiguous rewrite is visible). A test then moves blocks, stores links
// with bit 31 set or out of range, breaks size fields or sets any byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr uint32_t AddressSpaceSize = 0x10000;

// The regions the firmware writes to.
inline constexpr uint32_t RecordAreaStart = 0x6800;  // WriteRecordMemory targets start here ...
inline constexpr uint32_t RecordAreaEnd = 0x7400;    // ... and before here
inline constexpr uint32_t ConfigRegionStart = 0x8000;  // WritePage pages lie within
inline constexpr uint32_t ConfigRegionEnd = 0x10000;   // [start, end)

// What memory holds where nothing was placed: erased flash.
inline constexpr uint8_t ErasedByte = 0xFF;

struct DeviceMemory {
    std::array<uint8_t, 32> deviceInfo{};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(AddressSpaceSize, ErasedByte);

    // Range-checked accessors; an access that does not fit the space is a test's
    // mistake and throws std::out_of_range.
    uint8_t Get8(uint32_t address) const;
    uint32_t Get32(uint32_t address) const;  // little-endian
    std::vector<uint8_t> Get(uint32_t address, size_t count) const;
    void Set8(uint32_t address, uint8_t value);
    void Set32(uint32_t address, uint32_t value);
    void Set(uint32_t address, const std::vector<uint8_t>& data);

    // True when [address, address + count) lies inside the address space.
    static bool Fits(uint32_t address, size_t count) {
        return address <= AddressSpaceSize && count <= AddressSpaceSize - address;
    }
};

enum class Block {
    MemoryDirectory,
    FirstRecord,
    SecondRecord,
    ThirdRecord,
    FlagDirectory,
    FlagTable,
    ConfigHeader,  // its address is the ConfigBase
    ConfigSectionA,
    ConfigSectionB,
    ConfigSectionC,
};
inline constexpr Block AllBlocks[] = {
    Block::MemoryDirectory, Block::FirstRecord,   Block::SecondRecord,   Block::ThirdRecord,
    Block::FlagDirectory,   Block::FlagTable,     Block::ConfigHeader,   Block::ConfigSectionA,
    Block::ConfigSectionB,  Block::ConfigSectionC,
};

std::string_view BlockName(Block block);
uint32_t BlockSize(Block block);

// Where the address of a block is stored: in DeviceInfo (`inDeviceInfo`) or in
// the block `holder`, at `offset`.
struct LinkField {
    bool inDeviceInfo = false;
    Block holder = Block::MemoryDirectory;
    uint32_t offset = 0;
};
LinkField LinkTo(Block block);

// Offsets of the interpreted bytes that are not links.
inline constexpr uint32_t ThirdRecordFlagOffset = 5;
inline constexpr uint32_t FlagTableCountOffset = 4;
inline constexpr uint32_t FlagTableFlagsOffset = 11;
inline constexpr uint32_t ConfigRecordSize = 25;
inline constexpr uint32_t ConfigRecordCount = 4;
inline constexpr uint32_t ConfigRecordBitsOffset = 21;  // within a ConfigRecord
inline constexpr uint8_t ConfigRecordUpdateBit = 0x02;

// Offset within ConfigSectionB of byte 21 of ConfigRecord i.
constexpr uint32_t ConfigRecordBitsInSectionB(uint32_t i) {
    return 4 + ConfigRecordSize * i + ConfigRecordBitsOffset;
}

// The default addresses: valid, sections non-contiguous.
struct Placement {
    uint32_t memoryDirectory = 0x5400;
    uint32_t firstRecord = 0x6800;
    uint32_t secondRecord = 0x6900;
    uint32_t thirdRecord = 0x6A00;
    uint32_t flagDirectory = 0x7400;
    uint32_t flagTable = 0x7500;
    uint32_t configHeader = 0x8000;
    uint32_t configSectionA = 0x9000;
    uint32_t configSectionB = 0xA000;
    uint32_t configSectionC = 0xB000;

    uint32_t& operator[](Block block);
    uint32_t operator[](Block block) const;
};

class MemoryBuilder {
public:
    MemoryBuilder();

    // Places a block at `address`; the link to it stores `address` unless StoreLink
    // overrides it.
    MemoryBuilder& Place(Block block, uint32_t address);
    // Stores `value` in the link field that points at `block` (for example the
    // address with bit 31 set, or one out of range); the block stays where it was placed.
    MemoryBuilder& StoreLink(Block block, uint32_t value);
    // Sets bit 31 on every link that the host masks (record, flag directory and
    // flag table links); the blocks stay where they are.
    MemoryBuilder& HighBitOnMaskedLinks();

    MemoryBuilder& ThirdRecordFlag(uint8_t value);
    MemoryBuilder& FlagCount(uint8_t count);
    MemoryBuilder& Flag(uint32_t index /* 0..11 */, uint8_t value);
    MemoryBuilder& RecordBits(uint32_t record /* 0..3 */, uint8_t byte21);
    // Overrides the size field (first 32 bits) of the header or a section.
    MemoryBuilder& SizeField(Block block, uint32_t value);
    // Any byte, written last (after every block), so it can break anything.
    MemoryBuilder& Byte(uint32_t address, uint8_t value);
    MemoryBuilder& DeviceInfoByte(uint32_t offset, uint8_t value);

    uint32_t AddressOf(Block block) const { return placement_[block]; }
    const Placement& placement() const { return placement_; }

    // Opaque bytes are filled with a pattern that depends on address, so a test
    // can tell a byte written back unchanged from one that was lost.
    DeviceMemory Build() const;

private:
    Placement placement_;
    std::map<Block, uint32_t> storedLinks_;
    std::map<Block, uint32_t> sizeFields_;
    // By default there is nothing to correct: the flag byte is clear and every
    // marked record already carries the bit.
    uint8_t thirdRecordFlag_ = 0;
    uint8_t flagCount_ = 4;
    std::array<uint8_t, 12> flags_{1, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    std::array<uint8_t, ConfigRecordCount> recordBits_{0x43, 0x41, 0x12, 0x00};
    std::vector<std::pair<uint32_t, uint8_t>> bytes_;
    std::vector<std::pair<uint32_t, uint8_t>> deviceInfoBytes_;
};

// The opaque filler at `address` (what Build leaves in bytes nobody interprets).
uint8_t OpaquePattern(uint32_t address);

}  // namespace sim

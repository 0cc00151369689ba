/*
 * Implements the simulated device's byte memory and the builder that lays out its linked blocks.
 * Accessors check each range through CheckFits and handle 32-bit values little-endian. The Block
 * tables give each block's name, size and the field that stores its address. MemoryBuilder
 * collects placements and overrides through chained setters and turns them into bytes only in
 * Build, which fills the blocks with an address-derived pattern and then writes links, size
 * fields, flags and raw bytes over it.
 */
#include "Memory.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

// Throws std::out_of_range, with count and address in decimal, whenever DeviceMemory::Fits rejects
// the range, so the accessors fail instead of indexing with it.
void CheckFits(uint32_t address, size_t count) {
    if (!DeviceMemory::Fits(address, count))
        throw std::out_of_range("simulated memory: " + std::to_string(count) + " bytes at " +
                                std::to_string(address) + " do not fit the address space");
}

// Writes what fits; a block placed near the top of the space is cut off there,
// as it would be on the device.
void PutClipped(DeviceMemory& m, uint32_t address, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Computed in 64 bits so that address plus i cannot wrap around; for example, four bytes
        // at AddressSpaceSize - 2 write two and drop two.
        const uint64_t a = uint64_t(address) + i;
        if (a >= AddressSpaceSize) return;
        m.bytes[size_t(a)] = data[i];
    }
}

// Splits value low byte first, so 0x12345678 is stored as 78 56 34 12.
void Put32Clipped(DeviceMemory& m, uint32_t address, uint32_t value) {
    const uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                           uint8_t(value >> 24)};
    PutClipped(m, address, le, 4);
}

}  // namespace

uint8_t DeviceMemory::Get8(uint32_t address) const {
    CheckFits(address, 1);
    return bytes[address];
}

uint32_t DeviceMemory::Get32(uint32_t address) const {
    CheckFits(address, 4);
    return uint32_t(bytes[address]) | uint32_t(bytes[address + 1]) << 8 |
           uint32_t(bytes[address + 2]) << 16 | uint32_t(bytes[address + 3]) << 24;
}

std::vector<uint8_t> DeviceMemory::Get(uint32_t address, size_t count) const {
    CheckFits(address, count);
    return {bytes.begin() + address, bytes.begin() + address + count};
}

void DeviceMemory::Set8(uint32_t address, uint8_t value) {
    CheckFits(address, 1);
    bytes[address] = value;
}

void DeviceMemory::Set32(uint32_t address, uint32_t value) {
    CheckFits(address, 4);
    Put32Clipped(*this, address, value);
}

void DeviceMemory::Set(uint32_t address, const std::vector<uint8_t>& data) {
    CheckFits(address, data.size());
    PutClipped(*this, address, data.data(), data.size());
}

std::string_view BlockName(Block block) {
    switch (block) {
    case Block::MemoryDirectory: return "MemoryDirectory";
    case Block::FirstRecord: return "FirstRecord";
    case Block::SecondRecord: return "SecondRecord";
    case Block::ThirdRecord: return "ThirdRecord";
    case Block::FlagDirectory: return "FlagDirectory";
    case Block::FlagTable: return "FlagTable";
    case Block::ConfigHeader: return "ConfigHeader";
    case Block::ConfigSectionA: return "ConfigSectionA";
    case Block::ConfigSectionB: return "ConfigSectionB";
    case Block::ConfigSectionC: return "ConfigSectionC";
    }
    return "?";
}

uint32_t BlockSize(Block block) {
    switch (block) {
    case Block::MemoryDirectory: return 24;
    case Block::FirstRecord:
    case Block::SecondRecord:
    case Block::ThirdRecord: return 36;
    case Block::FlagDirectory: return 12;
    case Block::FlagTable: return 23;
    case Block::ConfigHeader: return 16;
    case Block::ConfigSectionA: return 24;
    case Block::ConfigSectionB: return 104;
    case Block::ConfigSectionC: return 91;
    }
    return 0;
}

// Names where a block's address is stored: a 32-bit field at offset in a holder block, except for
// MemoryDirectory, whose field sits in deviceInfo at 20. Holders can carry several links;
// MemoryDirectory carries FirstRecord at 12, ConfigHeader at 16 and FlagDirectory at 20.
LinkField LinkTo(Block block) {
    switch (block) {
    case Block::MemoryDirectory: return {true, Block::MemoryDirectory, 20};
    case Block::FirstRecord: return {false, Block::MemoryDirectory, 12};
    case Block::SecondRecord: return {false, Block::FirstRecord, 4};
    case Block::ThirdRecord: return {false, Block::SecondRecord, 12};
    case Block::FlagDirectory: return {false, Block::MemoryDirectory, 20};
    case Block::FlagTable: return {false, Block::FlagDirectory, 4};
    case Block::ConfigHeader: return {false, Block::MemoryDirectory, 16};
    case Block::ConfigSectionA: return {false, Block::ConfigHeader, 4};
    case Block::ConfigSectionB: return {false, Block::ConfigHeader, 8};
    case Block::ConfigSectionC: return {false, Block::ConfigHeader, 12};
    }
    return {};
}

uint32_t& Placement::operator[](Block block) {
    switch (block) {
    case Block::MemoryDirectory: return memoryDirectory;
    case Block::FirstRecord: return firstRecord;
    case Block::SecondRecord: return secondRecord;
    case Block::ThirdRecord: return thirdRecord;
    case Block::FlagDirectory: return flagDirectory;
    case Block::FlagTable: return flagTable;
    case Block::ConfigHeader: return configHeader;
    case Block::ConfigSectionA: return configSectionA;
    case Block::ConfigSectionB: return configSectionB;
    case Block::ConfigSectionC: return configSectionC;
    }
    // Unlike the other tables this throws for a value outside the enumerators, since a reference
    // must point at some slot.
    throw std::invalid_argument("unknown block");
}

uint32_t Placement::operator[](Block block) const {
    return const_cast<Placement&>(*this)[block];
}

// Example: address 0x0100 gives 256*131 + 1*29 + 0x5B = 33656, whose low byte is 0x78; address 0
// gives 0x5B.
uint8_t OpaquePattern(uint32_t address) {
    // Varies with the low and the high byte, so a block copied to another place
    // does not look like the one that was there.
    return uint8_t(address * 131u + (address >> 8) * 29u + 0x5Bu);
}

MemoryBuilder::MemoryBuilder() = default;

MemoryBuilder& MemoryBuilder::Place(Block block, uint32_t address) {
    placement_[block] = address;
    return *this;
}

MemoryBuilder& MemoryBuilder::StoreLink(Block block, uint32_t value) {
    storedLinks_[block] = value;
    return *this;
}

// Uses the placements as they stand now, so blocks moved by later Place calls keep stored links to
// their old addresses with bit 31 set.
MemoryBuilder& MemoryBuilder::HighBitOnMaskedLinks() {
    for (Block b : {Block::FirstRecord, Block::SecondRecord, Block::ThirdRecord,
                    Block::FlagDirectory, Block::FlagTable})
        storedLinks_[b] = placement_[b] | 0x80000000u;
    return *this;
}

MemoryBuilder& MemoryBuilder::ThirdRecordFlag(uint8_t value) {
    thirdRecordFlag_ = value;
    return *this;
}

MemoryBuilder& MemoryBuilder::FlagCount(uint8_t count) {
    flagCount_ = count;
    return *this;
}

MemoryBuilder& MemoryBuilder::Flag(uint32_t index, uint8_t value) {
    // at() throws std::out_of_range for an index past the flag array instead of writing outside
    // it.
    flags_.at(index) = value;
    return *this;
}

MemoryBuilder& MemoryBuilder::RecordBits(uint32_t record, uint8_t byte21) {
    recordBits_.at(record) = byte21;
    return *this;
}

MemoryBuilder& MemoryBuilder::SizeField(Block block, uint32_t value) {
    sizeFields_[block] = value;
    return *this;
}

MemoryBuilder& MemoryBuilder::Byte(uint32_t address, uint8_t value) {
    // Checked when the address is given, because Build writes these bytes directly without
    // clipping.
    CheckFits(address, 1);
    bytes_.emplace_back(address, value);
    return *this;
}

MemoryBuilder& MemoryBuilder::DeviceInfoByte(uint32_t offset, uint8_t value) {
    if (offset >= 32) throw std::out_of_range("DeviceInfo has 32 bytes");
    deviceInfoBytes_.emplace_back(offset, value);
    return *this;
}

DeviceMemory MemoryBuilder::Build() const {
    DeviceMemory m;
    for (uint32_t i = 0; i < m.deviceInfo.size(); ++i) m.deviceInfo[i] = OpaquePattern(0xD000 + i);

    // Each block is first filled with its own pattern; where blocks overlap, the one later in
    // AllBlocks wins until the passes below overwrite parts of it.
    for (Block b : AllBlocks) {
        const uint32_t at = placement_[b];
        for (uint32_t i = 0; i < BlockSize(b); ++i) {
            const uint8_t v = OpaquePattern(at + i);
            PutClipped(m, at + i, &v, 1);
        }
    }

    for (Block b : AllBlocks) {
        const auto stored = storedLinks_.find(b);
        // A StoreLink value replaces the real placement, so a memory can hold a link that does not
        // point at its block.
        const uint32_t value = stored != storedLinks_.end() ? stored->second : placement_[b];
        const LinkField link = LinkTo(b);
        if (link.inDeviceInfo) {
            for (int k = 0; k < 4; ++k) m.deviceInfo[link.offset + k] = uint8_t(value >> (8 * k));
        } else {
            // The link lands inside the holder's placement, so moving a holder with Place moves
            // every link it carries.
            Put32Clipped(m, placement_[link.holder] + link.offset, value);
        }
    }

    for (Block b : {Block::ConfigHeader, Block::ConfigSectionA, Block::ConfigSectionB,
                    Block::ConfigSectionC}) {
        const auto size = sizeFields_.find(b);
        // Each config block starts with its own 32-bit size, BlockSize unless SizeField overrides
        // it; ConfigHeader's links at 4, 8 and 12 lie after it.
        Put32Clipped(m, placement_[b], size != sizeFields_.end() ? size->second : BlockSize(b));
    }

    const uint32_t third = placement_[Block::ThirdRecord];
    PutClipped(m, third + ThirdRecordFlagOffset, &thirdRecordFlag_, 1);
    const uint32_t table = placement_[Block::FlagTable];
    PutClipped(m, table + FlagTableCountOffset, &flagCount_, 1);
    PutClipped(m, table + FlagTableFlagsOffset, flags_.data(), flags_.size());
    const uint32_t sectionB = placement_[Block::ConfigSectionB];
    for (uint32_t i = 0; i < ConfigRecordCount; ++i)
        PutClipped(m, sectionB + ConfigRecordBitsInSectionB(i), &recordBits_[i], 1);

    // Raw bytes and device-info bytes go last, in the order they were added, so they override
    // everything Build wrote, and a later write to the same place wins.
    for (const auto& [address, value] : bytes_) m.bytes[address] = value;
    for (const auto& [offset, value] : deviceInfoBytes_) m.deviceInfo[offset] = value;
    return m;
}

}  // namespace sim

/*
 * Writes the run report from the controller's final state and a memory snapshot taken before the
 * run. Configuration bytes are found by following links from DeviceInfo through memory as it now
 * stands, so a broken chain shows as "unresolved" rather than reading a stray address. A byte diff
 * then lists each changed address.
 */
#include "MemoryReport.h"

#include <cstdio>
#include <optional>
#include <sstream>

namespace uhidsim {

namespace {

// Hex(0x2A, 4) gives "0x002a"; a wider value is not cut.
std::string Hex(uint32_t value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*x", width, value);
    return buf;
}

// Follows the links from DeviceInfo to `block` as the memory now holds them. The host
// ignores bit 31 of some links; so does this. Null when a link leaves the address space.
std::optional<uint32_t> Resolve(const sim::DeviceMemory& m, sim::Block block, int depth = 0) {
    // Gives null beyond nine levels of holders, so a cyclic chain cannot recurse without end.
    if (depth > 8) return std::nullopt;
    const sim::LinkField link = sim::LinkTo(block);
    uint32_t value = 0;
    if (link.inDeviceInfo) {
        if (link.offset + 4 > m.deviceInfo.size()) return std::nullopt;
        // Little-endian: bytes 12 34 56 78 give 0x78563412.
        for (int i = 3; i >= 0; --i) value = value << 8 | m.deviceInfo[link.offset + i];
    } else {
        const auto holder = Resolve(m, link.holder, depth + 1);
        if (!holder || !sim::DeviceMemory::Fits(*holder + link.offset, 4)) return std::nullopt;
        value = m.Get32(*holder + link.offset);
    }
    // 0x80001000 becomes 0x00001000, and then the whole block must fit.
    value &= 0x7FFFFFFFu;
    if (!sim::DeviceMemory::Fits(value, sim::BlockSize(block))) return std::nullopt;
    return value;
}

}  // namespace

std::string MemoryReport(const std::string& scenario, const sim::Controller& controller,
                         const sim::DeviceMemory& before) {
    std::ostringstream out;
    const sim::DeviceMemory after = controller.Memory();
    out << "scenario " << scenario << "\n";
    out << "present " << (controller.Present() ? 1 : 0) << "\n";
    out << "personality " << sim::PersonalityName(controller.CurrentPersonality()) << "\n";
    out << "pages-written " << controller.PagesWritten() << "\n";
    for (const auto& t : controller.Log()) out << "transaction " << t.Describe() << "\n";

    if (const auto third = Resolve(after, sim::Block::ThirdRecord)) {
        out << "third-record-flag " << Hex(after.Get8(*third + sim::ThirdRecordFlagOffset), 2) << "\n";
    } else {
        out << "third-record-flag unresolved\n";
    }
    const auto sectionB = Resolve(after, sim::Block::ConfigSectionB);
    // Resolved once; if unresolved, every record still gets its own line, keeping the line count
    // fixed.
    for (uint32_t i = 0; i < sim::ConfigRecordCount; ++i) {
        out << "config-record " << i << " ";
        if (sectionB) {
            out << Hex(after.Get8(*sectionB + sim::ConfigRecordBitsInSectionB(i)), 2) << "\n";
        } else {
            out << "unresolved\n";
        }
    }

    size_t changed = 0;
    // Only the common length of the two images is compared.
    for (uint32_t a = 0; a < after.bytes.size() && a < before.bytes.size(); ++a) {
        if (after.bytes[a] != before.bytes[a]) {
            out << "changed " << Hex(a, 4) << " " << Hex(before.bytes[a], 2) << " " << Hex(after.bytes[a], 2)
                << "\n";
            ++changed;
        }
    }
    out << "changed-bytes " << changed << "\n";
    return out.str();
}

}  // namespace uhidsim

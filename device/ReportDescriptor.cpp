/*
 * Walks the short items of a HID report descriptor, tracking the report size, count and ID globals
 * (saved and restored by Push and Pop) and adding size times count bits to a per-ID total for each
 * Input, Output or Feature item. The largest total of each kind, rounded up to bytes plus one ID
 * byte, becomes the layout; one malformed item empties the whole result.
 */
#include "ReportDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace hid {

namespace {

enum ItemType : uint8_t { Main = 0, Global = 1, Local = 2 };
enum MainTag : uint8_t { Input = 8, Output = 9, Collection = 10, Feature = 11, EndCollection = 12 };
enum GlobalTag : uint8_t { ReportSize = 7, ReportId = 8, ReportCount = 9, Push = 10, Pop = 11 };

constexpr uint8_t LongItemPrefix = 0xFE;
constexpr size_t MaxPushDepth = 16;
// No HID transport carries more than this in one report; larger sums mean a
// broken descriptor and must not overflow the arithmetic.
constexpr uint64_t MaxReportBits = 8ull * 65536;

struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

}  // namespace

std::optional<ReportLayout> ParseReportDescriptor(const uint8_t* data, size_t size) {
    ReportLayout layout;
    Globals globals;
    std::vector<Globals> stack;
    // Bits per report ID, one table per main item kind.
    std::map<uint32_t, uint64_t> bits[3];

    size_t pos = 0;
    while (pos < size) {
        uint8_t prefix = data[pos];
        if (prefix == LongItemPrefix) {
            // A long item is the 0xFE prefix, a data-length byte and a tag byte, then that many
            // data bytes; both the header and the data must fit in the buffer.
            if (pos + 3 > size) return std::nullopt;
            size_t length = data[pos + 1];
            if (pos + 3 + length > size) return std::nullopt;
            pos += 3 + length;  // long items carry nothing this reader needs
            continue;
        }
        size_t length = prefix & 3;
        // The two low prefix bits give 0, 1, 2 or 4 data bytes, read little-endian, so a one-byte
        // item holding 0x40 gives 64.
        if (length == 3) length = 4;
        if (pos + 1 + length > size) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < length; ++i) value |= uint32_t(data[pos + 1 + i]) << (8 * i);
        uint8_t type = (prefix >> 2) & 3;
        uint8_t tag = prefix >> 4;
        pos += 1 + length;

        if (type == Global) {
            switch (tag) {
            case ReportSize: globals.reportSize = value; break;
            case ReportCount: globals.reportCount = value; break;
            case ReportId:
                // A report ID must fit the one ID byte that each computed length counts.
                if (value == 0 || value > 255) return std::nullopt;
                globals.reportId = value;
                layout.usesReportIds = true;
                break;
            case Push:
                // Caps the saved-globals stack at 16 entries so a descriptor cannot grow it
                // without limit.
                if (stack.size() == MaxPushDepth) return std::nullopt;
                stack.push_back(globals);
                break;
            case Pop:
                if (stack.empty()) return std::nullopt;
                globals = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == Main && (tag == Input || tag == Output || tag == Feature)) {
            // Both factors are 32-bit, so their product always fits in 64 bits; each running sum
            // is checked after its add, so it stays bounded as well.
            uint64_t field = uint64_t(globals.reportSize) * globals.reportCount;
            int kind = tag == Input ? 0 : tag == Output ? 1 : 2;
            uint64_t& sum = bits[kind][globals.reportId];
            sum += field;
            if (field > MaxReportBits || sum > MaxReportBits) return std::nullopt;
        }
    }

    auto longest = [](const std::map<uint32_t, uint64_t>& table) -> uint32_t {
        uint64_t most = 0;
        for (auto& [id, b] : table) most = std::max(most, b);
        if (table.empty()) return 0;
        // For example a report size of 8 and a count of 64 give 512 bits, that is 64 bytes plus
        // the ID byte: 65.
        return uint32_t((most + 7) / 8 + 1);  // whole bytes and the ID byte
    };
    layout.inputLength = longest(bits[0]);
    layout.outputLength = longest(bits[1]);
    layout.featureLength = longest(bits[2]);
    return layout;
}

}  // namespace hid

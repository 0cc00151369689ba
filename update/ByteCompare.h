// Comparing what was read with what it should be, and saying where they part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Updatethread {

// The offset of the first byte at which `a` and `b` differ, or -1.
inline long FirstDifference(const uint8_t* a, const uint8_t* b, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return long(i);
    return -1;
}

inline std::string HexAddress(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

inline std::string HexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// "read back, the configuration page differs from what was written at 0x80C8
// (0x37 instead of 0xC8)" for `what` read at `address`, or empty when they agree.
inline std::string ReadBackMismatch(const std::string& what, uint32_t address, const uint8_t* expected,
                                    const uint8_t* read, size_t size) {
    const long at = FirstDifference(expected, read, size);
    if (at < 0) return {};
    return "read back, " + what + " differs from what was written at " + HexAddress(address + uint32_t(at)) + " (" +
           HexByte(read[at]) + " instead of " + HexByte(expected[at]) + ")";
}

}  // namespace Updatethread

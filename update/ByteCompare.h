// Comparing what was read with what it should be, and saying where they part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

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
// (0x37 instead of 0xC8)" for `what` read at `address` and compared with `against`,
// or empty when they agree.
inline std::string ReadBackMismatch(const std::string& what, uint32_t address, const uint8_t* expected,
                                    const uint8_t* read, size_t size,
                                    const std::string& against = "what was written") {
    const long at = FirstDifference(expected, read, size);
    if (at < 0) return {};
    return "read back, " + what + " differs from " + against + " at " + HexAddress(address + uint32_t(at)) + " (" +
           HexByte(read[at]) + " instead of " + HexByte(expected[at]) + ")";
}

// How a repeated read ended.
enum class Repeated { Agreed, Failed, KeptDisagreeing };

// Replies carry no request number, so a reply that came twice or late can pass for
// the next request's. Reads with `read` until two passes in a row agree by `same`,
// at most `maxPasses`: what a stale reply put into one pass then shows as a
// difference from the next instead of slipping into what is written or kept.
// `out` holds the agreed value; `failure` the read's own code when one failed.
template <class T, class Read, class Same>
Repeated ReadUntilTwoAgree(int maxPasses, T& out, int& failure, Read&& read, Same&& same) {
    if ((failure = read(out)) != 0) return Repeated::Failed;
    for (int pass = 2; pass <= maxPasses; ++pass) {
        T again{};
        if ((failure = read(again)) != 0) return Repeated::Failed;
        if (same(out, again)) return Repeated::Agreed;
        out = std::move(again);
    }
    return Repeated::KeptDisagreeing;
}

// Read-back passes until two have shown every byte written, at most `maxPasses`: a
// pass that did not may have met a stale reply. `pass` returns its read's failure
// (which ends the check at once) and names the first difference it saw in its
// argument, empty when there was none; `mismatch` keeps the last one named.
template <class Pass>
Repeated TwoPassesShowAll(int maxPasses, int& failure, std::string& mismatch, Pass&& pass) {
    int matching = 0;
    for (int n = 1; n <= maxPasses && matching < 2; ++n) {
        std::string found;
        if ((failure = pass(found)) != 0) return Repeated::Failed;
        if (found.empty()) {
            ++matching;
        } else {
            mismatch = std::move(found);
        }
    }
    return matching >= 2 ? Repeated::Agreed : Repeated::KeptDisagreeing;
}

}  // namespace Updatethread

// Any byte string as a HID report descriptor: the parser either refuses it or
// returns report lengths no real report exceeds, and never reads past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read one byte too far is caught.
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    for (size_t i = 0; i < size; ++i) copy[i] = data[i];
    const auto layout = hid::ParseReportDescriptor(size ? copy.get() : nullptr, size);
    if (layout) {
        // 64 KiB of report data and its report ID byte at the very most.
        constexpr uint32_t Bound = 65536 + 1;
        if (layout->inputLength > Bound || layout->outputLength > Bound || layout->featureLength > Bound)
            std::abort();
    }
    return 0;
}

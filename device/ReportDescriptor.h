// A small reader of HID report descriptors: how long the largest input and output
// reports are and whether the device numbers its reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace hid {

struct ReportLayout {
    bool usesReportIds = false;
    // Largest report of each kind in bytes with the report ID byte counted, also
    // for a device without numbered reports (its reports count ID 0); 0 when the
    // device has no report of that kind.
    uint32_t inputLength = 0;
    uint32_t outputLength = 0;
    uint32_t featureLength = 0;
};

// Nothing when the descriptor is malformed (a truncated item, Pop without Push,
// report ID 0, sizes beyond any real report).
std::optional<ReportLayout> ParseReportDescriptor(const uint8_t* data, size_t size);

}  // namespace hid

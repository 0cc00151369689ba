// Arbitrary bytes as a backup file: the reader never crashes or reads out of
// bounds, and whatever it accepts is a backup restore may use: addresses inside
// the record area and the configuration memory, and a text that formats back to a
// file the reader accepts with the same contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "BackupFile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qs::ParsedBackup parsed = qs::ParseBackup(text);
    Check(parsed.backup.has_value() == parsed.error.empty());
    if (!parsed.backup) return 0;

    const qs::Backup& b = *parsed.backup;
    Check(b.thirdRecordAddress >= Motodevice::RecordAreaLow);
    Check(b.thirdRecordAddress + Motodevice::RecordSize - 1 <= Motodevice::RecordAreaHigh);
    Check(b.configBase >= Motodevice::ConfigMemoryLow);
    Check(b.configBase + Motodevice::PageSize - 1 <= Motodevice::ConfigMemoryHigh);

    const qs::ParsedBackup again = qs::ParseBackup(qs::FormatBackup(b));
    Check(again.backup.has_value());
    Check(*again.backup == b);
    return 0;
}

// inspect: reads what an update looks at, without writing anything, and tells
// what an update would change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Json.h"
#include "Motodevice.h"

namespace qs::cli {

// Which memory-map read an inspection step ran; it fixes the chain of blocks the
// read walks, so a failure can be pinned to one block.
enum class ReadOperation { ThirdRecord, FlagTable, ConfigImage };

struct BlockFailure {
    std::string operation;  // ReadThirdRecord, ReadFlagTable, ReadConfigImage
    std::string block;      // the block that failed (DeviceInfo ... ConfigSectionC)
    std::string reason;     // range, size check, no reply, refused, send failure
    int code = 0;           // the operation's result code
};

// Pins a failed read to its block. `transactions` are the ones the read issued, in
// order; `image` is the (partly filled) ConfigImage for ReadConfigImage, else null.
BlockFailure DiagnoseFailure(ReadOperation operation, int code,
                             const std::vector<Motodevice::TransactionRecord>& transactions,
                             const uint8_t* image);

struct RecordView {
    int index = 0;
    uint8_t byte21 = 0;
    bool marked = false;     // covered by the count and its flag byte is exactly 1
    bool wouldSet = false;   // marked and bit 0x02 clear
};

struct Inspection {
    std::optional<std::array<uint8_t, Motodevice::RecordSize>> thirdRecord;
    std::optional<std::array<uint8_t, Motodevice::FlagTableSize>> flagTable;
    std::optional<uint32_t> configBase;  // known even when a later part of the image failed
    std::optional<std::array<uint8_t, Motodevice::ConfigImageSize>> configImage;
    std::vector<BlockFailure> failures;

    bool ok() const { return failures.empty(); }
};

// Reads ThirdRecord, FlagTable and ConfigImage through the device's memory-map
// operations (each one on its own: a broken record chain does not hide the flag
// table). `observer` is passed every transaction as well (for --trace); may be null.
Inspection Inspect(Motodevice::TRediDevice& device, Motodevice::TransactionObserver* observer);

// What the data says. Empty optionals where a read failed.
struct Analysis {
    std::optional<uint8_t> thirdFlag;     // ThirdRecord byte 5
    std::optional<bool> clearsThirdFlag;  // an update would clear it
    std::optional<uint8_t> flagCount;     // FlagTable byte 4
    std::vector<uint8_t> flags;           // flag bytes covered by the count, within the table
    int recordsConsidered = 0;            // records the update looks at (at most four exist)
    std::vector<RecordView> records;      // the four ConfigRecords, when the image was read
    std::optional<bool> writesConfig;     // an update would write the page through the boot loader
    bool NothingToDo() const {
        return clearsThirdFlag == false && writesConfig == false;
    }
};

Analysis Analyse(const Inspection& inspection);

std::string FormatText(const Inspection& inspection, const std::string& controllerPath);
Json ToJson(const Inspection& inspection, const std::string& controllerPath);

}  // namespace qs::cli

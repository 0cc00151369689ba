/*
 * Implements inspect by reading the ThirdRecord, FlagTable and ConfigImage with the update
 * worker's repeated-read rule. Each failed read is explained by the memory-map block that broke
 * and why, and the result says what an update would change. A Recorder is installed as the
 * device's transaction observer for the whole inspection. Each read pass empties it first, so
 * DiagnoseFailure sees only that pass's transactions and maps their count onto the operation's
 * chain of blocks. Analyse derives flags and marks from the raw bytes, reusing the worker's
 * MarkConfigRecords, and FormatText and ToJson both render that one analysis.
 */
#include "Inspect.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <span>

#include "ByteCompare.h"
#include "Updatethread.h"

namespace qs::cli {

using Motodevice::TransactionRecord;

namespace {

// Records where each memory-map link's address is checked and against what.
struct Link {
    const char* block;
    const char* range;     // accepted range of the block's address; null for DeviceInfo
    uint32_t sizeField;    // expected size field of a self-checking block, else 0
    uint32_t imageOffset;  // where the block lies in the ConfigImage (config blocks only)
};

constexpr Link DeviceInfoLink{"DeviceInfo", nullptr, 0, 0};
constexpr Link MemoryDirectoryLink{"MemoryDirectory", "0x5000 to 0x6000", 0, 0};

// Each chain lists blocks in the order a read walks them, one command per block, so the number of
// transactions shows how far a read got; ConfigImage offsets add up as header 16 bytes at 0, A 24
// at 16, B 104 at 40, C from 144.
const std::vector<Link>& ChainOf(ReadOperation operation) {
    static const std::vector<Link> third{
        DeviceInfoLink, MemoryDirectoryLink,
        {"FirstRecord", "0x6800 to 0x73FF", 0, 0},
        {"SecondRecord", "0x6800 to 0x73FF", 0, 0},
        {"ThirdRecord", "0x6800 to 0x73FF", 0, 0}};
    static const std::vector<Link> flags{
        DeviceInfoLink, MemoryDirectoryLink,
        {"FlagDirectory", "0x7000 to 0x7FFF", 0, 0},
        {"FlagTable", "0x7000 to 0x7FFE", 0, 0}};
    static const std::vector<Link> config{
        DeviceInfoLink, MemoryDirectoryLink,
        {"ConfigHeader", "0x8000 to 0xFFFF (the ConfigBase)", 16, 0},
        {"ConfigSectionA", "0x8000 to 0xFFFF", 24, 16},
        {"ConfigSectionB", "0x8000 to 0xFFFF", 104, 40},
        {"ConfigSectionC", "0x8000 to 0xFFFF", 91, 144}};
    switch (operation) {
        case ReadOperation::ThirdRecord: return third;
        case ReadOperation::FlagTable: return flags;
        case ReadOperation::ConfigImage: break;
    }
    // Values the switch does not list also fall through to the ConfigImage chain.
    return config;
}

const char* OperationName(ReadOperation operation) {
    switch (operation) {
        case ReadOperation::ThirdRecord: return "ReadThirdRecord";
        case ReadOperation::FlagTable: return "ReadFlagTable";
        case ReadOperation::ConfigImage: break;
    }
    return "ReadConfigImage";
}

// Little-endian: bytes 10 00 00 00 give 16.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string Hex(uint32_t value, int digits) {
    char buffer[16];
    // Zero-padded upper-case hex: Hex(0x8000, 4) gives "0x8000" and Hex(5, 2) gives "0x05".
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

std::string TransactionReason(const TransactionRecord& record) {
    // A positive status is a refusal, and a negative status with result -1 is a request that went
    // unanswered; anything else, including status 0 with a nonzero result, is reported as a send
    // failure.
    if (record.status > 0) return "refused (status " + std::to_string(record.status) + ")";
    if (record.status < 0 && record.result == -1) return "no reply";
    return "could not be sent (code " + std::to_string(record.result) + ")";
}

// Collects the transactions of one read and passes each on to the trace.
class Recorder final : public Motodevice::TransactionObserver {
public:
    explicit Recorder(Motodevice::TransactionObserver* next) : next_(next) {}
    // The record is stored under the lock, but the next observer is called after the lock is
    // released, so a slow trace never holds up Take.
    void OnTransaction(const TransactionRecord& record) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back(record);
        }
        if (next_) next_->OnTransaction(record);
    }
    // Returns the collected records and leaves the list empty for the next pass.
    std::vector<TransactionRecord> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(records_, {});
    }

private:
    Motodevice::TransactionObserver* next_;
    std::mutex mutex_;
    std::vector<TransactionRecord> records_;
};

}  // namespace

// Blames one block of the chain. The transaction count shows how many blocks were attempted, and
// the last record's result shows whether the command or a later check failed; code and image
// narrow the reason.
BlockFailure DiagnoseFailure(ReadOperation operation, int code,
                             const std::vector<TransactionRecord>& transactions,
                             const uint8_t* image) {
    const auto& chain = ChainOf(operation);
    BlockFailure failure;
    failure.operation = OperationName(operation);
    failure.code = code;
    const size_t done = transactions.size();

    // No transaction went out, so the first block, DeviceInfo, was never requested.
    if (done == 0) {
        failure.block = chain.front().block;
        failure.reason = "could not be sent (code " + std::to_string(code) + ")";
        return failure;
    }
    const TransactionRecord& last = transactions.back();
    if (last.result != 0) {
        // The command itself failed: the block it was reading is the one that failed.
        failure.block = chain[std::min(done, chain.size()) - 1].block;
        failure.reason = TransactionReason(last);
        return failure;
    }
    // Every command succeeded, so a check of the memory map refused what came back.
    const Link& read = chain[std::min(done, chain.size()) - 1];
    // -2 and -3 are read as size-check failures only for blocks with a size field; e.g. a bad
    // ConfigSectionA reports the four bytes at image offset 16 against 24.
    if ((code == -2 || code == -3) && read.sizeField != 0) {
        failure.block = read.block;
        failure.reason = "size check failed: size field ";
        if (image) failure.reason += std::to_string(Le32(image + read.imageOffset)) + ", ";
        failure.reason += "expected " + std::to_string(read.sizeField);
        return failure;
    }
    // Every command so far went through, yet fewer blocks than the chain holds were read, so the
    // next block's address was refused before it was requested.
    if (done < chain.size()) {
        const Link& next = chain[done];
        failure.block = next.block;
        failure.reason = "address out of range";
        // done counts DeviceInfo, MemoryDirectory and ConfigHeader first, so done 3, 4 and 5 show
        // the header words at offsets 4, 8 and 12 as the addresses of sections A, B and C.
        if (operation == ReadOperation::ConfigImage && image && done >= 3) {
            // The section addresses sit in the header, which was read.
            failure.reason += " (" + Hex(Le32(image + 4 * (done - 2)), 4) + ")";
        }
        failure.reason += std::string(", accepted ") + next.range;
        return failure;
    }
    // Every block was read and no size check applies, so the last block takes the bare code.
    failure.block = read.block;
    failure.reason = "failed (code " + std::to_string(code) + ")";
    return failure;
}

namespace {

// One memory-map read, repeated until two passes in a row agree (the worker's own
// repeated read): a reply that came twice or late would otherwise pass for another
// block's bytes. `read` fills its argument and returns the read's code;
// `diagnoseImage` lets DiagnoseFailure look into a failed ConfigImage's bytes.
template <typename Value, typename Read>
std::optional<Value> ReadAgreed(ReadOperation operation, Recorder& recorder, std::vector<BlockFailure>& failures,
                                Read read, bool diagnoseImage) {
    Value agreed{};
    int rc = 0;
    const Updatethread::Repeated outcome = Updatethread::ReadUntilTwoAgree(
        Updatethread::MaxReadPasses, agreed, rc,
        [&](Value& value) {
            // Drops transactions left from an earlier pass or an earlier read, so the diagnosis
            // counts only this pass's blocks.
            recorder.Take();
            const int code = read(value);
            if (code != 0) {
                // Config's image is its first member, so the value's address is where the image
                // bytes begin for the size and address readouts.
                failures.push_back(DiagnoseFailure(
                    operation, code, recorder.Take(),
                    diagnoseImage ? reinterpret_cast<const uint8_t*>(&value) : nullptr));
            }
            return code;
        },
        [](const Value& a, const Value& b) { return a == b; });
    // No value is returned; any failed pass has already pushed its diagnosis inside the lambda.
    if (outcome == Updatethread::Repeated::Failed) return std::nullopt;
    // Leaves the recorder empty for the next operation.
    recorder.Take();
    if (outcome == Updatethread::Repeated::KeptDisagreeing) {
        BlockFailure failure;
        failure.operation = OperationName(operation);
        // No single block can be blamed, so the chain's last block stands for the whole read, with
        // LinkUnreliable as the code.
        failure.block = ChainOf(operation).back().block;
        failure.reason = "reads kept disagreeing (replies came twice, late or for other requests)";
        failure.code = Updatethread::LinkUnreliable;
        failures.push_back(failure);
        return std::nullopt;
    }
    return agreed;
}

}  // namespace

Inspection Inspect(Motodevice::TRediDevice& device, Motodevice::TransactionObserver* observer) {
    Recorder recorder(observer);
    // The recorder forwards every transaction to the caller's observer, so the trace keeps
    // running; the caller's observer is put back before returning.
    device.SetTransactionObserver(&recorder);
    Inspection inspection;

    // Each read runs whether or not the previous one succeeded, so one call can report several
    // failures.
    inspection.thirdRecord = ReadAgreed<std::array<uint8_t, Motodevice::RecordSize>>(
        ReadOperation::ThirdRecord, recorder, inspection.failures,
        [&](auto& record) { return device.ReadThirdRecord(record.data()); }, false);

    inspection.flagTable = ReadAgreed<std::array<uint8_t, Motodevice::FlagTableSize>>(
        ReadOperation::FlagTable, recorder, inspection.failures,
        [&](auto& table) { return device.ReadFlagTable(table.data()); }, false);

    // The ConfigBase is known even when a later part of the image failed.
    struct Config {
        std::array<uint8_t, Motodevice::ConfigImageSize> image{};
        uint32_t base = 0xFFFFFFFF;  // never a valid ConfigBase (above 0xFFFF)
        bool operator==(const Config&) const = default;
    };
    // Keeps the base from the most recent pass, even a failed one, so a failure past the header
    // can still show the ConfigBase.
    uint32_t lastBase = 0xFFFFFFFF;
    const std::optional<Config> config = ReadAgreed<Config>(
        ReadOperation::ConfigImage, recorder, inspection.failures,
        [&](Config& c) {
            const int rc = device.ReadConfigImage(c.base, c.image.data());
            lastBase = c.base;
            return rc;
        },
        true);
    if (config) {
        inspection.configImage = config->image;
        inspection.configBase = config->base;
    } else if (lastBase != 0xFFFFFFFF && inspection.failures.back().code != Updatethread::LinkUnreliable) {
        inspection.configBase = lastBase;
    }

    device.SetTransactionObserver(observer);
    return inspection;
}

// Each part is analysed only when its read succeeded; otherwise the matching optionals stay empty.
Analysis Analyse(const Inspection& inspection) {
    Analysis a;
    if (inspection.thirdRecord) {
        // Byte 5 of the ThirdRecord is the flag byte that an update clears when it is nonzero.
        a.thirdFlag = (*inspection.thirdRecord)[5];
        a.clearsThirdFlag = *a.thirdFlag != 0;
    }
    if (inspection.flagTable) {
        const auto& table = *inspection.flagTable;
        // Byte 4 holds the count, and the flag bytes follow from byte 11.
        a.flagCount = table[4];
        // Flag bytes 11..22 exist; a larger count must not reach past the table.
        const int flagBytes = std::min<int>(table[4], Motodevice::FlagTableSize - 11);
        a.flags.assign(table.begin() + 11, table.begin() + 11 + flagBytes);
        // Only four ConfigRecords exist, so a count of 9 still considers only records 0 to 3.
        a.recordsConsidered = std::min<int>(table[4], 4);
    }
    if (inspection.configImage) {
        const auto& image = *inspection.configImage;
        constexpr size_t SectionB = 40;  // image offset of ConfigSectionB
        // The worker's own marking decides what would change, so inspect cannot
        // disagree with what an update does (a count above four included).
        std::array<uint8_t, Motodevice::ConfigSectionBSize> marked{};
        // The update marks a copy of ConfigSectionB; comparing that copy with the bytes read shows
        // which records it would change.
        std::copy_n(image.begin() + SectionB, marked.size(), marked.begin());
        // Without the FlagTable nothing is marked, so writesConfig stays empty and wouldSet is
        // false for all four records.
        if (inspection.flagTable) {
            a.writesConfig = Updatethread::TUpdateThread::MarkConfigRecords(
                std::span<const uint8_t, Motodevice::FlagTableSize>(*inspection.flagTable),
                std::span<uint8_t, Motodevice::ConfigSectionBSize>(marked));
        }
        for (int i = 0; i < 4; ++i) {
            // ConfigSectionB holds 4 bytes and then four 25-byte records, 4 + 4 x 25 = 104; record
            // 1's byte 21 is at 4 + 25 + 21 = 50, which is image offset 90.
            const size_t at = 4 + 25 * i + 21;  // byte 21 of ConfigRecord i in ConfigSectionB
            RecordView record;
            record.index = i;
            record.byte21 = image[SectionB + at];
            // A record counts as marked only when its flag byte is exactly 1 and the count covers
            // it.
            record.marked = inspection.flagTable && i < a.recordsConsidered && a.flags[i] == 1;
            record.wouldSet = marked[at] != record.byte21;
            a.records.push_back(record);
        }
    }
    return a;
}

namespace {

std::string Byte(uint8_t value) { return Hex(value, 2); }

// Comparing an empty optional with true gives false, so an unread part adds no change; e.g. byte21
// 0x10 is listed as "0x10 -> 0x12".
std::vector<std::string> ChangeList(const Analysis& a) {
    std::vector<std::string> changes;
    if (a.clearsThirdFlag == true) {
        changes.push_back("clear the ThirdRecord flag byte (" + Byte(*a.thirdFlag) + " -> 0x00)");
    }
    for (const auto& r : a.records) {
        if (r.wouldSet) {
            changes.push_back("set bit 0x02 in byte 21 of ConfigRecord " + std::to_string(r.index) + " (" +
                              Byte(r.byte21) + " -> " + Byte(uint8_t(r.byte21 | 0x02)) + ")");
        }
    }
    if (a.writesConfig == true) {
        changes.push_back("write the configuration page through the boot loader");
    }
    return changes;
}

}  // namespace

// Prints only the parts that were read; ConfigBase can still appear without the image when a
// failed ConfigImage read left a base.
std::string FormatText(const Inspection& inspection, const std::string& controllerPath) {
    const Analysis a = Analyse(inspection);
    std::string out;
    out += "Controller: " + controllerPath + "\n";
    if (a.thirdFlag) {
        out += "ThirdRecord flag byte: " + Byte(*a.thirdFlag) + (*a.thirdFlag ? " (set)" : " (clear)") + "\n";
    }
    if (a.flagCount) {
        out += "FlagTable count: " + std::to_string(*a.flagCount);
        if (*a.flagCount > 4) out += " (only 4 ConfigRecords exist; the update looks at those)";
        out += "\nFlagTable flags:";
        if (a.flags.empty()) out += " none";
        for (uint8_t f : a.flags) out += " " + std::to_string(f);
        out += "\n";
    }
    if (inspection.configBase) out += "ConfigBase: " + Hex(*inspection.configBase, 4) + "\n";
    for (const auto& r : a.records) {
        out += "ConfigRecord " + std::to_string(r.index) + " byte 21: " + Byte(r.byte21);
        if (r.marked) out += (r.byte21 & 0x02) ? " (marked, bit 0x02 set)" : " (marked, bit 0x02 clear)";
        out += "\n";
    }
    for (const auto& f : inspection.failures) {
        out += "Read failed: " + f.block + ": " + f.reason + " (" + f.operation + " returned " +
               std::to_string(f.code) + ")\n";
    }
    // Any failure decides the verdict, since an update stops at its first failed read and the
    // analysis would be incomplete.
    if (!inspection.ok()) {
        out += "An update would fail with \"Error Updating Device\" at the first failed read.\n";
    } else if (a.NothingToDo()) {
        out += "An update would change: nothing to do\n";
    } else {
        out += "An update would:\n";
        for (const auto& change : ChangeList(a)) out += "  " + change + "\n";
    }
    return out;
}

// Every key is always set, with an empty Json() for a part that was not read, so the shape never
// varies; changes and nothingToDo are empty whenever any read failed.
Json ToJson(const Inspection& inspection, const std::string& controllerPath) {
    const Analysis a = Analyse(inspection);
    Json root = Json::MakeObject();
    root.Set("controller", controllerPath);
    root.Set("thirdRecordFlag", a.thirdFlag ? Json(int(*a.thirdFlag)) : Json());
    if (a.flagCount) {
        Json table = Json::MakeObject();
        table.Set("count", int(*a.flagCount));
        Json flags = Json::MakeArray();
        for (uint8_t f : a.flags) flags.Push(int(f));
        table.Set("flags", std::move(flags));
        table.Set("recordsConsidered", a.recordsConsidered);
        root.Set("flagTable", std::move(table));
    } else {
        root.Set("flagTable", Json());
    }
    // ConfigBase is given as a hex string, e.g. "0x8000", matching the text output.
    root.Set("configBase", inspection.configBase ? Json(Hex(*inspection.configBase, 4)) : Json());
    if (inspection.configImage) {
        Json records = Json::MakeArray();
        for (const auto& r : a.records) {
            Json record = Json::MakeObject();
            record.Set("index", r.index);
            record.Set("byte21", int(r.byte21));
            record.Set("marked", r.marked);
            record.Set("wouldSetBit", r.wouldSet);
            records.Push(std::move(record));
        }
        root.Set("configRecords", std::move(records));
    } else {
        root.Set("configRecords", Json());
    }
    Json failures = Json::MakeArray();
    for (const auto& f : inspection.failures) {
        Json failure = Json::MakeObject();
        failure.Set("operation", f.operation);
        failure.Set("block", f.block);
        failure.Set("reason", f.reason);
        failure.Set("code", f.code);
        failures.Push(std::move(failure));
    }
    root.Set("readFailures", std::move(failures));
    if (inspection.ok()) {
        Json changes = Json::MakeArray();
        for (const auto& change : ChangeList(a)) changes.Push(change);
        root.Set("changes", std::move(changes));
        root.Set("nothingToDo", a.NothingToDo());
    } else {
        root.Set("changes", Json());
        root.Set("nothingToDo", Json());
    }
    return root;
}

}  // namespace qs::cli

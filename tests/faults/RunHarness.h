// Runs one whole update against the simulated controller and judges what it left
// behind: the texts the user saw, what the host did after each command's result,
// and every byte of the controller's memory. Shared by the fault tests and the soak.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backup.h"
#include "Controller.h"
#include "Memory.h"
#include "Motodevice.h"
#include "Scenarios.h"
#include "RecordingStatus.h"
#include "SimRig.h"
#include "Updatethread.h"

namespace faults {

using Motodevice::CommandCode;


// The host's own view of each transaction: the result it acted on.
class HostLog final : public Motodevice::TransactionObserver {
public:
    void OnTransaction(const Motodevice::TransactionRecord& record) override {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    }
    std::vector<Motodevice::TransactionRecord> Records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Motodevice::TransactionRecord> records_;
};

inline bool IsRead(CommandCode c) {
    return c == Motodevice::CmdGetDeviceInfo || c == Motodevice::CmdReadMemory ||
           c == Motodevice::CmdReadRecordMemory;
}
inline bool IsWrite(CommandCode c) {
    return c == Motodevice::CmdWriteRecordMemory || c == Motodevice::CmdPrepareWrite ||
           c == Motodevice::CmdWritePage;
}

struct RunOutcome {
    bool finished = false;
    bool ran = false;
    int result = 0;
    std::vector<std::string> texts;
    std::vector<sim::Transaction> log;                   // the controller's side
    std::vector<Motodevice::TransactionRecord> host;     // the host's side
    sim::DeviceMemory before;
    sim::DeviceMemory after;
    std::vector<qs::Backup> backups;  // the backups the run took

    std::string FinalText() const { return texts.size() >= 2 ? texts[texts.size() - 2] : std::string(); }
    std::string Describe() const {
        std::string s = "texts:";
        for (const auto& t : texts) s += " [" + t + "]";
        s += "\ncontroller log:\n";
        for (const auto& t : log) s += "  " + t.Describe() + "\n";
        return s;
    }
};

// A hang is a failure of its own; a deadlocked run cannot be torn down, so it ends
// the process with what it knows rather than wait for the test runner's timeout.
inline constexpr auto RunBound = std::chrono::seconds(120);

inline RunOutcome RunUpdate(const sim::ScenarioSetup& setup,
                            const std::function<void(sim::SimRig&)>& prepare = {}) {
    RunOutcome out;
    out.before = setup.memory.Build();
    sim::SimRig rig(setup);
    if (prepare) prepare(rig);
    sim::RecordingStatus sink;
    HostLog host;
    qs::MemoryBackupStore backups;
    rig.device().SetTransactionObserver(&host);
    {
        Updatethread::TUpdateThread worker(false, &rig.device(), sink, rig.clock(), backups);
        const auto until = std::chrono::steady_clock::now() + RunBound;
        while (!worker.Finished()) {
            if (std::chrono::steady_clock::now() > until) {
                out.texts = sink.Calls();
                out.log = rig.controller().Log();
                std::fprintf(stderr, "update run hangs\n%s", out.Describe().c_str());
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        out.finished = true;
        out.ran = worker.Ran();
        out.result = worker.Result();
    }
    rig.device().SetTransactionObserver(nullptr);
    out.texts = sink.Calls();
    out.log = rig.controller().Log();
    out.host = host.Records();
    out.after = rig.controller().Memory();
    out.backups = backups.Stored();
    return out;
}

// ---- what the memory may hold afterwards ----

inline void Put32(std::vector<uint8_t>& v, uint32_t value) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(value >> (8 * i)));
}

// The page a correct update writes at the ConfigBase: the image with a contiguous
// header and the marked records' bit set, then zeros. Assumes the layout's links
// are stored unmasked in the configuration region (as the builder stores them).
inline std::vector<uint8_t> CorrectedPage(const sim::DeviceMemory& before, const sim::MemoryBuilder& layout) {
    using sim::Block;
    const uint32_t base = layout.AddressOf(Block::ConfigHeader);
    std::vector<uint8_t> page;
    Put32(page, 16);
    Put32(page, base + 16);
    Put32(page, base + 40);
    Put32(page, base + 144);
    for (Block b : {Block::ConfigSectionA, Block::ConfigSectionB, Block::ConfigSectionC}) {
        auto bytes = before.Get(layout.AddressOf(b), sim::BlockSize(b));
        page.insert(page.end(), bytes.begin(), bytes.end());
    }
    const uint32_t table = layout.AddressOf(Block::FlagTable);
    const uint32_t count = std::min<uint32_t>(before.Get8(table + sim::FlagTableCountOffset), sim::ConfigRecordCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (before.Get8(table + sim::FlagTableFlagsOffset + i) == 1)
            page[16 + 24 + sim::ConfigRecordBitsInSectionB(i)] |= sim::ConfigRecordUpdateBit;
    }
    page.resize(Motodevice::PageSize, 0);
    return page;
}

// True when some record the FlagTable marks lacks the bit, i.e. the update has
// to write the configuration page.
inline bool ConfigDue(const sim::DeviceMemory& before, const sim::MemoryBuilder& layout) {
    const uint32_t table = layout.AddressOf(sim::Block::FlagTable);
    const uint32_t sectionB = layout.AddressOf(sim::Block::ConfigSectionB);
    const uint32_t count = std::min<uint32_t>(before.Get8(table + sim::FlagTableCountOffset), sim::ConfigRecordCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (before.Get8(table + sim::FlagTableFlagsOffset + i) == 1 &&
            !(before.Get8(sectionB + sim::ConfigRecordBitsInSectionB(i)) & sim::ConfigRecordUpdateBit))
            return true;
    }
    return false;
}

enum class BlockState { Old, New, Neither };
inline std::string Name(BlockState s) {
    return s == BlockState::Old ? "old" : s == BlockState::New ? "new" : "neither old nor new";
}

struct MemoryVerdict {
    BlockState record = BlockState::Neither;  // the ThirdRecord
    BlockState config = BlockState::Neither;  // the page at the ConfigBase
    bool restUntouched = false;               // every other byte as before
    std::string firstStrayDifference;
};

// Sorts the memory after a run into old or new per block; the blocks a correct
// update may change are the ThirdRecord and the configuration page.
inline MemoryVerdict JudgeMemory(const sim::DeviceMemory& before, const sim::DeviceMemory& after,
                                 const sim::MemoryBuilder& layout) {
    using sim::Block;
    MemoryVerdict v;
    const uint32_t record = layout.AddressOf(Block::ThirdRecord);
    const uint32_t base = layout.AddressOf(Block::ConfigHeader);

    auto newRecord = before.Get(record, Motodevice::RecordSize);
    newRecord[sim::ThirdRecordFlagOffset] = 0;
    const auto nowRecord = after.Get(record, Motodevice::RecordSize);
    // A record whose flag was already clear is both old and new; it counts as old.
    v.record = nowRecord == before.Get(record, Motodevice::RecordSize) ? BlockState::Old
               : nowRecord == newRecord                                ? BlockState::New
                                                                       : BlockState::Neither;
    const auto nowPage = after.Get(base, Motodevice::PageSize);
    v.config = nowPage == before.Get(base, Motodevice::PageSize) ? BlockState::Old
               : nowPage == CorrectedPage(before, layout)        ? BlockState::New
                                                                 : BlockState::Neither;
    v.restUntouched = true;
    for (uint32_t a = 0; a < sim::AddressSpaceSize; ++a) {
        const bool inRecord = a >= record && a < record + Motodevice::RecordSize;
        const bool inPage = a >= base && a < base + Motodevice::PageSize;
        if (inRecord || inPage || after.Get8(a) == before.Get8(a)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "0x%04X: 0x%02X -> 0x%02X", a, before.Get8(a), after.Get8(a));
        v.firstStrayDifference = text;
        v.restUntouched = false;
        break;
    }
    if (after.deviceInfo != before.deviceInfo) {
        v.restUntouched = false;
        v.firstStrayDifference = "DeviceInfo";
    }
    return v;
}

// Once a read has failed the host sends no write of any kind, and a failure never
// leads to a boot-loader write on the strength of data it did not get.
inline std::string WriteAfterFailedRead(const std::vector<Motodevice::TransactionRecord>& host) {
    bool failedRead = false;
    for (const auto& r : host) {
        if (IsRead(r.command) && r.result != 0) failedRead = true;
        if (IsWrite(r.command) && failedRead) return sim::CommandName(r.command) + std::string(" after a failed read");
    }
    return {};
}

}  // namespace faults

// Every named scenario, run with the real update worker: the outcome and the
// controller's memory afterwards are what the scenario table promises.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "HeadlessHost.h"
#include "SimTestSupport.h"
#include "Updatethread.h"

namespace {

using namespace simtest;
using sim::Block;
using namespace std::chrono_literals;

// Collects every status text in order under a mutex, since the worker reports from its own thread.
// Closing adds no text, so the last entry is the last one shown or updated.
class Texts final : public qs::StatusSink {
public:
    void ShowStatusWindow(const std::string& text) override { Add(text); }
    void UpdateStatusWindow(const std::string& text) override { Add(text); }
    void CloseStatusWindow() override {}
    // Returns a copy taken under the lock.
    std::vector<std::string> All() {
        std::lock_guard lock(m_);
        return texts_;
    }

private:
    void Add(const std::string& t) {
        std::lock_guard lock(m_);
        texts_.push_back(t);
    }
    std::mutex m_;
    std::vector<std::string> texts_;
};

// What one run leaves: whether the worker ran, its result (0 is success) and the status texts in
// order.
struct UpdateRun {
    bool ran = false;
    int result = 0;
    std::vector<std::string> texts;
};

// Runs one install on the rig's device; the worker moves the rig's ManualClock.
UpdateRun RunUpdate(sim::SimRig& rig) {
    // Each run gets its own text sink and an in-memory backup store, so no state passes between
    // runs on one rig.
    Texts texts;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    qs::MemoryBackupStore backups;
    // The last argument is called when the worker finishes; it sets done under m and wakes the
    // wait below.
    Updatethread::TUpdateThread worker(false, &rig.device(), texts, rig.clock(), backups, [&] {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(m);
        // A bound against a hung worker, not a pause: the run ends in manual time.
        EXPECT_TRUE(cv.wait_for(lock, 60s, [&] { return done; }));
    }
    // The worker's state is read only after done was seen.
    UpdateRun run;
    run.ran = worker.Ran();
    run.result = worker.Result();
    run.texts = texts.All();
    return run;
}

// What a correct update leaves in memory, worked out from the memory before it.
sim::DeviceMemory Expected(const sim::DeviceMemory& before, const sim::Placement& at, bool recordWritten,
                           bool pageWritten) {
    // Starts from the memory before the run. A written record differs only in its flag byte,
    // cleared to 0.
    sim::DeviceMemory m = before;
    if (recordWritten) m.Set8(at.thirdRecord + sim::ThirdRecordFlagOffset, 0);
    // A written page is the 4096 bytes from the header's address, zero-filled. The header is
    // rewritten with size 16 and links to A, B and C packed at base + 16, + 40 and + 144, and each
    // section is copied from its old address. Sections that lay apart before are packed
    // afterwards.
    if (pageWritten) {
        const uint32_t base = at.configHeader;
        std::vector<uint8_t> page(4096, 0);
        auto put32 = [&](size_t offset, uint32_t v) {
            for (int k = 0; k < 4; ++k) page[offset + k] = uint8_t(v >> (8 * k));
        };
        put32(0, 16);
        put32(4, base + 16);
        put32(8, base + 40);
        put32(12, base + 144);
        auto copy = [&](uint32_t from, size_t n, size_t to) {
            auto bytes = before.Get(from, n);
            std::copy(bytes.begin(), bytes.end(), page.begin() + to);
        };
        copy(at.configSectionA, 24, 16);
        copy(at.configSectionB, 104, 40);
        copy(at.configSectionC, 91, 144);
        // The flag count is clipped to ConfigRecordCount. Each record whose flag is 1 gets the
        // update bit in its bits byte in section B, at page offset 40 plus that record's offset.
        const uint8_t count = before.Get8(at.flagTable + sim::FlagTableCountOffset);
        for (uint32_t i = 0; i < std::min<uint32_t>(count, sim::ConfigRecordCount); ++i)
            if (before.Get8(at.flagTable + sim::FlagTableFlagsOffset + i) == 1)
                page[40 + sim::ConfigRecordBitsInSectionB(i)] |= sim::ConfigRecordUpdateBit;
        // The whole page is set, so bytes past offset 235 of the page become zero.
        m.Set(base, page);
    }
    return m;
}

TEST(SimScenarios, EachScenarioEndsAsItsTableSays) {
    for (const sim::ScenarioInfo& info : sim::Scenarios()) {
        SCOPED_TRACE(std::string(info.name));
        sim::ScenarioSetup setup = sim::MakeScenario(info.name);
        // The placement is taken before setup is moved into the rig.
        const sim::Placement placement = setup.memory.placement();
        sim::SimRig rig(std::move(setup));
        const sim::DeviceMemory before = rig.controller().Memory();

        UpdateRun run = RunUpdate(rig);
        ASSERT_TRUE(run.ran);
        ASSERT_FALSE(run.texts.empty());
        const bool success = info.outcome == sim::Outcome::Success;
        EXPECT_EQ(run.result == 0, success) << run.result;
        EXPECT_EQ(run.texts.back(), success ? Updatethread::TextSuccessful : Updatethread::TextError);

        bool bootCycle = false;
        // A run counts as a boot cycle if any logged transaction asks for the boot device.
        for (const auto& t : rig.controller().Log()) bootCycle |= t.command == md::CmdRequestBootDevice;
        EXPECT_EQ(bootCycle, info.bootCycle);
        EXPECT_EQ(rig.controller().PagesWritten(), info.pageWritten ? 1u : 0u);

        sim::DeviceMemory expected = Expected(before, placement, info.recordWritten, info.pageWritten);
        // In this scenario the controller keeps the page with one byte inverted, so the
        // expectation flips that byte too.
        if (info.name == "page-stored-wrong") expected.bytes[placement.configHeader + sim::PageStoredWrongOffset] ^= 0xFF;
        const sim::DeviceMemory after = rig.controller().Memory();
        // At most 8 differing bytes are reported, so a wholesale mismatch stays readable.
        for (uint32_t a = 0, shown = 0; a < sim::AddressSpaceSize && shown < 8; ++a) {
            if (after.bytes[a] == expected.bytes[a]) continue;
            ADD_FAILURE() << "memory at 0x" << std::hex << a << ": 0x" << int(after.bytes[a]) << ", expected 0x"
                          << int(expected.bytes[a]);
            ++shown;
        }
        // A scenario whose flag is already 0 could not show that the record was written.
        if (info.recordWritten) {
            EXPECT_NE(before.Get8(placement.thirdRecord + sim::ThirdRecordFlagOffset), 0);
        }
    }
}

// The log of a full run is matched step by step on command, byte count and personality. The reads
// and the backup each run twice, and each backup pass reads the page as 16 chunks of 256 = 4096
// bytes.
TEST(SimScenarios, BothRunsTheFullSequenceOfTransactions) {
    sim::SimRig rig("both");
    UpdateRun run = RunUpdate(rig);
    ASSERT_EQ(run.result, 0);

    using P = sim::Personality;
    struct Step {
        md::CommandCode command;
        uint32_t count;
        P personality;
    };
    const P M = P::MainDevice, B = P::BootDevice;
    std::vector<Step> expected;
    for (int pass = 0; pass < 2; ++pass) {
        expected.insert(expected.end(), {
            // ThirdRecord read
            {234, 0, M}, {6, 24, M}, {3, 36, M}, {3, 36, M}, {3, 36, M},
            // FlagTable
            {234, 0, M}, {6, 24, M}, {6, 12, M}, {6, 23, M},
            // ConfigImage
            {234, 0, M}, {6, 24, M}, {6, 16, M}, {6, 24, M}, {6, 104, M}, {6, 91, M},
        });
    }
    // the backup, twice: DeviceInfo, then the page in 256-byte chunks
    for (int pass = 0; pass < 2; ++pass) {
        expected.push_back({234, 0, M});
        for (int i = 0; i < 16; ++i) expected.push_back({6, 256, M});
    }
    // ThirdRecord written, read back twice
    expected.insert(expected.end(), {{4, 36, M}, {234, 0, M}, {3, 36, M}, {234, 0, M}, {3, 36, M}, {39, 0, M}});
    // prepareAt marks the first boot-device transaction; its address and the page write's address
    // are checked after the loop.
    const size_t prepareAt = expected.size();
    expected.insert(expected.end(), {{35, 1, B}, {34, 4096, B}, {33, 0, B}});
    // both read back, twice
    for (int pass = 0; pass < 2; ++pass) {
        expected.insert(expected.end(), {{234, 0, M}, {3, 36, M}});
        for (int i = 0; i < 16; ++i) expected.push_back({6, 256, M});
    }
    auto log = rig.controller().Log();
    // The lengths must match exactly, so an extra or missing transaction fails before the per-step
    // comparison.
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(log[i].Describe());
        EXPECT_EQ(log[i].command, expected[i].command);
        EXPECT_EQ(log[i].count, expected[i].count);
        EXPECT_EQ(log[i].personality, expected[i].personality);
        EXPECT_EQ(log[i].status, 0);
    }
    EXPECT_EQ(log[prepareAt].address, 8u);  // PrepareWrite's value
    EXPECT_EQ(log[prepareAt + 1].address, 0x8000u);
    // The run must end back on the main device, with the main device present.
    EXPECT_EQ(rig.controller().CurrentPersonality(), P::MainDevice);
    EXPECT_TRUE(rig.device().MainPresent.load());
}

TEST(SimScenarios, NamesAreKnownAndUnknownOnesAreRefused) {
    // There are exactly 20 scenarios. FindScenario returns the table entry itself, so the
    // addresses compare equal. An unknown name gives nullptr from FindScenario and throws from
    // MakeScenario.
    EXPECT_EQ(sim::Scenarios().size(), 20u);
    for (const auto& s : sim::Scenarios()) EXPECT_EQ(sim::FindScenario(s.name), &s);
    EXPECT_EQ(sim::FindScenario("bath"), nullptr);
    EXPECT_THROW(sim::MakeScenario("bath"), std::invalid_argument);
    EXPECT_NE(sim::ScenarioNames().find("chain-out-of-range"), std::string::npos);
}

}  // namespace

namespace {

// reply-late: the reply that missed its wait answers the next run's first
// ReadRecordMemory. That run still writes only the right bytes, or nothing; once
// the stale reply is gone, a run corrects the controller as usual.
TEST(SimScenarios, ALateReplyThatAnswersTheNextRunNeverBecomesData) {
    sim::ScenarioSetup setup = sim::MakeScenario("reply-late");
    const sim::Placement placement = setup.memory.placement();
    sim::SimRig rig(std::move(setup));
    const sim::DeviceMemory before = rig.controller().Memory();
    // The corrected memory is worked out from the memory before the first run, since each later
    // run starts from that same state or from the corrected one.
    const sim::DeviceMemory corrected = Expected(before, placement, true, true);
    EXPECT_NE(RunUpdate(rig).result, 0);
    EXPECT_EQ(rig.controller().Memory().bytes, before.bytes) << "nothing written after the missed wait";
    const UpdateRun second = RunUpdate(rig);
    // The second run either succeeds with both corrections in place or leaves memory untouched; if
    // it failed, a third run must succeed.
    EXPECT_EQ(rig.controller().Memory().bytes, second.result == 0 ? corrected.bytes : before.bytes);
    if (second.result != 0) {
        EXPECT_EQ(RunUpdate(rig).result, 0);
        EXPECT_EQ(rig.controller().Memory().bytes, corrected.bytes);
    }
}

}  // namespace

// The simulated controller on the bus: report format, re-enumeration and pacing.
#include <gtest/gtest.h>

#include "HeadlessHost.h"
#include "SimTestSupport.h"

namespace {

using namespace simtest;
using sim::BusEvent;
using sim::Personality;
using namespace std::chrono_literals;

// Thin wrapper over MakeScenario.
sim::ScenarioSetup Scenario(const char* name) { return sim::MakeScenario(name); }

TEST(SimControllerLink, MessagesSpanReportsOfEveryLengthBothWays) {
    struct Lengths {
        uint32_t input, output;
    };
    // Report lengths include the 65-byte default, a tiny 9 that carries 4 stream bytes per report,
    // unequal lengths in and out, and a 513-byte input report.
    for (Lengths l : {Lengths{65, 65}, Lengths{9, 9}, Lengths{16, 33}, Lengths{513, 64}}) {
        SCOPED_TRACE(std::to_string(l.input) + "/" + std::to_string(l.output));
        sim::ScenarioSetup setup = Scenario("none");
        setup.options.start = Personality::BootDevice;
        setup.options.inputReportLength = l.input;
        setup.options.outputReportLength = l.output;
        sim::SimRig rig(std::move(setup));
        ASSERT_EQ(rig.startResult(), 0);

        // The largest request (a page) and the largest reply (a 256-byte read).
        std::vector<uint8_t> page(4096);
        // The pattern varies across the whole page, so a read at a shifted offset would not match
        // by chance.
        for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i ^ (i >> 8));
        ASSERT_EQ(Transact(rig.device(), md::CmdPrepareWrite, Cat({Le(8, 4), Le(1, 4)})).Status(), 0);
        Exchange write = Transact(rig.device(), md::CmdWritePage, Cat({AddressCount(0x9000, 4096), page}), 2000);
        ASSERT_EQ(write.Status(), 0);
        // Reads 256 bytes from offset 100 into the page just written, so the reply must equal page
        // bytes 100 through 355.
        Exchange read = Transact(rig.device(), md::CmdReadMemory, AddressCount(0x9000 + 100, 256));
        ASSERT_EQ(read.Status(), 0);
        EXPECT_EQ(read.Data(), std::vector<uint8_t>(page.begin() + 100, page.begin() + 356));
        // 5 header bytes plus 256 data bytes gives 261.
        EXPECT_EQ(read.reply->Length, 261);

        // Every output report at full length; the page request with its filler.
        auto reportsFor = [](uint32_t stream, uint32_t length) { return (stream + length - 6) / (length - 5); };
        const auto written = rig.bus().WrittenReports(rig.controller().CurrentInterface());
        // The three requests are PrepareWrite, WritePage and ReadMemory, each split on its own and
        // summed.
        EXPECT_EQ(written.size(), reportsFor(12 + 4, l.output) + reportsFor(4106 + 4, l.output) +
                                      reportsFor(10 + 4, l.output));

        // Input reports: full length, report ID 0, one tag per message, and no two
        // replies in a row with the same tag.
        const auto reports = rig.controller().SentReports();
        // Every input report goes out at full length with report ID 0, whatever the message size.
        for (const auto& r : reports) {
            EXPECT_EQ(r.size(), l.input);
            EXPECT_EQ(r[0], 0);
        }
        const auto messages = Messages(reports);
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].command, md::CmdPrepareWrite);
        EXPECT_EQ(messages[1].command, md::CmdWritePage);
        EXPECT_EQ(messages[2].command, md::CmdReadMemory);
        EXPECT_EQ(messages[2].length, 261);
        EXPECT_NE(messages[0].tag, messages[1].tag);
        EXPECT_NE(messages[1].tag, messages[2].tag);
        // The two data-less replies take one or more reports each for their 5 bytes, and the read
        // takes enough reports for 261 bytes.
        EXPECT_EQ(reports.size(), 2 * reportsFor(5, l.input) + reportsFor(261, l.input));
    }
}

// The ack must reach the host before the device leaves. Right after the request the controller is
// still present.
TEST(SimControllerLink, SwitchesPersonalityWithRemovalAndArrival) {
    sim::SimRig rig("none");
    qs::ManualClock& clock = *rig.manualClock();
    const std::string mainPath = rig.controller().CurrentPath();
    const sim::InterfaceId mainId = rig.controller().CurrentInterface();

    const auto t0 = clock.Now();
    const uint64_t connects = rig.host().ConnectCount();
    Exchange toBoot = Transact(rig.device(), md::CmdRequestBootDevice, {});
    ASSERT_TRUE(toBoot.reply) << "the ack reaches the host before the device leaves";
    EXPECT_EQ(toBoot.Status(), 0);
    EXPECT_TRUE(rig.controller().Present());

    clock.Advance(400ms);
    // The 400 ms advance covers the removal and the arrival, and the host connects once for each.
    EXPECT_EQ(rig.host().ConnectCount(), connects + 2) << "one Connect for the removal, one for the arrival";
    EXPECT_TRUE(rig.device().BootPresent.load());
    EXPECT_FALSE(rig.device().MainPresent.load());
    EXPECT_EQ(rig.controller().CurrentPersonality(), Personality::BootDevice);
    const std::string bootPath = rig.controller().CurrentPath();
    EXPECT_NE(bootPath, mainPath);
    EXPECT_TRUE(rig.bus().IsPlugged(rig.controller().CurrentInterface()));
    EXPECT_FALSE(rig.bus().IsPlugged(mainId));

    // The old instance is gone for good.
    EXPECT_EQ(rig.bus().Open(mainPath), nullptr);

    auto events = rig.controller().Events();
    // Three events: the initial arrival, the removal within 10 ms of the request, and the boot
    // arrival exactly 300 ms after the removal.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, BusEvent::Kind::Removal);
    EXPECT_EQ(events[1].personality, Personality::MainDevice);
    EXPECT_EQ(events[2].kind, BusEvent::Kind::Arrival);
    EXPECT_EQ(events[2].personality, Personality::BootDevice);
    EXPECT_EQ(events[2].at - events[1].at, 300ms);
    EXPECT_LE(events[1].at - t0, 10ms);

    Exchange toMain = Transact(rig.device(), md::CmdRequestMainDevice, {});
    EXPECT_EQ(toMain.Status(), 0);
    clock.Advance(400ms);
    EXPECT_TRUE(rig.device().MainPresent.load());
    // Switching back adds another removal and arrival, giving 5 events.
    EXPECT_EQ(rig.controller().Events().size(), 5u);
    EXPECT_EQ(Transact(rig.device(), md::CmdGetDeviceInfo, {}).Status(), 0);
}

TEST(SimControllerLink, ReenumerationKnobs) {
    struct Case {
        const char* name;
        sim::Reenumeration how;
        bool bootAfter400ms;
        bool mainAfter400ms;
        bool bootAfter10s;
        size_t events;  // after 10 s
    };
    sim::Reenumeration never;
    never.never = true;
    sim::Reenumeration late;
    late.delay = 5000ms;
    sim::Reenumeration twice;
    twice.twice = true;
    sim::Reenumeration wrong;
    wrong.wrongPersonality = true;
    sim::Reenumeration second;
    second.alongsideSecond = true;
    // Each case checks presence at 400 ms and at 10 s. "never" leaves only the initial arrival and
    // the removal (2 events). "late" returns after 5000 ms, so it is absent at 400 ms and present
    // at 10 s. "wrong personality" comes back as the main device. "twice" ends with 5 events.
    const Case cases[] = {
        {"never", never, false, false, false, 2},
        {"late", late, false, false, true, 3},
        {"twice", twice, false, false, true, 5},  // at 400 ms between its two arrivals
        {"wrong personality", wrong, false, true, false, 3},
        {"alongside a second controller", second, false, false, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScenarioSetup setup = Scenario("none");
        setup.options.toBoot = c.how;
        sim::SimRig rig(std::move(setup));
        qs::ManualClock& clock = *rig.manualClock();
        ASSERT_EQ(Transact(rig.device(), md::CmdRequestBootDevice, {}).Status(), 0);
        clock.Advance(400ms);
        EXPECT_EQ(rig.device().BootPresent.load(), c.bootAfter400ms);
        EXPECT_EQ(rig.device().MainPresent.load(), c.mainAfter400ms);
        clock.Advance(10s);
        EXPECT_EQ(rig.device().BootPresent.load(), c.bootAfter10s);
        EXPECT_EQ(rig.controller().Events().size(), c.events);
    }
}

// Both runs send the same transactions, so only the pacing option explains the timing difference.
TEST(SimControllerLink, PacingAllowsOneReportPerMillisecondEachWay) {
    for (bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        sim::ScenarioSetup setup = Scenario("none");
        setup.options.start = Personality::BootDevice;
        setup.options.pacing = paced;
        sim::SimRig rig(std::move(setup));
        qs::ManualClock& clock = *rig.manualClock();

        // 4106 + 4 bytes at 60 per report: 69 reports out, one in.
        auto t0 = clock.Now();
        ASSERT_EQ(Transact(rig.device(), md::CmdPrepareWrite, Cat({Le(8, 4), Le(1, 4)})).Status(), 0);
        Exchange page = Transact(rig.device(), md::CmdWritePage,
                                 Cat({AddressCount(0x8000, 4096), std::vector<uint8_t>(4096, 1)}), 2000);
        ASSERT_EQ(page.Status(), 0);
        auto pageTime = clock.Now() - t0;

        // A 256-byte read: one report out, five in.
        t0 = clock.Now();
        ASSERT_EQ(Transact(rig.device(), md::CmdReadMemory, AddressCount(0x8000, 256)).Status(), 0);
        auto readTime = clock.Now() - t0;

        if (paced) {
            EXPECT_GE(pageTime, 69ms);
            EXPECT_LE(pageTime, 69ms + 6ms);
            EXPECT_GE(readTime, 4ms);
            EXPECT_LE(readTime, 8ms);
            auto log = rig.controller().Log();
            // The page request is received only once its last report arrives, at least 68 ms after
            // its first, which itself follows the PrepareWrite.
            EXPECT_GE(log[1].receivedAt - log[0].receivedAt, 68ms);
        } else {
            // Unpaced, the same traffic fits in a few milliseconds of clock time.
            EXPECT_LE(pageTime, 4ms);
            EXPECT_LE(readTime, 2ms);
        }
    }
}

TEST(SimControllerLink, CablePulledAndPluggedBack) {
    sim::SimRig rig("none");
    qs::ManualClock& clock = *rig.manualClock();
    // Unplug followed by 10 ms of clock time lets the host see the removal. A request then fails
    // to go out, so sent is nonzero.
    rig.controller().Unplug();
    clock.Advance(10ms);
    EXPECT_FALSE(rig.device().MainPresent.load());
    Exchange lost = Transact(rig.device(), md::CmdGetDeviceInfo, {});
    EXPECT_NE(lost.sent, 0);

    // The cable can come back in the other personality, and the host finds it and talks to it
    // within 10 ms.
    rig.controller().PlugIn(Personality::BootDevice);
    clock.Advance(10ms);
    EXPECT_TRUE(rig.device().BootPresent.load());
    EXPECT_EQ(Transact(rig.device(), md::CmdGetDeviceInfo, {}).Status(), 0);
}

}  // namespace

// The fault knobs of the simulated controller, seen through the real device link.
#include <gtest/gtest.h>

#include "HeadlessHost.h"
#include "SimTestSupport.h"

namespace {

using namespace simtest;
using sim::Fault;
using sim::FaultKind;
using sim::Personality;
using namespace std::chrono_literals;

// Starts from the "none" scenario and adds the given faults, plus a starting personality, which is
// the main device unless stated otherwise.
sim::ScenarioSetup With(std::vector<Fault> faults, Personality start = Personality::MainDevice) {
    sim::ScenarioSetup setup = sim::MakeScenario("none");
    setup.options.start = start;
    setup.faults = std::move(faults);
    return setup;
}

// A fault keyed to a command rather than to a transaction number.
Fault Make(FaultKind kind, md::CommandCode command) { return Fault::OnCommand(kind, command); }

// The cases pair 500 polls with at least 1000 ms of clock time and 100 polls with at least 200 ms.
// A delay of 300 ms therefore lands inside the first wait but not the second. A length field below
// the header (3) or beyond what the host takes (600) is treated like no reply at all. A length of
// 4 arrives but leaves no byte for the status, which Status() reports as -1. A length of 20
// arrives with status 0 but fewer bytes than the 37 of a full reply.
TEST(SimControllerFaults, ReplyFaults) {
    struct Case {
        const char* name;
        Fault fault;
        uint32_t polls;
        bool replied;
        int status;        // when replied
        uint16_t length;   // when replied
        std::chrono::milliseconds atLeast;  // of clock time until WaitReply returned
    };
    Fault refuse = Make(FaultKind::Refuse, md::CmdGetDeviceInfo);
    // A custom status, so the test can tell this refusal apart from any status the controller
    // produces on its own.
    refuse.status = 9;
    Fault delay = Make(FaultKind::DelayReply, md::CmdGetDeviceInfo);
    delay.delay = 300ms;
    Fault shortLength = Make(FaultKind::WrongLength, md::CmdGetDeviceInfo);
    shortLength.replyLength = 3;
    Fault longLength = shortLength;
    longLength.replyLength = 600;
    Fault noStatus = shortLength;
    noStatus.replyLength = 4;
    Fault truncated = shortLength;
    truncated.replyLength = 20;
    const Case cases[] = {
        {"no reply", Make(FaultKind::NoReply, md::CmdGetDeviceInfo), 500, false, 0, 0, 1000ms},
        {"refusal", refuse, 500, true, 9, 5, 0ms},
        {"delay within the wait", delay, 500, true, 0, 37, 300ms},
        {"delay beyond the wait", delay, 100, false, 0, 0, 200ms},
        {"length below the header", shortLength, 500, false, 0, 0, 1000ms},
        {"length above what a host takes", longLength, 500, false, 0, 0, 1000ms},
        {"no room for the status", noStatus, 500, true, -1, 4, 0ms},
        {"data cut short", truncated, 500, true, 0, 20, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimRig rig(With({c.fault}));
        const auto t0 = rig.clock().Now();
        Exchange x = Transact(rig.device(), md::CmdGetDeviceInfo, {}, c.polls);
        EXPECT_GE(rig.clock().Now() - t0, c.atLeast);
        ASSERT_EQ(bool(x.reply), c.replied);
        if (c.replied) {
            EXPECT_EQ(x.reply->Length, c.length);
            EXPECT_EQ(x.Status(), c.status);
        }
        // The log records which fault fired on the transaction, one fault per case.
        auto log = rig.controller().Log();
        ASSERT_EQ(log.size(), 1u);
        ASSERT_EQ(log[0].faults.size(), 1u);
        EXPECT_EQ(log[0].faults[0], c.fault.kind);
        // The device keeps working for the next request.
        rig.controller().ClearFaults();
        EXPECT_EQ(Transact(rig.device(), md::CmdGetDeviceInfo, {}).Status(), 0);
    }
}

TEST(SimControllerFaults, DuplicateAndStrayReplies) {
    Fault stray = Make(FaultKind::StrayReply, md::CmdGetDeviceInfo);
    stray.strayCommand = md::CmdReadMemory;
    sim::SimRig rig(With({Make(FaultKind::DuplicateReply, md::CmdGetDeviceInfo), stray}));

    // A leftover registration for the stray reply's command receives it.
    md::PendingReply* leftover = rig.device().ExpectReply(md::CmdReadMemory);
    Exchange x = Transact(rig.device(), md::CmdGetDeviceInfo, {});
    EXPECT_EQ(x.Status(), 0);
    auto strayReply = rig.device().WaitReply(leftover, 1);
    ASSERT_TRUE(strayReply);
    EXPECT_EQ(strayReply->Command, md::CmdReadMemory);

    // On the wire: the stray reply, then the reply twice, each with a tag of its own.
    auto messages = Messages(rig.controller().SentReports());
    // On the wire the stray reply comes first, then the genuine reply twice. The duplicate carries
    // a different tag from the original.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].command, md::CmdReadMemory);
    EXPECT_EQ(messages[1].command, md::CmdGetDeviceInfo);
    EXPECT_EQ(messages[2].command, md::CmdGetDeviceInfo);
    EXPECT_NE(messages[1].tag, messages[2].tag);
}

TEST(SimControllerFaults, FaultsPickTransactionsByNumberCommandAndPersonality) {
    // AtTransaction counts every transaction, while occurrence 2 counts only ReadMemory requests.
    // The personality filter makes the third fault dormant until the device switches to boot.
    Fault third = Fault::AtTransaction(FaultKind::Refuse, 3);
    Fault secondRead = Make(FaultKind::NoReply, md::CmdReadMemory);
    secondRead.occurrence = 2;
    Fault asBoot = Make(FaultKind::Refuse, md::CmdGetDeviceInfo);
    asBoot.personality = Personality::BootDevice;
    sim::SimRig rig(With({third, secondRead, asBoot}));

    // Both helpers use 50 polls, which keeps the no-reply case (#4) short. Status() is -1 when no
    // reply came.
    auto info = [&] { return Transact(rig.device(), md::CmdGetDeviceInfo, {}, 50).Status(); };
    auto read = [&] { return Transact(rig.device(), md::CmdReadMemory, AddressCount(0x5400, 4), 50).Status(); };
    EXPECT_EQ(read(), 0);                       // #1, first read
    EXPECT_EQ(info(), 0);                       // #2
    EXPECT_EQ(info(), sim::status::Refused);    // #3
    EXPECT_EQ(read(), -1);                      // #4, second read: no reply
    EXPECT_EQ(read(), 0);                       // #5
    EXPECT_EQ(info(), 0);                       // #6

    // The switch is transaction #7, with status 0. The 400 ms advance lets the device leave and
    // come back as the boot device, after which #8 is refused by the boot-only fault and #9
    // succeeds.
    ASSERT_EQ(Transact(rig.device(), md::CmdRequestBootDevice, {}).Status(), 0);
    rig.manualClock()->Advance(400ms);
    ASSERT_TRUE(rig.device().BootPresent.load());
    EXPECT_EQ(info(), sim::status::Refused);
    EXPECT_EQ(read(), 0);

    std::vector<int> statuses;
    for (const auto& t : rig.controller().Log()) statuses.push_back(t.status);
    // Nine entries, one per transaction including the switch. A request left without a reply is
    // logged with status -1.
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, sim::status::Refused, -1, 0, 0, 0, sim::status::Refused, 0}));
}

TEST(SimControllerFaults, UnplugAtATransaction) {
    Fault whole = Make(FaultKind::Unplug, md::CmdReadMemory);
    Fault midWay = Make(FaultKind::Unplug, md::CmdWritePage);
    // The device drops after 10 reports of the page request and returns 1000 ms later. The fault
    // `whole` has no replug time, so after it the device stays away.
    midWay.afterReports = 10;
    midWay.replugAfter = 1000ms;
    Fault afterReply = Make(FaultKind::UnplugAfterReply, md::CmdReadMemory);

    {
        SCOPED_TRACE("once the request is in");
        sim::SimRig rig(With({whole}));
        // The request was sent (sent is 0), but the device vanished instead of replying. The next
        // request finds no device and reports 0xFFFF, and even 60 s later it has not come back.
        Exchange x = Transact(rig.device(), md::CmdReadMemory, AddressCount(0x5400, 24), 50);
        EXPECT_EQ(x.sent, 0);
        EXPECT_FALSE(x.reply);
        EXPECT_FALSE(rig.controller().Present());
        EXPECT_FALSE(rig.device().MainPresent.load());
        EXPECT_EQ(Transact(rig.device(), md::CmdGetDeviceInfo, {}).sent, 0xFFFF);
        rig.manualClock()->Advance(60s);
        EXPECT_FALSE(rig.controller().Present());
    }
    {
        SCOPED_TRACE("half-way through a page, back a second later");
        sim::SimRig rig(With({midWay}, Personality::BootDevice));
        const auto before = rig.controller().Memory();
        ASSERT_EQ(Transact(rig.device(), md::CmdPrepareWrite, Cat({Le(8, 4), Le(1, 4)})).Status(), 0);
        Exchange x = Transact(rig.device(), md::CmdWritePage,
                              Cat({AddressCount(0x8000, 4096), std::vector<uint8_t>(4096, 0)}), 2000);
        EXPECT_EQ(x.sent, 0xFFFF);
        // The first event's interface is the original one. It received 1 PrepareWrite report plus
        // the 10 page reports before the unplug, and the half-sent page changed no memory.
        EXPECT_EQ(rig.bus().WrittenReports(rig.controller().Events()[0].interface).size(), 1u + 10u);
        EXPECT_EQ(rig.controller().Memory().bytes, before.bytes);
        auto log = rig.controller().Log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].status, -1);
        // Advancing 1100 ms passes the 1000 ms replug time, so the device is back, still as the
        // boot device, and answers again.
        rig.manualClock()->Advance(1100ms);
        EXPECT_TRUE(rig.device().BootPresent.load());
        EXPECT_EQ(Transact(rig.device(), md::CmdGetDeviceInfo, {}).Status(), 0);
    }
    {
        SCOPED_TRACE("right after the reply");
        sim::SimRig rig(With({afterReply}));
        Exchange x = Transact(rig.device(), md::CmdReadMemory, AddressCount(0x5400, 24));
        EXPECT_EQ(x.Status(), 0);
        // The reply arrives intact with status 0, and within 10 ms of clock time afterwards the
        // device is gone.
        rig.manualClock()->Advance(10ms);
        EXPECT_FALSE(rig.controller().Present());
        EXPECT_FALSE(rig.device().MainPresent.load());
    }
}

}  // namespace

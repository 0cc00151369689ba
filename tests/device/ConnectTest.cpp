// Discovery and Connect: which personality is chosen, what is opened, the path
// list, and the reconnect rule for a channel that is open to the same instance.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "Comms.h"
#include "Fixtures.h"
#include "HIDDevice.h"

using namespace testing_device;
using Motodevice::TComms;
using Motodevice::TRediDevice;

namespace {

class Connect : public ::testing::Test {
protected:
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    Boxes boxes;
};

TEST_F(Connect, ChoosesThePersonalityPresentExactlyOnce) {
    struct Case {
        int mains, boots;
        int result;
        bool main, boot;
    } cases[] = {
        {0, 0, -1, false, false}, {1, 0, 0, true, false},  {2, 0, -1, false, false},
        {0, 1, 0, false, true},   {1, 1, 0, true, false},  {2, 1, 0, false, true},
        {0, 2, -1, false, false}, {1, 2, 0, true, false},  {2, 2, -1, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mains << " main, " << c.boots << " boot");
        qs::ManualClock clk;
        sim::SimBus b{clk};
        std::vector<sim::InterfaceId> ids;
        b.Plug(Layout(0x1234, 65, 65, 0x046D), nullptr);  // an unrelated device
        for (int i = 0; i < c.mains; ++i) ids.push_back(b.Plug(Layout(MainPid), nullptr));
        for (int i = 0; i < c.boots; ++i) ids.push_back(b.Plug(Layout(BootPid), nullptr));
        TRediDevice device(b, clk, boxes, nullptr);
        EXPECT_EQ(device.Connect(), c.result);
        EXPECT_EQ(device.MainPresent.load(), c.main);
        EXPECT_EQ(device.BootPresent.load(), c.boot);
        // With a channel open a request goes out; without one it fails.
        Motodevice::DeviceMessage request;
        request.Command = 1;
        request.Length = 4;
        EXPECT_EQ(device.SendRequest(request) == 0, c.result == 0);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Connect, ReturnsOpenFailureWithBothFlagsClear) {
    auto main = bus.Plug(Layout(MainPid, 65, 4), nullptr);  // output reports too short
    TRediDevice device(bus, clock, boxes, nullptr);
    EXPECT_EQ(device.Connect(), 0xFFFD);
    EXPECT_FALSE(device.MainPresent || device.BootPresent);
    // A boot loader beside it is opened instead.
    bus.Plug(Layout(BootPid), nullptr);
    EXPECT_EQ(device.Connect(), 0);
    EXPECT_TRUE(device.BootPresent);
    (void)main;
}

TEST_F(Connect, KeepsTheChannelToTheSameInstanceAndReopensForANewOne) {
    // Reports of 16 bytes so a reply spans two reports.
    auto main = bus.Plug(Layout(MainPid, 16, 16), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);

    // A reply half received survives a Connect caused by some other device's notice.
    auto stream = Stream(9, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    auto first = InputReport(16, 3, std::vector<uint8_t>(stream.begin(), stream.begin() + 11));
    auto second = InputReport(16, 3, std::vector<uint8_t>(stream.begin() + 11, stream.end()));
    auto* pending = device.ExpectReply(9);
    bus.SendInput(main, first.data(), first.size());
    clock.Advance(std::chrono::milliseconds(1));
    bus.Plug(Layout(0x1234, 65, 65, 0x046D), nullptr);
    ASSERT_EQ(device.Connect(), 0);
    bus.SendInput(main, second.data(), second.size());
    auto reply = device.WaitReply(pending, 5);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Payload[11], 12);

    // The controller leaves and comes back: a new instance, a new channel.
    bus.Unplug(main);
    auto again = bus.Plug(Layout(MainPid, 16, 16), nullptr);
    ASSERT_EQ(device.Connect(), 0);
    EXPECT_TRUE(device.MainPresent);
    Motodevice::DeviceMessage request;
    request.Command = 2;
    request.Length = 4;
    EXPECT_EQ(device.SendRequest(request), 0);
    EXPECT_EQ(bus.WrittenReports(again).size(), 1u);
}

TEST_F(Connect, ReopensAChannelWhoseReaderHasEnded) {
    auto main = bus.Plug(Layout(MainPid, 16, 16), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);
    // Make sure the reader is reading, then break its reads.
    auto* p = device.ExpectReply(1);
    auto r = InputReport(16, 1, Stream(1, 4, {}));
    bus.SendInput(main, r.data(), r.size());
    ASSERT_TRUE(device.WaitReply(p, 1));
    bus.SetReadFails(main);
    clock.Advance(std::chrono::milliseconds(1));
    ASSERT_EQ(device.Connect(), 0);
    p = device.ExpectReply(1);
    bus.SendInput(main, r.data(), r.size());
    EXPECT_TRUE(device.WaitReply(p, 1));
}

TEST_F(Connect, NothingFoundLeavesTheChannelAsItWas) {
    auto main = bus.Plug(Layout(MainPid), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);
    bus.Plug(Layout(MainPid), nullptr);  // now two: neither counts
    EXPECT_EQ(device.Connect(), -1);
    EXPECT_FALSE(device.MainPresent);
    Motodevice::DeviceMessage request;
    request.Command = 2;
    request.Length = 4;
    EXPECT_EQ(device.SendRequest(request), 0);  // still open to the first
    EXPECT_EQ(bus.WrittenReports(main).size(), 1u);
}

TEST_F(Connect, EnumerationFailuresShowTheirBoxes) {
    bus.Plug(Layout(MainPid), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);

    bus.SetEnumerationFailure(hid::Enumeration::Status::SetUnavailable, "ignored");
    EXPECT_EQ(device.Connect(), -1);
    ASSERT_EQ(boxes.shown.size(), 2u);  // one per personality searched
    EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("SetupDiGetClassDevs: PnpHandle Failure"),
                                             std::string("SetupDiGetClassDevs Failure")));

    boxes.shown.clear();
    bus.SetEnumerationFailure(hid::Enumeration::Status::EnumError, "Input/output error");
    EXPECT_EQ(device.Connect(), 0);  // what was listed before the break still counts
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("Input/output error"), std::string("EnumInterface Failure")));
}

TEST_F(Connect, RequestsWithImpossibleLengthsAreRefused) {
    auto main = bus.Plug(Layout(MainPid), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);
    Motodevice::DeviceMessage request;
    request.Command = 2;
    for (uint16_t length : {0, 3, 6149, 65535}) {
        request.Length = length;
        EXPECT_EQ(device.SendRequest(request), 0xFFFF) << length;
    }
    EXPECT_TRUE(bus.WrittenReports(main).empty());
    request.Length = 6148;
    EXPECT_EQ(device.SendRequest(request), 0);
}

TEST_F(Connect, DestroyingTheDeviceFreesRegisteredReplies) {
    bus.Plug(Layout(MainPid), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);
    device.ExpectReply(1);
    device.ExpectReply(2);
    // The leak checker of the sanitizer build watches the rest.
}

// ---------------------------------------------------------------- path list

// A bus whose listing is written out by the test; every listed interface opens.
struct ListedBus : hid::Bus {
    std::vector<hid::InterfaceInfo> listed;
    std::vector<std::string> detailErrors;
    std::vector<std::string> opened;
    struct H : hid::Handle {
        uint16_t v, p;
        bool GetAttributes(uint16_t& vendor, uint16_t& product) override {
            vendor = v;
            product = p;
            return true;
        }
        bool GetReportLengths(uint32_t& i, uint32_t& o) override {
            i = o = 65;
            return true;
        }
        ReadStatus Read(uint8_t*, size_t, size_t&) override { return ReadStatus::Failed; }
        void CancelRead() override {}
        WriteStatus Write(const uint8_t*, size_t, std::chrono::milliseconds) override { return WriteStatus::Ok; }
    };
    hid::Enumeration Enumerate() override { return {hid::Enumeration::Status::Ok, "", listed, detailErrors}; }
    std::unique_ptr<hid::Handle> Open(const std::string& path) override {
        opened.push_back(path);
        for (auto& i : listed)
            if (i.path == path) {
                auto h = std::make_unique<H>();
                h->v = i.vendorId;
                h->p = i.productId;
                return h;
            }
        return nullptr;
    }
    std::unique_ptr<hid::NoticeSubscription> Subscribe(hid::NoticeReceiver&) override { return nullptr; }
};

TEST(PathList, SlotsAreZeroFilledAndLimitsHold) {
    Boxes boxes;
    ListedBus bus;
    std::string longPath(256, 'x');          // would need 257 bytes with its terminator
    std::string longest(255, 'y');           // fits exactly
    bus.listed.push_back({"/a", Vendor, MainPid});
    bus.listed.push_back({"/other-product", Vendor, BootPid});
    bus.listed.push_back({longPath, Vendor, MainPid});
    bus.listed.push_back({"/other-vendor", 0x046D, MainPid});
    bus.listed.push_back({longest, Vendor, MainPid});
    TComms comms(bus, boxes);
    uint32_t count = 99;
    auto list = comms.FindPaths(count, MainPid);
    ASSERT_TRUE(list);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(list.get(), "/a");
    for (size_t i = 2; i < 256; ++i) ASSERT_EQ(list[i], 0) << i;
    EXPECT_EQ(std::string(list.get() + 256), longest);
    EXPECT_EQ(list[256 + 255], 0);

    count = 99;
    EXPECT_FALSE(comms.FindPaths(count, 0x9999));
    EXPECT_EQ(count, 99u);  // untouched when nothing matched
}

TEST(PathList, UnreadableInterfaceDetailsShowABoxEachAndTheRestCounts) {
    Boxes boxes;
    ListedBus bus;
    bus.listed.push_back({"/a", Vendor, MainPid});
    bus.detailErrors = {"The device is not ready.", "Access is denied."};
    TComms comms(bus, boxes);
    uint32_t count = 0;
    auto list = comms.FindPaths(count, MainPid);
    ASSERT_TRUE(list);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("The device is not ready."), std::string("EnumInterface Failure")));
    EXPECT_EQ(boxes.shown[1], std::make_pair(std::string("Access is denied."), std::string("EnumInterface Failure")));
}

TEST(PathList, FirstTwoHundredFiftySixMatchesCount) {
    Boxes boxes;
    ListedBus bus;
    for (int i = 0; i < 300; ++i) bus.listed.push_back({"/dev/" + std::to_string(i), Vendor, MainPid});
    TComms comms(bus, boxes);
    uint32_t count = 0;
    auto list = comms.FindPaths(count, MainPid);
    ASSERT_EQ(count, 256u);
    EXPECT_STREQ(list.get() + 255 * 256, "/dev/255");
}

TEST(PathList, ProbeOpensTheInterfaceAndComparesBothIds) {
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    Boxes boxes;
    TComms comms(bus, boxes);
    auto main = bus.Plug(Layout(MainPid), nullptr);
    auto locked = bus.Plug(Layout(MainPid), nullptr);
    bus.SetOpenFails(locked, true);
    EXPECT_EQ(comms.ProbePath(bus.PathOf(main), MainPid), 1);
    EXPECT_EQ(comms.ProbePath(bus.PathOf(main), BootPid), 0);
    EXPECT_EQ(comms.ProbePath(bus.PathOf(locked), MainPid), 0);
    EXPECT_EQ(comms.ProbePath("sim:none", MainPid), 0);
    // The one that refuses to open drops out, so the other is found alone.
    uint32_t count = 0;
    auto list = comms.FindPaths(count, MainPid);
    ASSERT_TRUE(list);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::string(list.get()), bus.PathOf(main));
}

}  // namespace

namespace {

// A window that only records: notices wait until the test dispatches them.
struct Window : hid::NoticeReceiver {
    std::vector<std::pair<hid::DeviceChange, std::string>> seen;
    std::atomic<int> wakes{0};
    void OnDeviceChange(hid::DeviceChange c, const std::string& p) override { seen.emplace_back(c, p); }
    void OnNoticesWaiting() override { ++wakes; }
};

TEST_F(Connect, ADeadChannelLetsGoOfItsHandles) {
    auto main = bus.Plug(Layout(MainPid, 16, 16), nullptr);
    TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);
    auto* p = device.ExpectReply(1);
    auto r = InputReport(16, 1, Stream(1, 4, {}));
    bus.SendInput(main, r.data(), r.size());
    ASSERT_TRUE(device.WaitReply(p, 1));  // the reader reads
    EXPECT_EQ(bus.OpenHandles(main), 2u);
    bus.SetReadFails(main);
    // Without a Connect, a write or a Close: the reader's failure alone.
    EXPECT_TRUE(Eventually([&] { return bus.OpenHandles(main) == 0; }));
}

TEST_F(Connect, ARemovalNoticeClosesTheChannelOnlyWhenItNamesItsInterface) {
    auto main = bus.Plug(Layout(MainPid), nullptr);
    auto other = bus.Plug(Layout(0x0001, 65, 65, 0x046D), nullptr);
    Motodevice::THIDDevice channel(bus, clock, boxes);
    ASSERT_EQ(channel.Open(bus.PathOf(main)), Motodevice::ChannelOk);
    channel.CloseIfOpenTo(bus.PathOf(other));
    EXPECT_EQ(bus.OpenHandles(main), 2u);
    channel.CloseIfOpenTo(bus.PathOf(main));
    EXPECT_EQ(bus.OpenHandles(main), 0u);
    EXPECT_FALSE(channel.IsOpenTo(bus.PathOf(main)));

    // Through the device: the window still gets every notice, the channel closes first.
    Window window;
    TRediDevice device(bus, clock, boxes, &window);
    ASSERT_EQ(device.Connect(), 0);
    bus.Unplug(other);
    device.NotifyHandle()->Dispatch();
    EXPECT_EQ(bus.OpenHandles(main), 2u);
    bus.Unplug(main);
    device.NotifyHandle()->Dispatch();
    EXPECT_EQ(bus.OpenHandles(main), 0u);
    ASSERT_GE(window.seen.size(), 2u);
    EXPECT_EQ(window.seen.back(), std::make_pair(hid::DeviceChange::Removal, bus.PathOf(main)));
}

// An interface may refuse to open right after its arrival notice, and no other
// notice follows: while someone waits for the controller, the window is reminded
// to look again at the no-notice pace, with notices or without.
TEST_F(Connect, AWaitRemindsTheWindowToLookAgainAtTheNoNoticeInterval) {
    Window window;
    TRediDevice device(bus, clock, boxes, &window);
    ASSERT_NE(device.NotifyHandle(), nullptr);
    clock.Advance(std::chrono::seconds(5));  // nobody waits: no reminder
    EXPECT_FALSE(device.NotifyHandle()->Pending());

    const auto start = clock.Now();
    EXPECT_FALSE(device.WaitForConnect(device.ConnectGeneration(), Motodevice::NoNoticeReconnectInterval * 2));
    EXPECT_GE(window.wakes.load(), 1);
    ASSERT_TRUE(device.NotifyHandle()->Pending());
    device.NotifyHandle()->Dispatch();
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0], std::make_pair(hid::DeviceChange::Arrival, std::string()));
    EXPECT_FALSE(device.NotifyHandle()->Pending());
    EXPECT_LE(clock.Now() - start, Motodevice::NoNoticeReconnectInterval * 2);
}

}  // namespace

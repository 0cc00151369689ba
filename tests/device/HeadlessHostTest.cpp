// The headless host follows arrivals and removals as the main window does.
#include <gtest/gtest.h>

#include <thread>

#include "Fixtures.h"
#include "HeadlessHost.h"

using namespace testing_device;
using namespace std::chrono_literals;

namespace {

// Re-enumerates as the other personality a while after it is asked to, as the
// controller does on RequestBootDevice and RequestMainDevice.
struct Personality : sim::SimPeer {
    sim::SimBus& bus;
    sim::InterfaceId current = 0;
    explicit Personality(sim::SimBus& b) : bus(b) {}
    void Plug(uint16_t product) { current = bus.Plug(Layout(product), this); }
    void OnOutputReport(sim::InterfaceId id, const uint8_t* r, size_t) override {
        uint16_t command = uint16_t(r[5] | r[6] << 8);
        uint16_t next = command == Motodevice::CmdRequestBootDevice ? BootPid : MainPid;
        bus.clock().CallAt(bus.clock().Now() + 300ms, [this, id, next] {
            bus.Unplug(id);
            bus.clock().CallAt(bus.clock().Now() + 700ms, [this, next] { Plug(next); });
        });
    }
};

void Send(Motodevice::TRediDevice& device, uint16_t command) {
    Motodevice::DeviceMessage request;
    request.Command = command;
    request.Length = 4;
    ASSERT_EQ(device.SendRequest(request), 0);
}

TEST(HeadlessHost, FollowsTheControllerThroughItsPersonalitiesOnAManualClock) {
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    Boxes boxes;
    Personality controller(bus);
    controller.Plug(MainPid);
    qs::HeadlessHost host(bus, clock, boxes);
    EXPECT_EQ(host.Start(), 0);
    auto& device = host.Device();
    EXPECT_TRUE(device.MainPresent);

    // The worker's wait for the other personality: 2 ms polls of the flag.
    auto waitFor = [&](std::atomic<bool>& flag) {
        for (int i = 0; i < 15000 && !flag; ++i) clock.Sleep(2ms);
        return flag.load();
    };
    Send(device, Motodevice::CmdRequestBootDevice);
    auto asked = clock.Now();
    ASSERT_TRUE(waitFor(device.BootPresent));
    EXPECT_FALSE(device.MainPresent);
    EXPECT_GE(clock.Now() - asked, 1000ms);
    EXPECT_LE(clock.Now() - asked, 1004ms);

    Send(device, Motodevice::CmdRequestMainDevice);
    ASSERT_TRUE(waitFor(device.MainPresent));
    EXPECT_FALSE(device.BootPresent);
    host.Stop();
    host.Stop();
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(HeadlessHost, PumpThreadReconnectsOnNotices) {
    qs::SteadyClock clock;
    sim::SimBus bus{clock};
    Boxes boxes;
    qs::HeadlessHost host(bus, clock, boxes);
    EXPECT_EQ(host.Start(), -1);
    auto before = host.ConnectCount();
    auto id = bus.Plug(Layout(BootPid), nullptr);
    // Waits for the event, not for a pause: the pump reconnects as soon as it sees the notice.
    Eventually([&] { return host.ConnectCount() > before && host.LastConnectResult() == 0; });
    EXPECT_TRUE(host.Device().BootPresent);
    EXPECT_GT(host.ConnectCount(), before);
    bus.Unplug(id);
    Eventually([&] { return host.LastConnectResult() == -1; });
    EXPECT_EQ(host.LastConnectResult(), -1);
}

}  // namespace

// Without device notices the host reconnects by itself, every 250 ms of the clock,
// but only while someone waits for the controller to change personality.
TEST(HeadlessHost, WithoutNoticesReconnectsWhileSomeoneWaits) {
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    bus.SetNoticesAvailable(false);
    Boxes boxes;
    Personality controller(bus);
    controller.Plug(MainPid);
    qs::HeadlessHost host(bus, clock, boxes);
    EXPECT_EQ(host.Start(), 0);
    auto& device = host.Device();
    ASSERT_EQ(device.NotifyHandle(), nullptr);

    // Nobody waits: time passes without a Connect.
    const uint64_t idle = host.ConnectCount();
    clock.Sleep(5000ms);
    EXPECT_EQ(host.ConnectCount(), idle);

    // The worker's wait: the controller leaves and comes back as its boot loader,
    // which only a Connect of the host's own can see.
    Send(device, Motodevice::CmdRequestBootDevice);
    const auto asked = clock.Now();
    for (int i = 0; i < 300 && !device.BootPresent; ++i) {
        device.WaitForConnect(device.ConnectGeneration(), 100ms);
    }
    ASSERT_TRUE(device.BootPresent);
    EXPECT_FALSE(device.MainPresent);
    // It arrives 1000 ms after the request; a poll sees it within one interval.
    EXPECT_LE(clock.Now() - asked, 1000ms + Motodevice::NoNoticeReconnectInterval + 100ms);

    host.Stop();
    const uint64_t stopped = host.ConnectCount();
    clock.Sleep(5000ms);
    EXPECT_EQ(host.ConnectCount(), stopped) << "no poll after Stop";
    EXPECT_TRUE(boxes.shown.empty());
}

/*
 * Tests the simulated HID bus. Plug and unplug notices queue on a subscription, wake the receiver,
 * and reach it only when Dispatch is called. A peer can answer output reports by sending input,
 * which every open handle of that interface can read. The tests also cover blocked reads being
 * cancelled, writes forced to time out on the manual clock, and opens refused for a counted number
 * of tries after arrival.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SimBus.h"

namespace {

struct Recorder : hid::NoticeReceiver {
    std::vector<std::pair<hid::DeviceChange, std::string>> seen;
    int wakes = 0;
    // Notices land here only during Dispatch, so `seen` stays empty until the test dispatches.
    void OnDeviceChange(hid::DeviceChange c, const std::string& p) override { seen.emplace_back(c, p); }
    void OnNoticesWaiting() override { ++wakes; }
};

struct Echo : sim::SimPeer {
    sim::SimBus* bus = nullptr;
    // Sends back a copy of each written report as input on the same interface.
    void OnOutputReport(sim::InterfaceId id, const uint8_t* r, size_t n) override {
        std::vector<uint8_t> in(n, 0);
        std::copy(r, r + n, in.begin());
        bus->SendInput(id, in.data(), in.size());
    }
};

TEST(SimBus, PlugUnplugQueuesNoticesUntilDispatched) {
    qs::ManualClock clock;
    sim::SimBus bus(clock);
    Recorder rec;
    auto sub = bus.Subscribe(rec);
    EXPECT_FALSE(sub->Pending());
    auto a = bus.Plug({0x1209, 0x0502}, nullptr);
    EXPECT_GE(rec.wakes, 1);
    auto b = bus.Plug({0x1209, 0x0502}, nullptr);
    EXPECT_NE(bus.PathOf(a), bus.PathOf(b));
    EXPECT_EQ(bus.PathOf(a).rfind("sim:", 0), 0u);
    bus.Unplug(a);
    // Nothing reaches the receiver yet: all three notices are still queued on the subscription.
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_TRUE(sub->Pending());
    sub->Dispatch();
    EXPECT_FALSE(sub->Pending());
    // Arrival of a, arrival of b, then removal of a, in that order.
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_EQ(rec.seen[0], std::make_pair(hid::DeviceChange::Arrival, bus.PathOf(a)));
    EXPECT_EQ(rec.seen[2], std::make_pair(hid::DeviceChange::Removal, bus.PathOf(a)));
    auto e = bus.Enumerate();
    ASSERT_EQ(e.interfaces.size(), 1u);
    EXPECT_EQ(e.interfaces[0].path, bus.PathOf(b));
    // After removal the old path no longer opens, even though b has the same ids.
    EXPECT_EQ(bus.Open(bus.PathOf(a)), nullptr);
}

TEST(SimBus, PeerEchoReachesEveryHandleAndUnplugDrainsFirst) {
    qs::ManualClock clock;
    sim::SimBus bus(clock);
    Echo echo;
    echo.bus = &bus;
    auto id = bus.Plug({0x1209, 0x0502, 9, 9}, &echo);
    auto r = bus.Open(bus.PathOf(id));
    auto w = bus.Open(bus.PathOf(id));
    ASSERT_TRUE(r && w);
    uint8_t out[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(w->Write(out, 9, std::chrono::milliseconds(100)), hid::Handle::WriteStatus::Ok);
    // The 8-byte write fails on this interface plugged with 9, 9, and WrittenReports below holds
    // only the 9-byte one.
    EXPECT_EQ(w->Write(out, 8, std::chrono::milliseconds(100)), hid::Handle::WriteStatus::Failed);
    ASSERT_EQ(bus.WrittenReports(id).size(), 1u);
    // The echoed report was queued before the unplug, so the first read still returns all 9 bytes.
    // The next read fails.
    bus.Unplug(id);
    uint8_t buf[16];
    size_t n = 0;
    EXPECT_EQ(r->Read(buf, sizeof buf, n), hid::Handle::ReadStatus::Ok);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(buf[8], 8);
    EXPECT_EQ(r->Read(buf, sizeof buf, n), hid::Handle::ReadStatus::Failed);
    EXPECT_EQ(w->Write(out, 9, std::chrono::milliseconds(100)), hid::Handle::WriteStatus::Failed);
}

TEST(SimBus, CancelReleasesBlockedReaderAndIdleTracksIt) {
    qs::ManualClock clock;
    sim::SimBus bus(clock);
    auto id = bus.Plug({0x1209, 0x0502}, nullptr);
    auto h = bus.Open(bus.PathOf(id));
    EXPECT_TRUE(bus.Idle());
    hid::Handle::ReadStatus status{};
    std::thread reader([&] {
        uint8_t buf[65];
        size_t n;
        status = h->Read(buf, sizeof buf, n);
    });
    while (!bus.Idle()) std::this_thread::yield();
    // Cancelling makes the blocked Read return Cancelled, so join can finish.
    h->CancelRead();
    reader.join();
    EXPECT_EQ(status, hid::Handle::ReadStatus::Cancelled);
    EXPECT_TRUE(bus.Idle());
}

TEST(SimBus, WriteTimesOutAfterCountedReports) {
    qs::ManualClock clock;
    sim::SimBus bus(clock);
    auto id = bus.Plug({0x1209, 0x0502, 9, 9}, nullptr);
    auto w = bus.Open(bus.PathOf(id));
    // With a count of 1, the first write succeeds and the second times out.
    bus.SetWriteTimesOut(id, 1);
    uint8_t out[9] = {};
    EXPECT_EQ(w->Write(out, 9, std::chrono::milliseconds(100)), hid::Handle::WriteStatus::Ok);
    auto before = clock.Now();
    EXPECT_EQ(w->Write(out, 9, std::chrono::milliseconds(100)), hid::Handle::WriteStatus::TimedOut);
    // A timed-out write advances the manual clock by its whole 100 ms timeout and is not recorded.
    EXPECT_EQ(clock.Now() - before, std::chrono::milliseconds(100));
    EXPECT_EQ(bus.WrittenReports(id).size(), 1u);
}

}  // namespace

namespace {

TEST(SimBus, OpensFailForAWhileAfterArrivalWhenAsked) {
    qs::ManualClock clock;
    sim::SimBus bus(clock);
    auto before = bus.Plug({0x1209, 0x0502}, nullptr);
    bus.SetOpenFailsAfterArrival(2);
    auto late = bus.Plug({0x1209, 0x0503}, nullptr);
    EXPECT_NE(bus.Open(bus.PathOf(before)), nullptr);  // plugged earlier: not affected
    // CheckOpen does not use up a refusal: it still fails here, then the two Opens below fail, and
    // only then does it succeed.
    EXPECT_FALSE(bus.CheckOpen(bus.PathOf(late)).opens);
    EXPECT_EQ(bus.Open(bus.PathOf(late)), nullptr);
    EXPECT_EQ(bus.Open(bus.PathOf(late)), nullptr);
    EXPECT_TRUE(bus.CheckOpen(bus.PathOf(late)).opens);
    EXPECT_NE(bus.Open(bus.PathOf(late)), nullptr);
    // Zero turns the refusals off for later arrivals.
    bus.SetOpenFailsAfterArrival(0);
    EXPECT_NE(bus.Open(bus.PathOf(bus.Plug({0x1209, 0x0502}, nullptr))), nullptr);
}

}  // namespace

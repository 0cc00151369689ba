// Waits registered and collected as fast as the requesting thread can, while the
// device side floods the channel with replies at full speed and the main thread's
// Connect keeps reopening the channel to a freshly plugged interface. Run under the
// thread sanitizer this shows the pending list, the reassembly state and the
// channel's handles are never touched unguarded; every reply a wait returns must
// be one whole message, never a torn mix of two.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Clock.h"
#include "Motodevice.h"
#include "SimBus.h"
#include "SimRig.h"

namespace {

using namespace Motodevice;

constexpr uint32_t ReportLength = 16;  // small, so most replies span several reports
constexpr CommandCode Commands[] = {CmdReadMemory, CmdReadRecordMemory};

sim::InterfaceLayout Layout() {
    sim::InterfaceLayout layout;
    layout.vendorId = ControllerVendorId;
    layout.productId = MainDeviceProductId;
    layout.inputReportLength = ReportLength;
    layout.outputReportLength = ReportLength;
    return layout;
}

// Sends one reply of `command` whose payload is a run starting at `seed`.
void SendReply(sim::SimBus& bus, sim::InterfaceId id, CommandCode command, uint32_t tag, uint8_t seed,
               uint16_t payloadSize) {
    std::vector<uint8_t> stream = {uint8_t(command), uint8_t(command >> 8), uint8_t(4 + payloadSize),
                                   uint8_t((4 + payloadSize) >> 8)};
    for (uint16_t i = 0; i < payloadSize; ++i) stream.push_back(uint8_t(seed + i));
    for (size_t offset = 0; offset < stream.size(); offset += ReportLength - 5) {
        uint8_t report[ReportLength] = {0, uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
        const size_t n = std::min<size_t>(ReportLength - 5, stream.size() - offset);
        std::memcpy(report + 5, stream.data() + offset, n);
        bus.SendInput(id, report, sizeof report);
    }
}

class NoBoxes final : public qs::MessageBoxSink {
public:
    void Show(const std::string&, const std::string&) override {}
};

TEST(Stress, ExpectAndWaitAgainstAFullSpeedReaderWhileConnectReopens) {
    qs::SteadyClock busClock;  // the bus's own deliveries take no simulated time
    qs::ManualClock waits;     // no idle probes: a wait with nothing received ends at once
    sim::SimBus bus(busClock);
    NoBoxes boxes;
    TRediDevice device(bus, waits, boxes, nullptr);

    std::mutex plugMutex;
    sim::InterfaceId current = bus.Plug(Layout(), nullptr);
    ASSERT_EQ(device.Connect(), 0);

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::mt19937 rng(7);
        uint32_t tag = 1;
        while (!stop.load(std::memory_order_acquire)) {
            sim::InterfaceId id;
            {
                std::lock_guard lock(plugMutex);
                id = current;
            }
            SendReply(bus, id, Commands[rng() % 2], tag++, uint8_t(rng()), uint16_t(1 + rng() % 40));
            // Let the reader keep up, so the queue stays short without slowing it.
            for (int spin = 0; spin < 1000 && !bus.Idle(); ++spin) std::this_thread::yield();
        }
    });

    std::atomic<uint32_t> reconnects{0};
    std::atomic<bool> requesterDone{false};
    std::thread mainThread([&] {
        while (!requesterDone.load(std::memory_order_acquire)) {
            const sim::InterfaceId next = bus.Plug(Layout(), nullptr);
            sim::InterfaceId old;
            {
                std::lock_guard lock(plugMutex);
                old = current;
                current = next;
            }
            bus.Unplug(old);
            EXPECT_EQ(device.Connect(), 0);
            device.Connect();  // open to this very interface already: left as it is
            reconnects.fetch_add(1, std::memory_order_acq_rel);
        }
    });

    uint32_t received = 0, requests = 0;
    constexpr uint32_t Rounds = 4000;
    for (uint32_t i = 0; i < Rounds; ++i) {
        const CommandCode command = Commands[i % 2];
        PendingReply* pending = device.ExpectReply(command);
        if (i % 4 == 0) {
            DeviceMessage request;
            request.Command = command;
            request.Length = 10;
            if (device.SendRequest(request) == 0) ++requests;
        }
        // The waits end at once on the manual clock; give the flood a moment first,
        // so most of them find a reply (and some race its delivery).
        for (int spin = 0; spin < 300 && !pending->Received.load(std::memory_order_acquire); ++spin)
            std::this_thread::yield();
        std::unique_ptr<DeviceMessage> reply = device.WaitReply(pending, 1 + i % 3);
        if (!reply) continue;
        ++received;
        ASSERT_EQ(reply->Command, command);
        ASSERT_GE(reply->Length, 5);
        ASSERT_LE(reply->Length, 44);
        for (uint32_t k = 1; k < reply->Length - 4u; ++k)
            ASSERT_EQ(reply->Payload[k], uint8_t(reply->Payload[0] + k)) << "a torn reply";
        // Now and then the main thread gets a moment to reconnect in the middle.
        if (i % 500 == 0) std::this_thread::yield();
    }
    requesterDone.store(true, std::memory_order_release);
    mainThread.join();
    stop.store(true, std::memory_order_release);
    flood.join();

    EXPECT_GT(received, Rounds / 400) << "the flood should answer many waits";
    EXPECT_GT(reconnects.load(), 10u);
    RecordProperty("received", int(received));
    RecordProperty("requests", int(requests));
    RecordProperty("reconnects", int(reconnects.load()));
}

}  // namespace

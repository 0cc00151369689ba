// The main thread reconnects while the worker sends requests, as happens when
// notices arrive during an update. Nothing is asserted about which requests
// succeed; the sanitizer builds check that sharing the channel this way is sound.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Fixtures.h"

using namespace testing_device;

namespace {

TEST(Concurrency, ReconnectsWhileTheWorkerSendsRequests) {
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    Boxes boxes;
    AnsweringPeer peer(bus, 16);
    peer.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    auto id = bus.Plug(Layout(MainPid, 16, 16), &peer);
    Motodevice::TRediDevice device(bus, clock, boxes, nullptr);
    ASSERT_EQ(device.Connect(), 0);

    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    int replies = 0;
    std::thread worker([&] {
        Motodevice::DeviceMessage request;
        request.Command = 77;
        request.Length = 4;
        for (int i = 0; i < 300; ++i, ++sent) {
            auto* pending = device.ExpectReply(request.Command);
            if (device.SendRequest(request) != 0) {
                device.WaitReply(pending, 0);
                continue;
            }
            if (auto reply = device.WaitReply(pending, 5)) {
                ++replies;
                EXPECT_EQ(reply->Length, 25);
                EXPECT_EQ(reply->Payload[20], 20);
            }
        }
        done = true;
    });
    // The controller replugs now and then; other notices only make Connect run.
    for (int replugged = 0; !done;) {
        if (sent / 40 > replugged) {
            ++replugged;
            bus.Unplug(id);
            id = bus.Plug(Layout(MainPid, 16, 16), &peer);
        }
        device.Connect();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_GT(replies, 0);
}

}  // namespace

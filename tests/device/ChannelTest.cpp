// The channel against the simulated bus: opening, cutting messages into reports,
// reassembling replies, pending replies and the reader's end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.h"
#include "HIDDevice.h"

using namespace testing_device;
using Motodevice::DeviceMessage;
using Motodevice::PendingReply;
using Motodevice::THIDDevice;

namespace {

class Channel : public ::testing::Test {
protected:
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    Boxes boxes;
    THIDDevice channel{bus, clock, boxes};

    sim::InterfaceId OpenOn(sim::InterfaceLayout layout, sim::SimPeer* peer = nullptr) {
        auto id = bus.Plug(layout, peer);
        EXPECT_EQ(channel.Open(bus.PathOf(id)), 0);
        return id;
    }
    void Feed(sim::InterfaceId id, const std::vector<std::vector<uint8_t>>& reports) {
        for (auto& r : reports) bus.SendInput(id, r.data(), r.size());
    }
    // Returns once the reader has taken a report, so it is known to be reading.
    void Sync(sim::InterfaceId id) {
        auto* p = Expect(0xFFF0);
        auto r = InputReport(channel.InputReportLength, 0x7777, Stream(0xFFF0, 4, {}));
        bus.SendInput(id, r.data(), r.size());
        ASSERT_TRUE(channel.WaitPending(p, 1));
    }
    PendingReply* Expect(uint16_t command) {
        auto* p = new PendingReply;
        p->Command = command;
        channel.AddPending(p);
        return p;
    }
};

TEST_F(Channel, OpenResults) {
    struct Case {
        const char* name;
        sim::InterfaceLayout layout;
        bool openFails, lengthsFail;
        uint16_t expected;
    } cases[] = {
        {"controller", Layout(MainPid), false, false, 0},
        {"other vendor", Layout(MainPid, 65, 65, 0x046D), false, false, 0xFFFE},
        {"open refused", Layout(MainPid), true, false, 0xFFFD},
        {"no report lengths", Layout(MainPid), false, true, 0xFFFD},
        {"output report below 6", Layout(MainPid, 9, 5), false, false, 0xFFFD},
        {"input report below 9", Layout(MainPid, 8, 6), false, false, 0xFFFD},
        {"smallest usable reports", Layout(MainPid, 9, 6), false, false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = bus.Plug(c.layout, nullptr);
        bus.SetOpenFails(id, c.openFails);
        bus.SetReportLengthsFail(id, c.lengthsFail);
        EXPECT_EQ(channel.Open(bus.PathOf(id)), c.expected);
        EXPECT_EQ(channel.IsOpenTo(bus.PathOf(id)), c.expected == 0);
        EXPECT_EQ(channel.Running.load(), c.expected == 0);
        // A failed open leaves no handle behind; an open channel holds two until closed.
        EXPECT_EQ(bus.OpenHandles(id), c.expected == 0 ? 2u : 0u);
        channel.Close();
        EXPECT_EQ(bus.OpenHandles(id), 0u);
    }
    EXPECT_EQ(channel.Open(""), 0xFFFC);
    EXPECT_FALSE(channel.Running.load());
    EXPECT_TRUE(boxes.shown.empty());
}

// Reports written for one message: count, full length, one tag, and the stream
// (command, length, payload, four filler bytes) in order.
TEST_F(Channel, SplitsMessagesAtChunkBoundaries) {
    struct Case {
        uint32_t outputLength;
        uint16_t length;
        size_t reports;
    } cases[] = {
        {16, 7, 1},     // length + 4 = 11 = one whole chunk of 16 - 5
        {16, 8, 2},     // one byte more
        {13, 4, 1},     // header only: 8 stream bytes
        {65, 56, 1},
        {65, 57, 2},
        {65, 116, 2},   // exactly two chunks
        {65, 117, 3},
        {6, 4, 8},      // one stream byte per report
        {65, 6148, 103},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "output " << c.outputLength << " length " << c.length);
        auto id = OpenOn(Layout(MainPid, 65, c.outputLength));
        std::vector<uint8_t> data(size_t(c.length) + 4);
        for (size_t i = 0; i < c.length; ++i) data[i] = uint8_t(i * 7 + 1);
        // the last four bytes are the filler
        ASSERT_EQ(channel.WriteMessage(data.data(), c.length), 0);
        auto written = bus.WrittenReports(id);
        ASSERT_EQ(written.size(), c.reports);
        std::vector<uint8_t> stream;
        for (auto& r : written) {
            ASSERT_EQ(r.size(), c.outputLength);
            EXPECT_EQ(r[0], 0);
            EXPECT_EQ(TagOf(r), TagOf(written[0]));
            stream.insert(stream.end(), r.begin() + 5, r.end());
        }
        ASSERT_GE(stream.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), stream.begin()));
        // what follows the last stream byte is zero, not left over from the last chunk
        EXPECT_TRUE(std::all_of(stream.begin() + data.size(), stream.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(Channel, EachMessageDrawsItsOwnTag) {
    auto id = OpenOn(Layout(MainPid, 65, 16));
    std::srand(11);
    uint32_t first = uint32_t(std::rand()) % 32768, second = uint32_t(std::rand()) % 32768;
    std::srand(11);
    std::vector<uint8_t> data(29 + 4, 0xAB);
    ASSERT_EQ(channel.WriteMessage(data.data(), 29), 0);  // three reports of 11 stream bytes
    ASSERT_EQ(channel.WriteMessage(data.data(), 29), 0);
    auto written = bus.WrittenReports(id);
    ASSERT_EQ(written.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TagOf(written[i]), first);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(TagOf(written[i]), second);
    EXPECT_LE(first, 32767u);
}

TEST_F(Channel, WriteStopsAtTheFailingReport) {
    auto id = OpenOn(Layout(MainPid, 65, 16));
    bus.SetWriteTimesOut(id, 1);
    std::vector<uint8_t> data(30 + 4, 1);
    EXPECT_EQ(channel.WriteMessage(data.data(), 30), 0xFFFF);
    EXPECT_EQ(bus.WrittenReports(id).size(), 1u);
    EXPECT_TRUE(channel.Running.load());  // a failed write does not close the channel
}

// Reassembly on the reader thread, seen through pending entries for command 0x0102.
TEST_F(Channel, Reassembly) {
    constexpr uint16_t Cmd = 0x0102;
    auto bytes = [](size_t n, uint8_t base) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = uint8_t(base + i);
        return v;
    };
    auto part = [](const std::vector<uint8_t>& v, size_t from, size_t to) {
        return std::vector<uint8_t>(v.begin() + from, v.begin() + std::min(to, v.size()));
    };
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> reports;  // input length 16
        bool delivered;
        uint16_t length;
        std::vector<uint8_t> payload;
    };
    auto s20 = Stream(Cmd, 20, bytes(16, 0x10));
    auto s11 = Stream(Cmd, 11, bytes(7, 0x20));
    auto s12 = Stream(Cmd, 12, bytes(8, 0x30));
    Case cases[] = {
        {"header only", {InputReport(16, 1, Stream(Cmd, 4, {}))}, true, 4, {}},
        {"payload fills the first report", {InputReport(16, 2, s11)}, true, 11, bytes(7, 0x20)},
        {"one byte more waits for a continuation", {InputReport(16, 3, s12)}, false, 0, {}},
        {"continuation completes it",
         {InputReport(16, 4, part(s12, 0, 11)), InputReport(16, 4, part(s12, 11, 22))}, true, 12, bytes(8, 0x30)},
        {"a 20-byte message across two 16-byte reports",
         {InputReport(16, 5, part(s20, 0, 11)), InputReport(16, 5, part(s20, 11, 22))}, true, 20, bytes(16, 0x10)},
        {"length 3 dropped", {InputReport(16, 6, Stream(Cmd, 3, {}))}, false, 0, {}},
        {"length 513 dropped",
         [&] {
             std::vector<std::vector<uint8_t>> r;
             auto s = Stream(Cmd, 513, bytes(509, 0));
             for (size_t off = 0; off < s.size(); off += 11) r.push_back(InputReport(16, 7, part(s, off, off + 11)));
             return r;
         }(),
         false, 0, {}},
        {"length 512 accepted",
         [&] {
             std::vector<std::vector<uint8_t>> r;
             auto s = Stream(Cmd, 512, bytes(508, 0));
             for (size_t off = 0; off < s.size(); off += 11) r.push_back(InputReport(16, 8, part(s, off, off + 11)));
             return r;
         }(),
         true, 512, bytes(508, 0)},
        {"a new tag abandons the incomplete message",
         {InputReport(16, 9, part(s20, 0, 11)), InputReport(16, 10, s11), InputReport(16, 9, part(s20, 11, 22))},
         true, 11, bytes(7, 0x20)},
        {"the continuation of a dropped message starts a new one",
         {InputReport(16, 11, Stream(Cmd, 600, {})), InputReport(16, 11, part(s11, 0, 11))}, true, 11,
         bytes(7, 0x20)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = OpenOn(Layout(MainPid, 16, 16));
        auto* p = Expect(Cmd);
        Feed(id, c.reports);
        auto reply = channel.WaitPending(p, 5);
        ASSERT_EQ(reply != nullptr, c.delivered);
        if (!reply) continue;
        EXPECT_EQ(reply->Command, Cmd);
        EXPECT_EQ(reply->Length, c.length);
        EXPECT_EQ(reply->Fill, c.payload.size());
        EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), reply->Payload));
        EXPECT_EQ(channel.PendingCount(), 0u);
    }
}

TEST_F(Channel, ShortReportsCarryOnlyWhatTheyCarry) {
    constexpr uint16_t Cmd = 7;
    auto id = OpenOn(Layout(MainPid, 16, 16));
    auto* p = Expect(Cmd);
    auto first = InputReport(16, 1, Stream(Cmd, 14, {1, 2, 3, 4, 5, 6, 7}));
    auto shortCont = InputReport(16, 1, {8, 9});
    shortCont.resize(7);  // ID, tag and two bytes
    auto tiny = std::vector<uint8_t>{0, 1, 2};  // not even a whole tag: ignored
    auto last = InputReport(16, 1, {10});
    Feed(id, {first, shortCont, tiny, last});
    auto reply = channel.WaitPending(p, 5);
    ASSERT_TRUE(reply);
    std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply->Payload));
}

TEST_F(Channel, DeliveryToPendingEntries) {
    auto id = OpenOn(Layout(MainPid, 16, 16));
    auto reply = InputReport(16, 1, Stream(5, 5, {0x42}));

    // Two entries for one command both receive the copy; another command's entry does not.
    auto* a = Expect(5);
    auto* b = Expect(5);
    auto* other = Expect(6);
    Feed(id, {reply});
    auto ra = channel.WaitPending(a, 1);
    auto rb = channel.WaitPending(b, 1);
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->Payload[0], 0x42);
    EXPECT_EQ(rb->Payload[0], 0x42);
    EXPECT_FALSE(other->Received.load());
    EXPECT_EQ(channel.PendingCount(), 1u);

    // The same tag again delivers the finished message once more, but only to the
    // waits registered before it was first whole: a wait registered since belongs
    // to a later request, and a repeat of an old reply is not its answer.
    auto* early = Expect(5);
    auto repeated = InputReport(16, 4, Stream(5, 5, {0x43}));
    Feed(id, {repeated});
    clock.Advance(std::chrono::milliseconds(1));
    auto* late = Expect(5);
    early->Received.store(false);
    Feed(id, {repeated});
    auto again = channel.WaitPending(early, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Payload[0], 0x43);
    EXPECT_FALSE(channel.WaitPending(late, 1));

    // Nobody waits for command 9: nothing changes.
    Feed(id, {InputReport(16, 2, Stream(9, 4, {}))});
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(channel.PendingCount(), 1u);
    EXPECT_FALSE(other->Received.load());

    // Polls 0 gives nothing, even with the reply there, and unregisters the entry.
    Feed(id, {InputReport(16, 3, Stream(6, 4, {}))});
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(other->Received.load());
    EXPECT_FALSE(channel.WaitPending(other, 0));
    EXPECT_EQ(channel.PendingCount(), 0u);
}

TEST_F(Channel, WaitTakesTheReplyWhenItArrivesAndEndsAtPollsTimesTwoMs) {
    auto id = OpenOn(Layout(MainPid, 16, 16));
    uint32_t tag = 1;  // each reply a message of its own
    auto send = [&] {
        auto reply = InputReport(16, tag++, Stream(5, 4, {}));
        bus.SendInput(id, reply.data(), reply.size());
    };

    auto start = clock.Now();
    EXPECT_FALSE(channel.WaitPending(Expect(5), 10));
    EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(20));

    start = clock.Now();
    clock.CallAt(start + std::chrono::milliseconds(7), send);
    EXPECT_TRUE(channel.WaitPending(Expect(5), 10));
    EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(7));

    // Right at the end of the wait still counts; later does not.
    start = clock.Now();
    clock.CallAt(start + std::chrono::milliseconds(20), send);
    EXPECT_TRUE(channel.WaitPending(Expect(5), 10));
    EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(20));

    start = clock.Now();
    clock.CallAt(start + std::chrono::milliseconds(21), send);
    EXPECT_FALSE(channel.WaitPending(Expect(5), 10));
    EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(20));
    clock.Advance(std::chrono::milliseconds(5));
}

TEST_F(Channel, UnplugEndsTheReaderAndTheNextWriteClosesTheChannel) {
    auto id = OpenOn(Layout(MainPid));
    Sync(id);
    bus.Unplug(id);
    clock.Advance(std::chrono::milliseconds(1));  // lets the reader see the failed read
    // The reader stores its end just after its last read returns: wait for that.
    EXPECT_TRUE(Eventually([&] { return !channel.Running.load(); }));
    std::vector<uint8_t> data(8, 0);
    EXPECT_EQ(channel.WriteMessage(data.data(), 4), 0xFFFF);
    EXPECT_FALSE(channel.IsOpenTo(bus.PathOf(id)));
    EXPECT_EQ(channel.WriteMessage(data.data(), 4), 0xFFFF);
}

TEST_F(Channel, ReadFailureWithTheDevicePresentAlsoEndsTheReader) {
    auto id = OpenOn(Layout(MainPid));
    Sync(id);
    bus.SetReadFails(id);
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(Eventually([&] { return !channel.Running.load(); }));
    // Reopening gives a fresh reader.
    EXPECT_EQ(channel.Open(bus.PathOf(id)), 0);
    EXPECT_TRUE(channel.Running.load());
}

TEST_F(Channel, CloseWithASilentDeviceReturns) {
    for (int i = 0; i < 20; ++i) {
        auto id = OpenOn(Layout(MainPid));
        EXPECT_EQ(channel.Close(), 0);
        EXPECT_FALSE(channel.IsOpenTo(bus.PathOf(id)));
    }
    EXPECT_EQ(channel.Close(), 0);  // closed already
}

TEST_F(Channel, RegistrationsSurviveReopenAndAreFreedWithTheChannel) {
    auto id = OpenOn(Layout(MainPid, 16, 16));
    auto* p = Expect(5);
    Expect(6);  // never waited for: freed with the channel
    ASSERT_EQ(channel.Open(bus.PathOf(id)), 0);
    Feed(id, {InputReport(16, 1, Stream(5, 4, {}))});
    EXPECT_TRUE(channel.WaitPending(p, 2));
}

}  // namespace

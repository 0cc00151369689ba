// One request/reply round trip through TRediDevice over the simulated bus, with a
// device that answers at once, on the real clock.
#include <benchmark/benchmark.h>

#include "Motodevice.h"
#include "SimBus.h"

namespace {

struct NoBoxes : qs::MessageBoxSink {
    void Show(const std::string&, const std::string&) override {}
};

// Answers every request with a one-report reply of the same command: status 0.
struct Answering : sim::SimPeer {
    sim::SimBus& bus;
    uint16_t tag = 0;  // the writing thread only
    explicit Answering(sim::SimBus& b) : bus(b) {}
    void OnOutputReport(sim::InterfaceId id, const uint8_t* r, size_t) override {
        uint8_t reply[65] = {};
        // A new tag for every reply, as the controller does: a report repeating the
        // previous reply's tag would be taken as that reply again.
        ++tag;
        reply[1] = uint8_t(tag);
        reply[2] = uint8_t(tag >> 8);
        reply[5] = r[5];
        reply[6] = r[6];
        reply[7] = 5;  // length: header and the status byte
        bus.SendInput(id, reply, sizeof reply);
    }
};

void BM_RequestReplyRoundTrip(benchmark::State& state) {
    qs::SteadyClock clock;
    sim::SimBus bus(clock);
    Answering peer(bus);
    NoBoxes boxes;
    bus.Plug({Motodevice::ControllerVendorId, Motodevice::MainDeviceProductId, 65, 65}, &peer);
    Motodevice::TRediDevice device(bus, clock, boxes, nullptr);
    if (device.Connect() != 0) {
        state.SkipWithError("no channel");
        return;
    }
    Motodevice::DeviceMessage request;
    request.Command = Motodevice::CmdGetDeviceInfo;
    request.Length = 4;
    for (auto _ : state) {
        auto* pending = device.ExpectReply(request.Command);
        if (device.SendRequest(request) != 0) {
            state.SkipWithError("send failed");
            break;
        }
        auto reply = device.WaitReply(pending, 500);
        if (!reply) {
            state.SkipWithError("no reply");
            break;
        }
        benchmark::DoNotOptimize(reply->Payload[0]);
    }
}
BENCHMARK(BM_RequestReplyRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// One request/reply round trip through TRediDevice over the simulated bus, with a
// device that answers at once, on the real clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// One round trip: request out, reply in. False when it failed (reported on `state`).
bool RoundTrip(benchmark::State& state, Motodevice::TRediDevice& device, const Motodevice::DeviceMessage& request) {
    auto* pending = device.ExpectReply(request.Command);
    if (device.SendRequest(request) != 0) {
        state.SkipWithError("send failed");
        return false;
    }
    auto reply = device.WaitReply(pending, 500);
    if (!reply) {
        state.SkipWithError("no reply");
        return false;
    }
    benchmark::DoNotOptimize(reply->Payload[0]);
    return true;
}

// The device on the simulated bus with the answering peer, connected; `body` runs
// the timed loop.
template <class Body>
void WithAnsweringDevice(benchmark::State& state, Body body) {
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
    body(device, request);
}

void BM_RequestReplyRoundTrip(benchmark::State& state) {
    WithAnsweringDevice(state, [&](Motodevice::TRediDevice& device, const Motodevice::DeviceMessage& request) {
        for (auto _ : state) {
            if (!RoundTrip(state, device, request)) break;
        }
    });
}
BENCHMARK(BM_RequestReplyRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The worst transactions matter more than the median: each round trip is timed on
// its own while a thread keeps another core busy, and the 99th percentile reported.
void BM_RequestReplyRoundTripTail(benchmark::State& state) {
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        volatile uint64_t spins = 0;
        while (!stop.load(std::memory_order_relaxed)) spins = spins + 1;
    });
    std::vector<double> ms;
    ms.reserve(size_t(state.max_iterations));
    WithAnsweringDevice(state, [&](Motodevice::TRediDevice& device, const Motodevice::DeviceMessage& request) {
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            if (!RoundTrip(state, device, request)) break;
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    });
    stop.store(true, std::memory_order_relaxed);
    busy.join();
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms[size_t(q * double(ms.size() - 1))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
    state.counters["samples"] = double(ms.size());
}
BENCHMARK(BM_RequestReplyRoundTripTail)->Unit(benchmark::kMicrosecond)->Iterations(5000)->UseRealTime();

}  // namespace

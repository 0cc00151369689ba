// Replug detection: from the moment the simulated controller arrives on the bus in
// its other personality to the moment the worker has seen the presence flag (its
// next status text), through the real notice path: the bus's notice descriptor,
// the host's pump thread polling it, Dispatch, Connect, the flag, the worker's
// 2 ms poll. The controller never comes back by itself here; the benchmark plugs
// it in once the host has handled its departure.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "FastForwardClock.h"
#include "HeadlessHost.h"
#include "Motodevice.h"
#include "RunSupport.h"
#include "SimRig.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool Await(Pred done, std::chrono::milliseconds timeout) {
    const auto until = Steady::now() + timeout;
    while (!done()) {
        if (Steady::now() > until) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

void BM_ReplugDetection(benchmark::State& state) {
    std::vector<double> samples;
    for (auto _ : state) {
        FastForwardClock clock(FastForwardClock::Options{.skipScheduled = false});
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        setup.options.toBoot.never = true;
        setup.options.toMain.never = true;
        sim::SimRig rig(std::move(setup), &clock);
        if (rig.startResult() != 0) {
            state.SkipWithError("no controller");
            return;
        }
        RecordingSink sink;
        auto& device = rig.device();
        auto& controller = rig.controller();
        bool ok = true;
        Steady::time_point bootArrived, mainArrived;
        // Waits for the worker's request, for the controller to leave and the host to
        // have reconnected on its removal (both flags down), then plugs it in.
        auto replug = [&](const char* requestText, sim::Personality as, Steady::time_point& arrived) {
            RecordingSink::Entry e;
            ok = ok && sink.WaitFor(requestText, e, 10s) &&
                 Await([&] {
                     return !controller.Present() && !device.MainPresent.load() && !device.BootPresent.load();
                 }, 10s);
            if (!ok) return;
            std::this_thread::sleep_for(2ms);  // let the worker settle into its polling
            arrived = Steady::now();
            controller.PlugIn(as);
        };
        int result = -1;
        RunWorker(device, sink, clock, result, [&] {
            replug(Updatethread::TextRequestingBoot, sim::Personality::BootDevice, bootArrived);
            replug(Updatethread::TextRequestingMain, sim::Personality::MainDevice, mainArrived);
        });
        const auto* found = sink.Find(Updatethread::TextFoundBoot);
        const auto* done = sink.Find(Updatethread::TextSuccessful);
        if (!ok || result != 0 || !found || !done) {
            state.SkipWithError("the run did not go as planned");
            return;
        }
        const double boot = Ms(found->at - bootArrived);
        const double main = Ms(done->at - mainArrived);
        samples.push_back(boot);
        samples.push_back(main);
        state.SetIterationTime((boot + main) / 2 / 1000);
    }
    state.counters["detect_ms_median"] = Median(samples);
    state.counters["detect_ms_max"] = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
    state.counters["samples"] = double(samples.size());
}
BENCHMARK(BM_ReplugDetection)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

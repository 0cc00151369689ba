// CPU time of the whole process while the worker waits: for the controller to come
// back in its other personality (5 s here), and for a reply that never comes (the
// PrepareWrite wait, 2000 polls of 2 ms). Both are windows of one real-time run;
// only the worker's fixed pauses are taken out.
#include <benchmark/benchmark.h>

#include <mutex>

#include "FastForwardClock.h"
#include "HeadlessHost.h"
#include "Motodevice.h"
#include "RunSupport.h"
#include "SimRig.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

// When the PrepareWrite wait ended, in real and CPU time.
struct PrepareWriteEnd final : Motodevice::TransactionObserver {
    void OnTransaction(const Motodevice::TransactionRecord& record) override {
        if (record.command != Motodevice::CmdPrepareWrite) return;
        const auto now = Steady::now();
        const int64_t cpu = ProcessCpuNs();
        std::lock_guard lock(m);
        at = now;
        cpuNs = cpu;
        seen = true;
    }
    std::mutex m;
    bool seen = false;
    Steady::time_point at;
    int64_t cpuNs = 0;
};

double CpuPercent(int64_t cpuNs, Steady::duration real) {
    return 100.0 * double(cpuNs) / double(std::chrono::duration_cast<std::chrono::nanoseconds>(real).count());
}

void BM_CpuWhileWaiting(benchmark::State& state) {
    double replugPct = 0, replyPct = 0, replugS = 0, replyS = 0;
    for (auto _ : state) {
        FastForwardClock clock(FastForwardClock::Options{.skipScheduled = false});
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        setup.options.toBoot.delay = 5000ms;
        setup.faults.push_back(sim::Fault::OnCommand(sim::FaultKind::NoReply, Motodevice::CmdPrepareWrite));
        sim::SimRig rig(std::move(setup), &clock);
        if (rig.startResult() != 0) {
            state.SkipWithError("no controller");
            return;
        }
        PrepareWriteEnd prepareEnd;
        rig.device().SetTransactionObserver(&prepareEnd);
        RecordingSink sink;
        int result = -1;
        RunWorker(rig.device(), sink, clock, result);
        rig.device().SetTransactionObserver(nullptr);

        const auto* requested = sink.Find(Updatethread::TextRequestingBoot);
        const auto* found = sink.Find(Updatethread::TextFoundBoot);
        const auto* installing = sink.Find(Updatethread::TextInstalling, 2);
        if (result != 0 || !requested || !found || !installing || !prepareEnd.seen) {
            state.SkipWithError("the run did not go as planned");
            return;
        }
        replugPct = CpuPercent(found->cpuNs - requested->cpuNs, found->at - requested->at);
        replugS = Ms(found->at - requested->at) / 1000;
        // From the status text before PrepareWrite (the pause after it is skipped)
        // to the end of its wait.
        replyPct = CpuPercent(prepareEnd.cpuNs - installing->cpuNs, prepareEnd.at - installing->at);
        replyS = Ms(prepareEnd.at - installing->at) / 1000;
        state.SetIterationTime(replugS + replyS);
    }
    state.counters["replug_wait_cpu_pct"] = replugPct;
    state.counters["replug_wait_s"] = replugS;
    state.counters["reply_wait_cpu_pct"] = replyPct;
    state.counters["reply_wait_s"] = replyS;
}
BENCHMARK(BM_CpuWhileWaiting)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// For comparison: what a bare loop of 2 ms sleeps (the program's SteadyClock::Sleep,
// as the worker's presence polls use it) costs this process on this machine, with
// nothing else running.
void BM_SleepPollBaseline(benchmark::State& state) {
    qs::SteadyClock clock;
    double pct = 0, polls = 0;
    for (auto _ : state) {
        const auto began = Steady::now();
        const int64_t cpu = ProcessCpuNs();
        int n = 0;
        while (Steady::now() - began < 2s) {
            clock.Sleep(std::chrono::milliseconds(2));
            ++n;
        }
        const auto real = Steady::now() - began;
        pct = CpuPercent(ProcessCpuNs() - cpu, real);
        polls = n / (Ms(real) / 1000);
        state.SetIterationTime(Ms(real) / 1000);
    }
    state.counters["sleep_poll_cpu_pct"] = pct;
    state.counters["polls_per_s"] = polls;
}
BENCHMARK(BM_SleepPollBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace bench

// A whole update's I/O over a controller paced at one report per millisecond in
// each direction, against the limit that pacing sets.
//
// The worker's fixed pauses and the controller's detach and re-enumeration delays
// pass at once (FastForwardClock); the real time the worker spends in its sleeps
// (the presence waits, measured on their own by the replug benchmark) is taken
// off the run's time. What is left is the time of the run's transactions (every
// read that decides what is written or kept is made twice, and everything written
// is read back twice: 109 transactions) plus whatever our own code adds to them.
// Both limits below are worked out from the run's own transactions, so they count
// those extra reads.
//
// Two limits come from the report counts of the run (requests: length + 4 filler
// bytes per 60-byte chunk; replies: length per chunk):
//  - strict_limit_ms: every report in its own millisecond, each reply after its
//    request: the sum of all reports of both directions;
//  - pacing_floor_ms: what the simulated controller's pacing lets a host that
//    adds no time at all achieve, replayed on the run's report counts from the
//    moment each personality's first transaction went out. It lets a request's
//    last report and its reply's first report share a millisecond (and the
//    reply's last and the next request's first), so it lies below the strict limit;
//    the ratio to it is the one that shows our own overhead.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "FastForwardClock.h"
#include "HeadlessHost.h"
#include "Motodevice.h"
#include "RunSupport.h"
#include "SimRig.h"

namespace bench {
namespace {

struct EndTimes final : Motodevice::TransactionObserver {
    explicit EndTimes(FastForwardClock& c) : clock(c) {}
    void OnTransaction(const Motodevice::TransactionRecord&) override {
        std::lock_guard lock(m);
        ends.push_back(clock.NowExact());
    }
    FastForwardClock& clock;
    std::mutex m;
    std::vector<double> ends;  // clock time (ms) at the end of each transaction
};

struct Counts {
    uint32_t out = 0;  // reports of the request
    uint32_t in = 0;   // reports of the reply
    bool boot = false;
};

uint32_t Chunks(uint32_t bytes, uint32_t reportLength) {
    const uint32_t chunk = reportLength - 5;  // report ID and tag
    return (bytes + chunk - 1) / chunk;
}

// The time a host that adds nothing needs for `txs` over the simulated pacing,
// starting `start` ms after the clock's origin: the controller gives each report
// of a direction its own millisecond slot (a request's reports from the slot the
// host wrote it in, its reply's from the slot the request completed in) and sends
// a report the moment its slot begins.
double PacingFloor(const std::vector<Counts>& txs, double start) {
    double t = start;
    double nextOut = -std::numeric_limits<double>::infinity();
    double nextIn = nextOut;
    for (const Counts& c : txs) {
        const double slot = std::floor(t);
        const double first = std::max(slot, nextOut);
        nextOut = first + c.out;
        const double received = nextOut - 1;
        const double reply = std::max(std::max(slot, received), nextIn);
        nextIn = reply + c.in;
        t = std::max(t, nextIn - 1);
    }
    return t - start;
}

void BM_FullUpdateIo(benchmark::State& state) {
    std::vector<double> ioMs, ratios, strictRatios;
    double floorMs = 0, strictMs = 0;
    size_t transactions = 0;
    uint32_t outReports = 0, inReports = 0;
    for (auto _ : state) {
        FastForwardClock clock;
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        setup.options.pacing = true;
        const uint32_t outLength = setup.options.outputReportLength;
        const uint32_t inLength = setup.options.inputReportLength;
        sim::SimRig rig(std::move(setup), &clock);
        if (rig.startResult() != 0) {
            state.SkipWithError("no controller");
            return;
        }
        EndTimes ends(clock);
        rig.device().SetTransactionObserver(&ends);
        RecordingSink sink;

        const auto slept = clock.SleptRealTime();
        const auto began = Steady::now();
        int result = -1;
        const auto finished = RunWorker(rig.device(), sink, clock, result);
        const double io = Ms(finished - began) - Ms(clock.SleptRealTime() - slept);
        rig.device().SetTransactionObserver(nullptr);

        const auto log = rig.controller().Log();
        const auto sent = rig.controller().SentReports();
        if (result != 0 || rig.controller().PagesWritten() != 1) {
            state.SkipWithError("the update did not succeed");
            return;
        }
        // Replies in order, one per transaction: reports with one tag form one message.
        std::vector<Counts> counts;
        for (const auto& tx : log) {
            Counts c;
            c.out = Chunks(uint32_t(tx.length) + 4, outLength);
            c.boot = tx.personality == sim::Personality::BootDevice;
            counts.push_back(c);
        }
        size_t reply = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            const auto& r = sent[i];
            const bool starts = i == 0 || !std::equal(r.begin() + 1, r.begin() + 5, sent[i - 1].begin() + 1);
            if (!starts) continue;
            if (reply >= counts.size()) break;
            counts[reply++].in = Chunks(uint32_t(r[7] | r[8] << 8), inLength);
        }
        if (reply != counts.size() || ends.ends.size() != counts.size()) {
            state.SkipWithError("replies and transactions do not pair up");
            return;
        }

        // One replay per personality, from the end of its first transaction (which
        // takes no pacing time: nothing is queued before it).
        double floor = 0, strict = 0;
        uint32_t outs = 0, ins = 0;
        for (size_t i = 0; i < counts.size();) {
            size_t j = i;
            while (j < counts.size() && counts[j].boot == counts[i].boot) ++j;
            std::vector<Counts> segment(counts.begin() + long(i), counts.begin() + long(j));
            floor += PacingFloor(segment, ends.ends[i]);
            i = j;
        }
        for (const Counts& c : counts) {
            strict += c.out + c.in;
            outs += c.out;
            ins += c.in;
        }
        ioMs.push_back(io);
        ratios.push_back(io / floor);
        strictRatios.push_back(io / strict);
        floorMs = floor;
        strictMs = strict;
        transactions = counts.size();
        outReports = outs;
        inReports = ins;
        state.SetIterationTime(io / 1000.0);
    }
    state.counters["io_ms_median"] = Median(ioMs);
    state.counters["pacing_floor_ms"] = floorMs;
    state.counters["strict_limit_ms"] = strictMs;
    state.counters["ratio_median"] = Median(ratios);
    state.counters["ratio_max"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["strict_ratio_median"] = Median(strictRatios);
    state.counters["transactions"] = double(transactions);
    state.counters["reports_out"] = outReports;
    state.counters["reports_in"] = inReports;
}
BENCHMARK(BM_FullUpdateIo)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

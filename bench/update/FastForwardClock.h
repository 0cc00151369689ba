// A real-time clock for benchmarks of whole update runs, with the waits that are
// not the link's work taken out.
//
// Time is the steady clock's, plus an offset that only grows. A Sleep of at least
// `pauseFrom` is one of the worker's fixed pauses (1 s, 2 s): it adds its length
// to the offset and returns at once. Shorter sleeps are polls (the worker's 2 ms
// presence polls). With `skipScheduled`, while a call scheduled through CallAt is
// pending (the simulated controller's detach and re-enumeration delays), a poll
// passes at once: the offset jumps to the call or to the poll's end, whichever is
// first, and a call that falls due runs before the poll returns. When nothing is
// scheduled, some other thread is at work (the notice pump's Connect) and the poll
// sleeps in real time, so the worker's 30 s presence deadline cannot run out in a
// blink while that thread works. Without `skipScheduled` polls sleep as the
// program's SteadyClock does.
//
// The worker's wait for the controller to come back is a WaitFor in slices of
// `presenceSlice`; it is treated like a poll (the controller's delays pass at once)
// and counted as sleep. Every other WaitFor is a reply wait.
//
// Reply waits (WaitFor) always wait in real time, and a sleeper never jumps while
// a report is in flight (the worker is the only thread that sleeps, and it does
// not sleep while it waits for a reply), so the controller's pacing of one report
// per millisecond runs on real time throughout.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "Clock.h"
#include "Updatethread.h"

namespace bench {

class FastForwardClock final : public qs::Clock {
public:
    struct Options {
        Duration pauseFrom{100};
        bool skipScheduled = true;
        Duration presenceSlice = Updatethread::PresenceWaitSlice;
    };
    FastForwardClock() : FastForwardClock(Options{}) {}
    explicit FastForwardClock(Options options);
    ~FastForwardClock() override;

    Duration Now() override;
    // Now() to the nanosecond, in milliseconds.
    double NowExact() const;
    void Sleep(Duration d) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Duration timeout,
                 const std::function<bool()>& ready) override;
    uint64_t CallAt(Duration at, std::function<void()> fn) override;
    void Cancel(uint64_t id) override;

    // Real time spent inside Sleep, summed over all threads.
    std::chrono::nanoseconds SleptRealTime() const { return std::chrono::nanoseconds(sleptNs_.load()); }
    // Time skipped so far.
    Duration Skipped() const { return Duration(skippedMs_.load()); }

private:
    using Steady = std::chrono::steady_clock;
    Steady::time_point RealOf(Duration at) const;  // when Now() reaches `at`, with no further jump
    void Jump(Duration by);                        // with m_ held
    // Moves on to the first scheduled call or `deadline`, whichever is first, when
    // no call is running or due; false when time must pass for real. With m_ held.
    bool SkipToScheduled(Duration deadline);
    void Run();

    const Options options_;
    const Steady::time_point start_ = Steady::now();
    std::atomic<int64_t> skippedMs_{0};
    std::atomic<int64_t> sleptNs_{0};

    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::pair<Duration, uint64_t>, std::function<void()>> due_;
    uint64_t nextId_ = 1;
    uint64_t running_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace bench

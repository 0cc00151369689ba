// Time as the device link and the update worker see it.
//
// Every wait of the device link and the worker goes through a Clock, so tests
// run a whole update (30 s replug waits included) on a ManualClock without
// waiting for real. The program itself uses SteadyClock, a monotonic clock that
// a change of the wall clock cannot stretch or cut short.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qs {

class Clock {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~Clock() = default;

    // Monotonic time since an arbitrary start.
    virtual Duration Now() = 0;

    // Pauses the calling thread for `d` of this clock's time.
    virtual void Sleep(Duration d) = 0;

    // With `lock` held on the mutex that guards what `ready` looks at: waits on `cv`
    // until `ready()` holds or `timeout` of this clock's time has passed, and returns
    // ready(). `lock` is held again on return. A timeout of 0 tests ready() once.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         Duration timeout, const std::function<bool()>& ready) = 0;

    // Runs `fn` once when Now() reaches `at` (at once when already past), on a
    // thread of the clock's choosing, never with a caller's lock held. Used by
    // simulated devices for their delays. Returns an id for Cancel.
    virtual uint64_t CallAt(Duration at, std::function<void()> fn) = 0;
    // Cancels a call that has not started; waits for one that is running.
    virtual void Cancel(uint64_t id) = 0;
};

// The real monotonic clock. CallAt runs its calls on one timer thread of its own.
class SteadyClock final : public Clock {
public:
    SteadyClock();
    ~SteadyClock() override;
    Duration Now() override;
    void Sleep(Duration d) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 Duration timeout, const std::function<bool()>& ready) override;
    uint64_t CallAt(Duration at, std::function<void()> fn) override;
    void Cancel(uint64_t id) override;

private:
    struct Timers;
    std::unique_ptr<Timers> timers_;
};

// A clock for tests: its time moves only when a thread sleeps or a wait runs out.
//
// Before it moves time on, it lets the system settle: it waits (in real time,
// bounded) until every idle probe reports idle, e.g. the simulated bus has no
// report in flight and every reader is blocked in its read. Then it advances to
// the next due call or the sleeper's deadline, whichever is first, runs the due
// calls and the advance hooks on the advancing thread (no caller lock held), and
// repeats. So a reply that the simulated device sends is always seen before a
// wait for it runs out, and a wait for a reply that never comes ends at once.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    Duration Now() override;
    void Sleep(Duration d) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 Duration timeout, const std::function<bool()>& ready) override;
    uint64_t CallAt(Duration at, std::function<void()> fn) override;
    void Cancel(uint64_t id) override;

    // Moves time on by `d` from the calling thread, as Sleep does.
    void Advance(Duration d) { Sleep(d); }

    // A probe returns true while its part of the system has nothing in flight.
    // Returns an id for RemoveIdleProbe.
    uint64_t AddIdleProbe(std::function<bool()> probe);
    void RemoveIdleProbe(uint64_t id);

    // Hooks run after every step of time, on the advancing thread. A headless
    // front end uses one to dispatch queued device notices (and so reconnect)
    // in step with time. Returns an id for RemoveAdvanceHook.
    uint64_t AddAdvanceHook(std::function<void()> hook);
    void RemoveAdvanceHook(uint64_t id);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qs

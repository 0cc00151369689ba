// The clocks: a manual clock moves only when a thread sleeps or a wait runs out,
// lets the system settle first, and runs due calls and hooks on the advancing thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Clock.h"

using namespace std::chrono_literals;

namespace {

TEST(ManualClock, SleepMovesTimeThroughDueCallsInOrder) {
    qs::ManualClock clock;
    std::vector<std::pair<int, long>> ran;
    auto self = std::this_thread::get_id();
    bool onThisThread = true;
    clock.CallAt(30ms, [&] { ran.emplace_back(3, clock.Now().count()); });
    clock.CallAt(10ms, [&] {
        ran.emplace_back(1, clock.Now().count());
        onThisThread = onThisThread && std::this_thread::get_id() == self;
    });
    clock.CallAt(10ms, [&] { ran.emplace_back(2, clock.Now().count()); });
    auto cancelled = clock.CallAt(20ms, [&] { ran.emplace_back(99, 0); });
    clock.Cancel(cancelled);
    clock.Sleep(25ms);
    EXPECT_EQ(clock.Now(), 25ms);
    EXPECT_EQ(ran, (std::vector<std::pair<int, long>>{{1, 10}, {2, 10}}));
    clock.Advance(10ms);
    EXPECT_EQ(clock.Now(), 35ms);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2], std::make_pair(3, 30L));
    EXPECT_TRUE(onThisThread);
}

TEST(ManualClock, WaitForEndsAtItsTimeoutOrWhenReady) {
    qs::ManualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::unique_lock lock(m);

    int tests = 0;
    EXPECT_FALSE(clock.WaitFor(lock, cv, 0ms, [&] { ++tests; return ready; }));
    EXPECT_EQ(tests, 1);
    EXPECT_EQ(clock.Now(), 0ms);

    EXPECT_FALSE(clock.WaitFor(lock, cv, 40ms, [&] { return ready; }));
    EXPECT_EQ(clock.Now(), 40ms);
    EXPECT_TRUE(lock.owns_lock());

    // A call due inside the wait makes it ready; the wait ends then, not at its timeout.
    clock.CallAt(55ms, [&] {
        std::lock_guard l(m);  // the waiter's lock is free while time moves
        ready = true;
    });
    EXPECT_TRUE(clock.WaitFor(lock, cv, 100ms, [&] { return ready; }));
    EXPECT_EQ(clock.Now(), 55ms);
}

TEST(ManualClock, WaitsForIdleProbesBeforeEachStep) {
    qs::ManualClock clock;
    std::atomic<bool> busy{true};
    std::atomic<bool> sawBusyStep{false};
    clock.AddIdleProbe([&] { return !busy.load(); });
    clock.AddAdvanceHook([&] { sawBusyStep = sawBusyStep || busy.load(); });
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);  // real work somewhere else, then idle
        busy = false;
    });
    clock.Sleep(5ms);
    worker.join();
    EXPECT_FALSE(sawBusyStep.load());
    EXPECT_EQ(clock.Now(), 5ms);
}

TEST(ManualClock, NestedSleepFromADueCallAndHookRemoval) {
    qs::ManualClock clock;
    int hookRuns = 0;
    auto hook = clock.AddAdvanceHook([&] { ++hookRuns; });
    clock.CallAt(5ms, [&] { clock.Sleep(3ms); });  // a call may wait on the clock itself
    clock.Sleep(20ms);
    EXPECT_EQ(clock.Now(), 20ms);
    EXPECT_GE(hookRuns, 2);
    clock.RemoveAdvanceHook(hook);
    int before = hookRuns;
    clock.Sleep(5ms);
    EXPECT_EQ(hookRuns, before);
}

TEST(SteadyClock, CallAtRunsOnItsTimerThreadAndCancelStopsIt) {
    qs::SteadyClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ran = false;
    std::thread::id ranOn;
    std::atomic<bool> cancelledRan{false};
    auto later = clock.CallAt(clock.Now() + 60s, [&] { cancelledRan = true; });
    clock.CallAt(clock.Now(), [&] {
        std::lock_guard l(m);
        ran = true;
        ranOn = std::this_thread::get_id();
        cv.notify_all();
    });
    clock.Cancel(later);
    std::unique_lock lock(m);
    EXPECT_TRUE(clock.WaitFor(lock, cv, 10s, [&] { return ran; }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(cancelledRan.load());
    EXPECT_FALSE(clock.WaitFor(lock, cv, 0ms, [] { return false; }));
}

}  // namespace

/*
 * A qs::Clock for benchmarks whose time is the real time since start_ plus the time skipped by
 * jumps. Sleeps of pauseFrom or more jump at once. With skipScheduled, shorter sleeps and waits of
 * exactly presenceSlice also jump forward, to the next scheduled call, when no call is running or
 * overdue. The Run thread executes calls from due_ in order of (time, id), outside m_, and marks
 * the one in progress in running_. sleptNs_ accumulates the real time spent in sleeps and waits.
 */
#include "FastForwardClock.h"

#include <algorithm>

namespace bench {

using namespace std::chrono_literals;

FastForwardClock::FastForwardClock(Options options) : options_(options) {
    thread_ = std::thread([this] { Run(); });
}

FastForwardClock::~FastForwardClock() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

qs::Clock::Duration FastForwardClock::Now() {
    // For example, 120 real units after start with 5000 skipped reads as 5120.
    return std::chrono::duration_cast<Duration>(Steady::now() - start_) + Duration(skippedMs_.load());
}

double FastForwardClock::NowExact() const {
    return std::chrono::duration<double, std::milli>(Steady::now() - start_).count() + double(skippedMs_.load());
}

FastForwardClock::Steady::time_point FastForwardClock::RealOf(Duration at) const {
    // Gives the real instant at which Now reaches `at` under the current skips. A later Jump moves
    // it earlier, so Jump notifies cv_ and the waiters recompute.
    return start_ + at - Duration(skippedMs_.load());
}

void FastForwardClock::Jump(Duration by) {
    // Jumps of zero or less are ignored, so clock time never runs backwards.
    if (by.count() <= 0) return;
    skippedMs_.fetch_add(by.count());
    cv_.notify_all();
}

void FastForwardClock::Sleep(Duration d) {
    if (d.count() <= 0) return;
    const auto began = Steady::now();
    // The jump is taken under m_ so that a thread between reading Now and waiting on cv_ cannot
    // miss the notification.
    if (d >= options_.pauseFrom) {
        std::lock_guard lock(m_);
        Jump(d);
    } else if (!options_.skipScheduled) {
        std::this_thread::sleep_for(d);
    } else {
        std::unique_lock lock(m_);
        // For example, with Now at 1000 and d at 200, the deadline is 1200. A call due at 1050 is
        // jumped to, the loop waits while it runs, then it jumps again to the next call or to
        // 1200.
        const Duration deadline = Now() + d;
        for (;;) {
            const Duration now = Now();
            if (now >= deadline) break;
            const bool callDue = !due_.empty() && due_.begin()->first.first <= now;
            if (running_ != 0 || callDue) {
                // The timer thread has a call to finish first; what it does may
                // schedule the next one.
                cv_.wait_for(lock, 1ms);
            } else if (!due_.empty()) {
                // The simulated controller is in one of its delays: that time passes at once.
                Jump(std::min(due_.begin()->first.first, deadline) - now);
            } else {
                // Nothing is scheduled, so this is a real wait until the deadline; CallAt or a
                // jump wakes it early.
                cv_.wait_until(lock, RealOf(deadline));
            }
        }
    }
    // This adds only the real time spent, not the time skipped.
    sleptNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - began).count());
}

// The caller holds m_. Returns false, without jumping, when a call is running or overdue, or when
// none is scheduled.
bool FastForwardClock::SkipToScheduled(Duration deadline) {
    const Duration now = Now();
    const bool callDue = !due_.empty() && due_.begin()->first.first <= now;
    if (running_ != 0 || callDue || due_.empty()) return false;
    Jump(std::min(due_.begin()->first.first, deadline) - now);
    return true;
}

bool FastForwardClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                               Duration timeout, const std::function<bool()>& ready) {
    if (timeout.count() <= 0) return ready();
    // Only waits of exactly presenceSlice are fast-forwarded; any other timeout waits on the
    // caller's condition variable in real time.
    if (!options_.skipScheduled || timeout != options_.presenceSlice) return cv.wait_for(lock, timeout, ready);

    // The worker waiting for the controller to come back: like a presence poll.
    const auto began = Steady::now();
    const Duration deadline = Now() + timeout;
    bool result = ready();
    while (!result && Now() < deadline) {
        bool skipped;
        {
            std::lock_guard own(m_);
            // m_ is taken briefly while the caller's lock stays held, so the order is always the
            // caller's mutex first, then m_.
            skipped = SkipToScheduled(deadline);
        }
        // The short real wait lets the timer thread run a due call, or lets `ready` become true.
        if (!skipped) cv.wait_for(lock, 1ms);
        result = ready();
    }
    sleptNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - began).count());
    return result;
}

uint64_t FastForwardClock::CallAt(Duration at, std::function<void()> fn) {
    std::lock_guard lock(m_);
    const uint64_t id = nextId_++;
    // The (time, id) key keeps calls for the same time in the order they were scheduled.
    due_.emplace(std::make_pair(at, id), std::move(fn));
    cv_.notify_all();
    return id;
}

void FastForwardClock::Cancel(uint64_t id) {
    std::unique_lock lock(m_);
    for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->first.second == id) {
            due_.erase(it);
            return;
        }
    }
    // A call that cancels its own id on the timer thread returns at once instead of waiting for
    // itself.
    if (thread_.get_id() == std::this_thread::get_id()) return;
    // Otherwise this waits until the call is no longer running, so when Cancel returns it is
    // neither pending nor running. An id that already ran passes at once.
    cv_.wait(lock, [&] { return running_ != id; });
}

void FastForwardClock::Run() {
    std::unique_lock lock(m_);
    // Calls still in due_ when stopping_ is set are dropped unrun.
    while (!stopping_) {
        if (due_.empty()) {
            cv_.wait(lock);
            continue;
        }
        auto first = due_.begin();
        const Duration at = first->first.first;
        // The call is not due yet. The thread waits in real time until it is, and CallAt or Jump
        // wakes it to look again.
        if (at > Now()) {
            cv_.wait_until(lock, RealOf(at));
            continue;
        }
        running_ = first->first.second;
        std::function<void()> fn = std::move(first->second);
        due_.erase(first);
        // fn runs without m_ so it may call CallAt or Cancel; running_ tells Sleep, WaitFor and
        // Cancel that a call is in progress.
        lock.unlock();
        fn();
        lock.lock();
        running_ = 0;
        cv_.notify_all();
    }
}

}  // namespace bench

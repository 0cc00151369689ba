#include "Clock.h"

#include <algorithm>
#include <set>

namespace qs {

// ---------------------------------------------------------------- SteadyClock

struct SteadyClock::Timers {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    std::mutex m;
    std::condition_variable cv;
    // Ordered by due time, then by id so calls due at the same moment run in the
    // order they were made.
    std::map<std::pair<Duration, uint64_t>, std::function<void()>> due;
    uint64_t nextId = 1;
    uint64_t running = 0;  // id of the call the timer thread runs now, 0 when none
    bool stopping = false;
    std::thread thread;

    Duration Now() const {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
    }

    void Run() {
        std::unique_lock lock(m);
        while (!stopping) {
            if (due.empty()) {
                cv.wait(lock);
                continue;
            }
            auto first = due.begin();
            Duration at = first->first.first;
            if (at > Now()) {
                cv.wait_until(lock, start + at);
                continue;
            }
            uint64_t id = first->first.second;
            std::function<void()> fn = std::move(first->second);
            due.erase(first);
            running = id;
            lock.unlock();
            fn();
            lock.lock();
            running = 0;
            cv.notify_all();
        }
    }
};

SteadyClock::SteadyClock() : timers_(std::make_unique<Timers>()) {}

SteadyClock::~SteadyClock() {
    {
        std::lock_guard lock(timers_->m);
        timers_->stopping = true;
    }
    timers_->cv.notify_all();
    if (timers_->thread.joinable()) timers_->thread.join();
}

Clock::Duration SteadyClock::Now() { return timers_->Now(); }

void SteadyClock::Sleep(Duration d) {
    if (d.count() > 0) std::this_thread::sleep_for(d);
}

bool SteadyClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          Duration timeout, const std::function<bool()>& ready) {
    if (timeout.count() <= 0) return ready();
    // wait_for measures against the steady clock, so a change of the wall clock
    // neither stretches nor cuts the wait.
    return cv.wait_for(lock, timeout, ready);
}

uint64_t SteadyClock::CallAt(Duration at, std::function<void()> fn) {
    std::lock_guard lock(timers_->m);
    uint64_t id = timers_->nextId++;
    timers_->due.emplace(std::make_pair(at, id), std::move(fn));
    if (!timers_->thread.joinable()) timers_->thread = std::thread([t = timers_.get()] { t->Run(); });
    timers_->cv.notify_all();
    return id;
}

void SteadyClock::Cancel(uint64_t id) {
    std::unique_lock lock(timers_->m);
    for (auto it = timers_->due.begin(); it != timers_->due.end(); ++it) {
        if (it->first.second == id) {
            timers_->due.erase(it);
            return;
        }
    }
    // A call cancelling itself from inside must not wait for its own end.
    if (timers_->thread.joinable() && timers_->thread.get_id() == std::this_thread::get_id()) return;
    timers_->cv.wait(lock, [&] { return timers_->running != id; });
}

// ---------------------------------------------------------------- ManualClock

namespace {
// How long the clock lets the system settle before it moves time on regardless.
constexpr auto SettleBound = std::chrono::seconds(5);
}  // namespace

struct ManualClock::State {
    std::mutex m;
    std::condition_variable cv;
    Duration now{0};

    std::map<std::pair<Duration, uint64_t>, std::function<void()>> due;
    std::multiset<Duration> deadlines;  // of every thread that sleeps or waits now
    std::map<uint64_t, std::function<bool()>> probes;
    std::map<uint64_t, std::function<void()>> hooks;
    uint64_t nextId = 1;

    // One thread moves time at a time; the calls it runs may sleep themselves,
    // which moves time further from the same thread.
    std::thread::id advancer;
    int advanceDepth = 0;
    uint64_t runningCall = 0;
    std::thread::id runningThread;

    // Probes and hooks are called without the lock; `busy` lets their removal
    // wait until no other thread is inside them.
    std::multiset<std::pair<uint64_t, std::thread::id>> busy;

    template <class Fn>
    std::vector<std::pair<uint64_t, Fn>> Enter(const std::map<uint64_t, Fn>& from) {
        std::vector<std::pair<uint64_t, Fn>> copy(from.begin(), from.end());
        for (auto& [id, fn] : copy) busy.emplace(id, std::this_thread::get_id());
        return copy;
    }
    void Leave(uint64_t id) {
        busy.erase(busy.find({id, std::this_thread::get_id()}));
        cv.notify_all();
    }
    void WaitUnused(std::unique_lock<std::mutex>& lock, uint64_t id) {
        auto self = std::this_thread::get_id();
        cv.wait(lock, [&] {
            for (auto& [bid, t] : busy)
                if (bid == id && t != self) return false;
            return true;
        });
    }

    bool AllIdle() {
        std::unique_lock lock(m);
        auto copy = Enter(probes);
        bool idle = true;
        for (auto& [id, p] : copy) {
            if (idle) {
                lock.unlock();
                idle = p();
                lock.lock();
            }
            Leave(id);
        }
        return idle;
    }

    // Waits (in real time, bounded) until every probe reports idle. No lock held.
    void Settle() {
        auto until = std::chrono::steady_clock::now() + SettleBound;
        int spins = 0;
        while (!AllIdle()) {
            if (std::chrono::steady_clock::now() >= until) return;
            if (++spins < 50)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    // Called with `lock` held by a thread that wants time to reach `deadline`.
    // Either waits while another thread moves time, or takes one step itself.
    void Step(std::unique_lock<std::mutex>& lock) {
        auto self = std::this_thread::get_id();
        if (advanceDepth > 0 && advancer != self) {
            cv.wait(lock);
            return;
        }
        advancer = self;
        ++advanceDepth;
        lock.unlock();
        Settle();
        lock.lock();
        Duration target = now;
        bool haveTarget = false;
        if (!deadlines.empty()) {
            target = *deadlines.begin();
            haveTarget = true;
        }
        if (!due.empty() && (!haveTarget || due.begin()->first.first < target)) {
            target = due.begin()->first.first;
        }
        now = std::max(now, target);
        RunDue(lock);
        auto hookCopy = Enter(hooks);
        for (auto& [id, h] : hookCopy) {
            if (hooks.count(id)) {
                lock.unlock();
                h();
                lock.lock();
            }
            Leave(id);
        }
        if (--advanceDepth == 0) advancer = std::thread::id();
        cv.notify_all();
    }

    void RunDue(std::unique_lock<std::mutex>& lock) {
        while (!due.empty() && due.begin()->first.first <= now) {
            auto first = due.begin();
            uint64_t id = first->first.second;
            std::function<void()> fn = std::move(first->second);
            due.erase(first);
            uint64_t prevCall = runningCall;
            std::thread::id prevThread = runningThread;
            runningCall = id;
            runningThread = std::this_thread::get_id();
            lock.unlock();
            fn();
            lock.lock();
            runningCall = prevCall;
            runningThread = prevThread;
            cv.notify_all();
        }
    }
};

ManualClock::ManualClock() : state_(std::make_unique<State>()) {}
ManualClock::~ManualClock() = default;

Clock::Duration ManualClock::Now() {
    std::lock_guard lock(state_->m);
    return state_->now;
}

void ManualClock::Sleep(Duration d) {
    auto& s = *state_;
    std::unique_lock lock(s.m);
    Duration deadline = s.now + std::max(d, Duration(0));
    auto mark = s.deadlines.insert(deadline);
    while (s.now < deadline) s.Step(lock);
    s.deadlines.erase(mark);
}

bool ManualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          Duration timeout, const std::function<bool()>& ready) {
    (void)cv;  // Time moves only by steps; a waiter re-tests after each one.
    auto& s = *state_;
    Duration deadline;
    std::multiset<Duration>::iterator mark;
    {
        std::lock_guard own(s.m);
        deadline = s.now + std::max(timeout, Duration(0));
        mark = s.deadlines.insert(deadline);
    }
    bool result = false;
    bool timedOut = timeout <= Duration(0);
    for (;;) {
        // Let what is in flight arrive before testing: a wait then sees the same
        // thing however fast the other threads ran (a reply and its duplicate both
        // in, not just the first). After the last step too, so what arrives right
        // at the deadline still counts.
        lock.unlock();
        s.Settle();
        lock.lock();
        if (ready()) {
            result = true;
            break;
        }
        if (timedOut) break;
        lock.unlock();
        {
            std::unique_lock own(s.m);
            if (s.now < deadline) s.Step(own);
            timedOut = s.now >= deadline;
        }
        lock.lock();
    }
    std::lock_guard own(s.m);
    s.deadlines.erase(mark);
    return result;
}

uint64_t ManualClock::CallAt(Duration at, std::function<void()> fn) {
    std::lock_guard lock(state_->m);
    uint64_t id = state_->nextId++;
    state_->due.emplace(std::make_pair(at, id), std::move(fn));
    return id;
}

void ManualClock::Cancel(uint64_t id) {
    auto& s = *state_;
    std::unique_lock lock(s.m);
    for (auto it = s.due.begin(); it != s.due.end(); ++it) {
        if (it->first.second == id) {
            s.due.erase(it);
            return;
        }
    }
    if (s.runningThread == std::this_thread::get_id()) return;
    s.cv.wait(lock, [&] { return s.runningCall != id; });
}

uint64_t ManualClock::AddIdleProbe(std::function<bool()> probe) {
    std::lock_guard lock(state_->m);
    uint64_t id = state_->nextId++;
    state_->probes.emplace(id, std::move(probe));
    return id;
}

void ManualClock::RemoveIdleProbe(uint64_t id) {
    std::unique_lock lock(state_->m);
    state_->probes.erase(id);
    state_->WaitUnused(lock, id);
}

uint64_t ManualClock::AddAdvanceHook(std::function<void()> hook) {
    std::lock_guard lock(state_->m);
    uint64_t id = state_->nextId++;
    state_->hooks.emplace(id, std::move(hook));
    return id;
}

void ManualClock::RemoveAdvanceHook(uint64_t id) {
    std::unique_lock lock(state_->m);
    state_->hooks.erase(id);
    state_->WaitUnused(lock, id);
}

}  // namespace qs

// What the update benchmarks share: a status sink that notes when each text came
// (real time and the process's CPU time), and a worker run to its end.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "StatusSink.h"
#include "Updatethread.h"

namespace bench {

using Steady = std::chrono::steady_clock;

// CPU time of the whole process (every thread), in nanoseconds.
inline int64_t ProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class RecordingSink final : public qs::StatusSink {
public:
    struct Entry {
        std::string text;
        Steady::time_point at;
        int64_t cpuNs;
    };

    void ShowStatusWindow(const std::string& text) override { Note(text); }
    void UpdateStatusWindow(const std::string& text) override { Note(text); }
    void CloseStatusWindow() override {}

    // The first entry with `text`, waiting for it up to `timeout` of real time.
    bool WaitFor(const std::string& text, Entry& entry, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, timeout, [&] {
            for (const Entry& e : entries_)
                if (e.text == text) {
                    entry = e;
                    return true;
                }
            return false;
        });
    }

    // The `nth` (1-based) entry with `text`, once the run is over; null when none.
    const Entry* Find(const std::string& text, int nth = 1) const {
        for (const Entry& e : entries_)
            if (e.text == text && --nth == 0) return &e;
        return nullptr;
    }

private:
    void Note(const std::string& text) {
        // Taken first, so the entry marks the moment the worker got here.
        const auto at = Steady::now();
        const int64_t cpu = ProcessCpuNs();
        std::lock_guard lock(m_);
        entries_.push_back({text, at, cpu});
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Entry> entries_;
};

// Runs one update to its end; `during` runs on the calling thread meanwhile.
// Returns when the worker has finished: the time it finished, its result in `result`.
inline Steady::time_point RunWorker(Motodevice::TRediDevice& device, qs::StatusSink& sink, qs::Clock& clock,
                                    int& result, const std::function<void()>& during = {}) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Steady::time_point finishedAt;
    {
        qs::MemoryBackupStore backups;
        Updatethread::TUpdateThread worker(false, &device, sink, clock, backups, [&] {
            const auto at = Steady::now();
            std::lock_guard lock(m);
            finishedAt = at;
            done = true;
            cv.notify_all();
        });
        if (during) during();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
        lock.unlock();
        // The destructor joins the worker thread.
        result = worker.Ran() ? worker.Result() : -100;
    }
    return finishedAt;
}

}  // namespace bench

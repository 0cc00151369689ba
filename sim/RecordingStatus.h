// A status sink for tests and tools that run the update worker headless: it keeps
// every call the worker makes, as "show TEXT", "TEXT" and "close", with the clock's
// time of each.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"
#include "StatusSink.h"

namespace sim {

class RecordingStatus final : public qs::StatusSink {
public:
    // Times are taken from `clock` when one is given.
    explicit RecordingStatus(qs::Clock* clock = nullptr) : clock_(clock) {}

    void ShowStatusWindow(const std::string& text) override { Add("show " + text); }
    void UpdateStatusWindow(const std::string& text) override { Add(text); }
    void CloseStatusWindow() override { Add("close"); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<qs::Clock::Duration> Times() const {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    void Add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        times_.push_back(clock_ ? clock_->Now() : qs::Clock::Duration{});
    }

    qs::Clock* clock_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<qs::Clock::Duration> times_;
};

}  // namespace sim

// Plays the main window's part without a window: owns the TRediDevice, receives
// the device notices and reconnects on each, as the window would. Where notices
// cannot be had, it reconnects by itself every NoNoticeReconnectInterval while
// someone waits for the controller to change personality. Used by the command
// line, headless tests and the benchmarks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Clock.h"
#include "HidBus.h"
#include "MessageBoxSink.h"
#include "Motodevice.h"

namespace qs {

class HeadlessHost final : public hid::NoticeReceiver {
public:
    HeadlessHost(hid::Bus& bus, Clock& clock, MessageBoxSink& boxes);
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    Motodevice::TRediDevice& Device() { return *device_; }

    // Connects once, then follows notices: in step with a ManualClock (dispatched
    // after each step of its time), else on a thread of its own. Returns the first
    // Connect's result.
    int Start();
    // Stops following notices; safe to call twice. The destructor calls it.
    void Stop();

    // Connect, kept apart from the Connects that notices cause.
    int Reconnect();
    // The result of the most recent Connect.
    int LastConnectResult() const { return lastResult_.load(std::memory_order_acquire); }
    // How many Connects ran (for tests that follow notices).
    uint64_t ConnectCount() const { return connects_.load(std::memory_order_acquire); }

    void OnDeviceChange(hid::DeviceChange change, const std::string& path) override;
    void OnNoticesWaiting() override;

private:
    int ConnectLocked();
    void Pump();
    void SchedulePoll();
    void Poll();

    Clock& clock_;
    std::unique_ptr<Motodevice::TRediDevice> device_;
    // Connect never runs twice at once, nor within itself (a Connect that waits
    // on a ManualClock steps time, and a step dispatches notices).
    std::mutex connectMutex_;
    std::atomic<int> lastResult_{-1};
    std::atomic<uint64_t> connects_{0};

    ManualClock* manual_ = nullptr;
    uint64_t hookId_ = 0;
    std::thread pump_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool noticesWaiting_ = false;  // guarded by wakeMutex_
    bool stopping_ = false;        // guarded by wakeMutex_
    bool started_ = false;

    // Reconnecting without notices: the clock call that polls next.
    std::mutex pollMutex_;
    bool polling_ = false;  // guarded by pollMutex_
    uint64_t pollId_ = 0;   // guarded by pollMutex_
};

}  // namespace qs

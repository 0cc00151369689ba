#include "HeadlessHost.h"

namespace qs {

HeadlessHost::HeadlessHost(hid::Bus& bus, Clock& clock, MessageBoxSink& boxes) : clock_(clock) {
    device_ = std::make_unique<Motodevice::TRediDevice>(bus, clock, boxes, this);
}

HeadlessHost::~HeadlessHost() {
    Stop();
    std::lock_guard lock(connectMutex_);
    device_.reset();
}

int HeadlessHost::Start() {
    if (started_) return LastConnectResult();
    started_ = true;
    int result = Reconnect();
    hid::NoticeSubscription* notices = device_->NotifyHandle();
    if (!notices) {
        {
            std::lock_guard lock(pollMutex_);
            polling_ = true;
        }
        SchedulePoll();
        return result;
    }
    manual_ = dynamic_cast<ManualClock*>(&clock_);
    if (manual_) {
        hookId_ = manual_->AddAdvanceHook([this] {
            // A Connect already under way (maybe the one whose wait moved time)
            // picks these notices up at a later step.
            std::unique_lock lock(connectMutex_, std::try_to_lock);
            if (!lock) return;
            if (auto* n = device_->NotifyHandle()) n->Dispatch();
        });
    } else {
        pump_ = std::thread(&HeadlessHost::Pump, this);
    }
    return result;
}

void HeadlessHost::SchedulePoll() {
    std::lock_guard lock(pollMutex_);
    if (!polling_) return;
    pollId_ = clock_.CallAt(clock_.Now() + Motodevice::NoNoticeReconnectInterval, [this] { Poll(); });
}

// On the clock's thread. A Connect already under way (maybe the one whose wait
// moved a test clock's time) stands for this one.
void HeadlessHost::Poll() {
    if (device_->PresenceWaitActive()) {
        std::unique_lock lock(connectMutex_, std::try_to_lock);
        if (lock) ConnectLocked();
    }
    SchedulePoll();
}

void HeadlessHost::Stop() {
    uint64_t poll = 0;
    {
        std::lock_guard lock(pollMutex_);
        polling_ = false;
        poll = pollId_;
    }
    // Waits for a poll that is running; none is scheduled after it.
    if (poll) clock_.Cancel(poll);
    if (manual_ && hookId_) {
        manual_->RemoveAdvanceHook(hookId_);
        hookId_ = 0;
    }
    if (pump_.joinable()) {
        {
            std::lock_guard lock(wakeMutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        pump_.join();
    }
}

void HeadlessHost::OnNoticesWaiting() {
    {
        std::lock_guard lock(wakeMutex_);
        noticesWaiting_ = true;
    }
    wake_.notify_all();
}

void HeadlessHost::Pump() {
    hid::NoticeSubscription* notices = device_->NotifyHandle();
    for (;;) {
        {
            std::unique_lock lock(wakeMutex_);
            wake_.wait(lock, [this] { return stopping_ || noticesWaiting_; });
            if (stopping_) return;
            noticesWaiting_ = false;
        }
        std::lock_guard lock(connectMutex_);
        notices->Dispatch();
    }
}

int HeadlessHost::Reconnect() {
    std::lock_guard lock(connectMutex_);
    return ConnectLocked();
}

int HeadlessHost::ConnectLocked() {
    int result = device_->Connect();
    lastResult_.store(result, std::memory_order_release);
    connects_.fetch_add(1, std::memory_order_acq_rel);
    return result;
}

// Runs inside Dispatch, which is only called with connectMutex_ held.
void HeadlessHost::OnDeviceChange(hid::DeviceChange, const std::string&) { ConnectLocked(); }

}  // namespace qs

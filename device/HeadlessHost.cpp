#include "HeadlessHost.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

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
    if (!notices) return result;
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
        stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd_ >= 0) pump_ = std::thread(&HeadlessHost::Pump, this);
    }
    return result;
}

void HeadlessHost::Stop() {
    if (manual_ && hookId_) {
        manual_->RemoveAdvanceHook(hookId_);
        hookId_ = 0;
    }
    if (pump_.joinable()) {
        uint64_t one = 1;
        if (write(stopFd_, &one, sizeof one) < 0) {
            // The counter cannot be full; the pump sees the stop either way.
        }
        pump_.join();
    }
    if (stopFd_ >= 0) {
        close(stopFd_);
        stopFd_ = -1;
    }
}

void HeadlessHost::Pump() {
    hid::NoticeSubscription* notices = device_->NotifyHandle();
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {notices->Fd(), POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & (POLLERR | POLLNVAL)) return;
        if (fds[1].revents & POLLIN) {
            std::lock_guard lock(connectMutex_);
            notices->Dispatch();
        }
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

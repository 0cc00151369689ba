#include "Motodevice.h"

#include "Comms.h"
#include "HIDDevice.h"

namespace Motodevice {

// Stands between the bus's subscription and the window: what the window
// dispatches, and what the bus wakes. See NotifyHandle.
class TRediDevice::Notices final : public hid::NoticeSubscription, public hid::NoticeReceiver {
public:
    Notices(THIDDevice& channel, hid::NoticeReceiver& window) : channel_(channel), window_(window) {}

    void Attach(hid::NoticeSubscription* bus) { bus_ = bus; }

    // ---- the window's side ----
    void Dispatch() override {
        if (bus_) bus_->Dispatch();
        if (reminder_.exchange(false, std::memory_order_acq_rel))
            window_.OnDeviceChange(hid::DeviceChange::Arrival, std::string());
    }
    bool Pending() const override {
        return reminder_.load(std::memory_order_acquire) || (bus_ && bus_->Pending());
    }

    // ---- the bus's side ----
    void OnDeviceChange(hid::DeviceChange change, const std::string& path) override {
        if (change == hid::DeviceChange::Removal && !path.empty()) channel_.CloseIfOpenTo(path);
        window_.OnDeviceChange(change, path);
    }
    void OnNoticesWaiting() override { window_.OnNoticesWaiting(); }

    // A reminder to look again, on any thread.
    void Remind() {
        reminder_.store(true, std::memory_order_release);
        window_.OnNoticesWaiting();
    }

private:
    THIDDevice& channel_;
    hid::NoticeReceiver& window_;
    hid::NoticeSubscription* bus_ = nullptr;  // set before any Dispatch
    std::atomic<bool> reminder_{false};
};

TRediDevice::TRediDevice(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes,
                         hid::NoticeReceiver* window)
    : bus_(bus), clock_(clock), boxes_(boxes) {
    Comms = std::make_unique<TComms>(bus_, boxes_);
    HidDevice = std::make_unique<THIDDevice>(bus_, clock_, boxes_);
    if (window) {
        notices_ = std::make_unique<Notices>(*HidDevice, *window);
        notifyHandle_ = Comms->RegisterNotification(notices_.get());
        notices_->Attach(notifyHandle_.get());
    }
    MainPresent = false;
    BootPresent = false;
}

TRediDevice::~TRediDevice() {
    uint64_t reminder = 0;
    {
        std::lock_guard lock(reminderMutex_);
        stopping_ = true;  // no reminder is armed or runs from here on
        reminder = reminderId_;
    }
    if (reminder) clock_.Cancel(reminder);  // the last one armed, if it has not run
    if (Comms) {
        Comms->UnregisterNotification(notifyHandle_);
        Comms.reset();
    }
    notices_.reset();
    HidDevice.reset();
}

hid::NoticeSubscription* TRediDevice::NotifyHandle() const { return notifyHandle_ ? notices_.get() : nullptr; }

void TRediDevice::ArmReminder() {
    std::lock_guard lock(reminderMutex_);
    if (stopping_ || reminderArmed_ || !notifyHandle_) return;
    reminderArmed_ = true;
    reminderId_ = clock_.CallAt(clock_.Now() + NoNoticeReconnectInterval, [this] { Remind(); });
}

// On the clock's thread. Under the lock, so the destructor, once it holds the lock,
// knows no reminder is under way (Remind only wakes the window's loop).
void TRediDevice::Remind() {
    std::lock_guard lock(reminderMutex_);
    reminderArmed_ = false;
    if (!stopping_ && PresenceWaitActive()) notices_->Remind();
}

// Opens the channel to `path`, unless it is open to that very interface instance
// with its reader running: reopening then would break a transfer in flight for
// nothing, since any notice (a mouse plugged in) brings the main thread here.
static int OpenChannel(THIDDevice& channel, const char* path) {
    std::string p(path);
    if (channel.IsOpenTo(p)) return 0;
    return channel.Open(p);
}

int TRediDevice::Connect() {
    int result = -1;
    MainPresent = false;
    BootPresent = false;

    uint32_t count = 0;
    std::unique_ptr<char[]> mainPaths = Comms->FindPaths(count, MainDeviceProductId);
    if (mainPaths && count == 1) {
        result = OpenChannel(*HidDevice, mainPaths.get());
        if (result == 0) MainPresent = true;
    }
    if (!MainPresent) {
        count = 0;
        std::unique_ptr<char[]> bootPaths = Comms->FindPaths(count, BootDeviceProductId);
        if (bootPaths && count == 1) {
            result = OpenChannel(*HidDevice, bootPaths.get());
            if (result == 0) BootPresent = true;
        }
    }
    {
        std::lock_guard lock(connectMutex_);
        ++connectGeneration_;
    }
    connectCv_.notify_all();
    return result;
}

uint64_t TRediDevice::ConnectGeneration() const {
    std::lock_guard lock(connectMutex_);
    return connectGeneration_;
}

bool TRediDevice::WaitForConnect(uint64_t generation, qs::Clock::Duration timeout) {
    // Waiters call this in a loop; the mark outlasts one call by a reconnect interval
    // so it does not lapse between two of them.
    const auto until = clock_.Now() + timeout + NoNoticeReconnectInterval;
    presenceWaitUntil_.store(until.count(), std::memory_order_release);
    ArmReminder();
    std::unique_lock lock(connectMutex_);
    return clock_.WaitFor(lock, connectCv_, timeout,
                          [&] { return connectGeneration_ != generation; });
}

bool TRediDevice::PresenceWaitActive() {
    return clock_.Now().count() <= presenceWaitUntil_.load(std::memory_order_acquire);
}

}  // namespace Motodevice

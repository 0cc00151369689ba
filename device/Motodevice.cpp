#include "Motodevice.h"

#include "Comms.h"
#include "HIDDevice.h"

namespace Motodevice {

TRediDevice::TRediDevice(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes,
                         hid::NoticeReceiver* window)
    : bus_(bus), clock_(clock), boxes_(boxes) {
    Comms = std::make_unique<TComms>(bus_, boxes_);
    HidDevice = std::make_unique<THIDDevice>(bus_, clock_, boxes_);
    notifyHandle_ = Comms->RegisterNotification(window);
    MainPresent = false;
    BootPresent = false;
}

TRediDevice::~TRediDevice() {
    if (Comms) {
        Comms->UnregisterNotification(notifyHandle_);
        Comms.reset();
    }
    HidDevice.reset();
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
    std::unique_lock lock(connectMutex_);
    return clock_.WaitFor(lock, connectCv_, timeout,
                          [&] { return connectGeneration_ != generation; });
}

bool TRediDevice::PresenceWaitActive() {
    return clock_.Now().count() <= presenceWaitUntil_.load(std::memory_order_acquire);
}

}  // namespace Motodevice

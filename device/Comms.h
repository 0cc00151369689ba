// Finding the controller's interfaces and registering for arrival and removal notices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "HidBus.h"
#include "MessageBoxSink.h"

namespace Motodevice {

// A path list: N slots of PathSlotSize bytes, each a NUL-terminated path followed
// by zero bytes.
inline constexpr size_t PathSlotSize = 256;
inline constexpr uint32_t MaxMatchingPaths = 256;

class TComms {
public:
    TComms(hid::Bus& bus, qs::MessageBoxSink& boxes) : bus_(bus), boxes_(boxes) {}

    // Null when notices cannot be had or there is no window to receive them.
    std::unique_ptr<hid::NoticeSubscription> RegisterNotification(hid::NoticeReceiver* window);
    void UnregisterNotification(std::unique_ptr<hid::NoticeSubscription>& handle);

    // 1 when the interface opens and reports the controller's vendor and `productId`.
    int ProbePath(const std::string& path, uint16_t productId);

    // The paths of the matching interfaces; null (and `count` untouched) when none.
    std::unique_ptr<char[]> FindPaths(uint32_t& count, uint16_t productId);

private:
    hid::Bus& bus_;
    qs::MessageBoxSink& boxes_;
};

}  // namespace Motodevice

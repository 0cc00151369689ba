// The message record exchanged with the controller and the registered wait for a reply.
#pragma once

#include <atomic>
#include <cstdint>

namespace Motodevice {

using CommandCode = uint16_t;
using MessageTag = uint32_t;

inline constexpr uint32_t MessagePayloadCapacity = 6144;
inline constexpr uint16_t MinIncomingLength = 4;
inline constexpr uint16_t MaxIncomingLength = 512;

struct DeviceMessage {
    MessageTag Tag = 0;       // joins the reports of one message; not used in requests
    CommandCode Command = 0;
    uint16_t Length = 0;      // command, length and payload together: payload size + 4
    uint8_t Payload[MessagePayloadCapacity] = {};
    uint32_t Fill = 0;        // payload bytes received so far (reassembly only)
};

// Filled by the reader thread; `Message` is written (under the channel's pending
// lock) before `Received` is set with release order.
struct PendingReply {
    std::atomic<bool> Received{false};
    DeviceMessage Message;
    CommandCode Command = 0;
    uint64_t Registered = 0;  // the channel's registration count when it was added
};

}  // namespace Motodevice

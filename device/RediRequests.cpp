#include <cstring>
#include <vector>

#include "HIDDevice.h"
#include "Motodevice.h"

namespace Motodevice {

PendingReply* TRediDevice::ExpectReply(CommandCode command) {
    auto* pending = new PendingReply;
    pending->Command = command;
    HidDevice->AddPending(pending);  // the channel owns it from here
    return pending;
}

int TRediDevice::SendRequest(const DeviceMessage& request) {
    if (!HidDevice) return -1;
    // A request whose length field does not fit the record would send bytes from
    // beyond it; it is refused as a failed write.
    if (request.Length < 4 || request.Length > MessagePayloadCapacity + 4) return ChannelFailed;
    std::vector<uint8_t> stream(size_t(request.Length) + 4, 0);  // ends in the four filler bytes
    stream[0] = uint8_t(request.Command);
    stream[1] = uint8_t(request.Command >> 8);
    stream[2] = uint8_t(request.Length);
    stream[3] = uint8_t(request.Length >> 8);
    std::memcpy(stream.data() + 4, request.Payload, request.Length - 4u);
    return HidDevice->WriteMessage(stream.data(), request.Length);
}

std::unique_ptr<DeviceMessage> TRediDevice::WaitReply(PendingReply* pending, uint32_t polls) {
    return HidDevice->WaitPending(pending, polls);
}

}  // namespace Motodevice

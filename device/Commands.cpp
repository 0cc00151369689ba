// The controller's command set: one request/reply transaction per command, or a run
// of them for transfers longer than one chunk.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Motodevice.h"

namespace Motodevice {

namespace {

// Largest transfer of one read or record-write transaction; a full read reply
// (4 + 1 + 256 bytes) stays within the longest message the channel accepts.
constexpr uint32_t ChunkSize = 256;

constexpr uint32_t ShortWait = 500;  // polls of 2 ms
constexpr uint32_t LongWait = 2000;

constexpr int NoReply = -1;
constexpr int Refused = -2;

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::unique_ptr<DeviceMessage> NewRequest(CommandCode command, uint32_t payloadSize) {
    auto request = std::make_unique<DeviceMessage>();
    request->Command = command;
    request->Length = static_cast<uint16_t>(payloadSize + 4);
    return request;
}

struct Outcome {
    int result = 0;
    bool sent = false;                     // the request went out; a wait followed
    bool replied = false;                  // a reply came within the wait
    int status = -1;                       // the reply's status byte, -1 without reply
    std::unique_ptr<DeviceMessage> reply;  // set only for an accepted reply
};

// One transaction: register the wait before sending so that a fast reply is not
// missed, send, wait. A failed send is passed on unchanged and nothing waits for it.
//
// `replyData` is the number of data bytes the reply must carry after its status
// byte. A reply too short for them is not taken: its missing bytes would come from
// the zeroed record, and a block patched from such a read and written back would
// overwrite the controller's real bytes with zeros.
Outcome Transact(TRediDevice& device, const DeviceMessage& request, uint32_t polls,
                 uint32_t replyData = 0) {
    Outcome out;
    PendingReply* pending = device.ExpectReply(request.Command);
    const int sent = device.SendRequest(request);
    if (sent != 0) {
        // A wait of no polls only unregisters the entry; left registered it would
        // collect every later reply with this command until the channel goes.
        device.WaitReply(pending, 0);
        out.result = sent;
        return out;
    }
    out.sent = true;
    auto reply = device.WaitReply(pending, polls);
    if (!reply) {
        out.result = NoReply;
        return out;
    }
    out.replied = true;
    // A reply too short to hold its status byte says nothing about the request; it
    // is never taken for an acceptance (the zeroed record would read as status 0).
    if (reply->Length < 5) {
        out.result = Refused;
        return out;
    }
    out.status = reply->Payload[0];
    if (out.status != 0 || reply->Length < 5u + replyData) {
        out.result = Refused;
        return out;
    }
    out.reply = std::move(reply);
    return out;
}

void Report(TransactionObserver* observer, CommandCode command, uint32_t address,
            uint32_t count, const Outcome& out) {
    if (observer == nullptr) return;
    TransactionRecord record;
    record.command = command;
    record.address = address;
    record.count = count;
    record.result = out.result;
    record.status = out.status;
    observer->OnTransaction(record);
}

// A command without payload or reply data.
int Simple(TRediDevice& device, TransactionObserver* observer, CommandCode command,
           uint32_t polls) {
    auto request = NewRequest(command, 0);
    const Outcome out = Transact(device, *request, polls);
    Report(observer, command, 0, 0, out);
    return out.result;
}

int ReadChunked(TRediDevice& device, TransactionObserver* observer, CommandCode command,
                uint32_t address, uint8_t* destination, uint32_t length) {
    int result = 0;
    uint32_t position = 0;
    while (position < length && result == 0) {
        const uint32_t chunk = std::min(length - position, ChunkSize);
        auto request = NewRequest(command, 6);
        PutU32(request->Payload, address + position);
        PutU16(request->Payload + 4, static_cast<uint16_t>(chunk));
        const Outcome out = Transact(device, *request, ShortWait, chunk);
        Report(observer, command, address + position, chunk, out);
        result = out.result;
        if (result == 0) {
            // The count comes from the request; the reply was checked to carry it.
            static_assert(ChunkSize + 1 <= MessagePayloadCapacity);
            std::memcpy(destination + position, out.reply->Payload + 1, chunk);
            position += chunk;
        }
    }
    return result;
}

}  // namespace

int TRediDevice::GetDeviceInfo(uint8_t* info) {
    auto request = NewRequest(CmdGetDeviceInfo, 0);
    const Outcome out = Transact(*this, *request, ShortWait, DeviceInfoSize);
    Report(observer_.load(std::memory_order_acquire), CmdGetDeviceInfo, 0, 0, out);
    if (out.result == 0) {
        static_assert(DeviceInfoSize + 1 <= MessagePayloadCapacity);
        std::memcpy(info, out.reply->Payload + 1, DeviceInfoSize);
    }
    return out.result;
}

int TRediDevice::ReadMemory(uint32_t address, uint8_t* destination, uint32_t length) {
    return ReadChunked(*this, observer_.load(std::memory_order_acquire), CmdReadMemory, address,
                       destination, length);
}

int TRediDevice::ReadRecordMemory(uint32_t address, uint8_t* destination, uint32_t length) {
    return ReadChunked(*this, observer_.load(std::memory_order_acquire), CmdReadRecordMemory,
                       address, destination, length);
}

int TRediDevice::WriteRecordMemory(uint32_t address, const uint8_t* source, uint32_t length) {
    TransactionObserver* observer = observer_.load(std::memory_order_acquire);
    int result = 0;
    uint32_t position = 0;
    while (position < length && result == 0) {
        const uint32_t chunk = std::min(length - position, ChunkSize);
        auto request = NewRequest(CmdWriteRecordMemory, 6 + chunk);
        PutU32(request->Payload, address + position);
        PutU16(request->Payload + 4, static_cast<uint16_t>(chunk));
        std::memcpy(request->Payload + 6, source + position, chunk);
        const Outcome out = Transact(*this, *request, ShortWait);
        Report(observer, CmdWriteRecordMemory, address + position, chunk, out);
        result = out.result;
        if (result == 0) position += chunk;
    }
    return result;
}

int TRediDevice::WritePage(uint32_t address, const uint8_t* data) {
    auto request = NewRequest(CmdWritePage, 6 + PageSize);
    PutU32(request->Payload, address);
    PutU16(request->Payload + 4, static_cast<uint16_t>(PageSize));
    std::memcpy(request->Payload + 6, data, PageSize);
    const Outcome out = Transact(*this, *request, LongWait);
    Report(observer_.load(std::memory_order_acquire), CmdWritePage, address, PageSize, out);
    return out.result;
}

int TRediDevice::WritePages(uint32_t address, const uint8_t* source, uint32_t length) {
    std::vector<uint8_t> page(PageSize);
    int result = 0;
    uint32_t position = 0;
    while (position < length && result == 0) {
        const uint32_t n = std::min(length - position, PageSize);
        std::fill(page.begin(), page.end(), 0);
        std::memcpy(page.data(), source + position, n);
        result = WritePage(address + position, page.data());
        if (result == 0) position += n;
    }
    return result;
}

int TRediDevice::PrepareWrite(uint32_t value) {
    auto request = NewRequest(CmdPrepareWrite, 8);
    PutU32(request->Payload, value);
    PutU32(request->Payload + 4, 1);
    Outcome out = Transact(*this, *request, LongWait);
    // The controller may be busy preparing and not answer: silence counts as
    // acceptance, and only an explicit refusal fails.
    if (out.sent && !out.replied) {
        out.result = 0;
    } else if (out.result == Refused) {
        out.result = -1;
    }
    Report(observer_.load(std::memory_order_acquire), CmdPrepareWrite, 0, 0, out);
    return out.result;
}

int TRediDevice::RequestBootDevice() {
    return Simple(*this, observer_.load(std::memory_order_acquire), CmdRequestBootDevice,
                  ShortWait);
}

int TRediDevice::RequestMainDevice() {
    return Simple(*this, observer_.load(std::memory_order_acquire), CmdRequestMainDevice,
                  ShortWait);
}

}  // namespace Motodevice

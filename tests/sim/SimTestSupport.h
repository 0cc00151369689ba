// Helpers for driving the simulated controller through the real device link.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Motodevice.h"
#include "SimBus.h"
#include "SimRig.h"

namespace simtest {

namespace md = Motodevice;

inline std::vector<uint8_t> Le(uint32_t value, int bytes) {
    std::vector<uint8_t> v;
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(value >> (8 * i)));
    return v;
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// address (u32) and count (u16), the payload of the read commands.
inline std::vector<uint8_t> AddressCount(uint32_t address, uint16_t count) {
    return Cat({Le(address, 4), Le(count, 2)});
}

struct Exchange {
    int sent = -1;                            // SendRequest's result
    std::unique_ptr<md::DeviceMessage> reply;  // null: none within the wait

    int Status() const { return reply && reply->Length >= 5 ? reply->Payload[0] : -1; }
    std::vector<uint8_t> Data() const {
        if (!reply || reply->Length < 5) return {};
        return {reply->Payload + 1, reply->Payload + (reply->Length - 4)};
    }
};

// One raw request/reply through the device link, as the command layer makes them.
inline Exchange Transact(md::TRediDevice& device, md::CommandCode command, const std::vector<uint8_t>& payload,
                         uint32_t polls = 500) {
    auto request = std::make_unique<md::DeviceMessage>();
    request->Command = command;
    request->Length = uint16_t(payload.size() + 4);
    if (!payload.empty()) std::memcpy(request->Payload, payload.data(), payload.size());
    Exchange x;
    md::PendingReply* pending = device.ExpectReply(command);
    x.sent = device.SendRequest(*request);
    if (x.sent == 0) x.reply = device.WaitReply(pending, polls);
    return x;
}

// Reports grouped into messages by tag: (tag, command, length).
struct WireMessage {
    uint32_t tag;
    uint16_t command;
    uint16_t length;
};
inline std::vector<WireMessage> Messages(const std::vector<std::vector<uint8_t>>& reports) {
    std::vector<WireMessage> out;
    for (const auto& r : reports) {
        if (r.size() < 9) continue;
        uint32_t tag = uint32_t(r[1]) | uint32_t(r[2]) << 8 | uint32_t(r[3]) << 16 | uint32_t(r[4]) << 24;
        if (!out.empty() && out.back().tag == tag) continue;
        out.push_back({tag, uint16_t(r[5] | r[6] << 8), uint16_t(r[7] | r[8] << 8)});
    }
    return out;
}

}  // namespace simtest

// Shared pieces of the device-link tests: a message-box recorder, peers that
// record or answer, and helpers to build and read reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MessageBoxSink.h"
#include "Motodevice.h"
#include "SimBus.h"

namespace testing_device {

struct Boxes : qs::MessageBoxSink {
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> shown;  // text, caption
    void Show(const std::string& text, const std::string& caption) override {
        std::lock_guard lock(m);
        shown.emplace_back(text, caption);
    }
};

// Waits for something another thread does, with a generous bound for slow builds;
// returns at once when it is done. True when it was done in time.
template <class F>
bool Eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

inline constexpr uint16_t Vendor = Motodevice::ControllerVendorId;
inline constexpr uint16_t MainPid = Motodevice::MainDeviceProductId;
inline constexpr uint16_t BootPid = Motodevice::BootDeviceProductId;

inline sim::InterfaceLayout Layout(uint16_t product, uint32_t in = 65, uint32_t out = 65,
                               uint16_t vendor = Vendor) {
    return {vendor, product, in, out};
}

// One input report: ID 0, tag, then `stream` bytes, padded to `length`.
inline std::vector<uint8_t> InputReport(uint32_t length, uint32_t tag, std::vector<uint8_t> stream) {
    std::vector<uint8_t> r(length, 0);
    r[1] = uint8_t(tag);
    r[2] = uint8_t(tag >> 8);
    r[3] = uint8_t(tag >> 16);
    r[4] = uint8_t(tag >> 24);
    for (size_t i = 0; i < stream.size() && 5 + i < length; ++i) r[5 + i] = stream[i];
    return r;
}

// The stream of a message: command, length, payload.
inline std::vector<uint8_t> Stream(uint16_t command, uint16_t length, std::vector<uint8_t> payload) {
    std::vector<uint8_t> s = {uint8_t(command), uint8_t(command >> 8), uint8_t(length), uint8_t(length >> 8)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

inline uint32_t TagOf(const std::vector<uint8_t>& report) {
    return uint32_t(report[1]) | uint32_t(report[2]) << 8 | uint32_t(report[3]) << 16 |
           uint32_t(report[4]) << 24;
}

// Answers every request at once with a reply of the same command: status 0 and
// `data`, as one report per input length.
struct AnsweringPeer : sim::SimPeer {
    sim::SimBus& bus;
    uint32_t inputLength;
    std::vector<uint8_t> data;
    uint32_t replies = 0;  // only touched on the writing thread
    explicit AnsweringPeer(sim::SimBus& b, uint32_t in = 65) : bus(b), inputLength(in) {}
    void OnOutputReport(sim::InterfaceId id, const uint8_t* r, size_t) override {
        uint16_t command = uint16_t(r[5] | r[6] << 8);
        std::vector<uint8_t> payload = {0};
        payload.insert(payload.end(), data.begin(), data.end());
        auto stream = Stream(command, uint16_t(payload.size() + 4), payload);
        uint32_t tag = 0x5A5A0000u + (++replies & 0xFFFF);
        size_t chunk = inputLength - 5;
        for (size_t off = 0; off < stream.size(); off += chunk) {
            std::vector<uint8_t> part(stream.begin() + off,
                                      stream.begin() + std::min(stream.size(), off + chunk));
            auto report = InputReport(inputLength, tag, part);
            bus.SendInput(id, report.data(), report.size());
        }
    }
};

}  // namespace testing_device

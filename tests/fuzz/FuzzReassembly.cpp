// Input reports of any content and any length from 9 bytes up, interleaved with
// waits being registered and collected, fed to the channel's reassembly; every
// reply a wait returns is compared with a plain model of the message format.
//
// Input: two bytes pick the input report length (9 and up); then operations, each
// one byte followed by its arguments:
//   0, 1  a full report of that length (the bytes follow)
//   2     a short report: one byte gives its length, the bytes follow
//   3     register a wait for a command (two bytes)
//   4     collect the oldest registered wait with 0, 1 or 2 polls (one byte)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "Clock.h"
#include "HIDDevice.h"
#include "HidBus.h"
#include "MessageBoxSink.h"

namespace {

using Motodevice::DeviceMessage;
using Motodevice::PendingReply;

class NoBus final : public hid::Bus {
public:
    hid::Enumeration Enumerate() override { return {}; }
    std::unique_ptr<hid::Handle> Open(const std::string&) override { return nullptr; }
    std::unique_ptr<hid::NoticeSubscription> Subscribe(hid::NoticeReceiver&) override { return nullptr; }
};

class NoBoxes final : public qs::MessageBoxSink {
public:
    void Show(const std::string&, const std::string&) override {}
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() {
        uint16_t lo = Byte();
        return uint16_t(lo | Byte() << 8);
    }
    // `n` bytes, zero past the end of the input, in a buffer of exactly `n` bytes so
    // that a read beyond what the channel was given is caught.
    std::unique_ptr<uint8_t[]> Bytes(size_t n) {
        auto b = std::make_unique<uint8_t[]>(n ? n : 1);
        for (size_t i = 0; i < n; ++i) b[i] = Byte();
        return b;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

uint32_t Le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t Le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

// The message format, written down once more without the channel's code.
struct ModelMessage {
    uint32_t tag = 0;
    uint16_t command = 0;
    uint16_t length = 0;
    std::vector<uint8_t> payload;  // length - 4 bytes once complete
    size_t fill = 0;
    std::optional<uint64_t> completedAt;  // registrations made when it first completed
};

struct ModelWait {
    PendingReply* entry;
    uint16_t command;
    uint64_t seq;
    std::optional<ModelMessage> received;
};

struct Model {
    std::optional<ModelMessage> current;
    std::deque<ModelWait> waits;
    uint64_t registrations = 0;

    void Report(const uint8_t* b, size_t n) {
        if (n < 4) return;  // not even a whole tag
        const uint32_t tag = Le32(b);
        if (current && current->tag == tag) {
            const size_t take = std::min(n - 4, current->payload.size() - current->fill);
            if (take) std::memcpy(current->payload.data() + current->fill, b + 4, take);
            current->fill += take;
        } else {
            current.reset();
            if (n < 8) return;
            const uint16_t length = Le16(b + 6);
            if (length < 4 || length > 512) return;
            ModelMessage m;
            m.tag = tag;
            m.command = Le16(b + 4);
            m.length = length;
            m.payload.assign(length - 4u, 0);
            m.fill = std::min<size_t>(length - 4u, n - 8);
            if (m.fill) std::memcpy(m.payload.data(), b + 8, m.fill);
            current = std::move(m);
        }
        if (current && current->fill >= current->payload.size()) {
            // A repeat reaches only the waits registered before the first completion.
            if (!current->completedAt) current->completedAt = registrations;
            for (auto& w : waits)
                if (w.command == current->command && w.seq <= *current->completedAt)
                    w.received = *current;
        }
    }
};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qs::ManualClock clock;
    static NoBus bus;
    static NoBoxes boxes;

    Input in(data, size);
    const uint32_t reportLength = 9 + in.U16() % 2048;  // report ID byte included
    const uint32_t count = reportLength - 1;

    Motodevice::THIDDevice channel(bus, clock, boxes);
    Model model;
    int ops = 0;
    while (!in.Empty() && ++ops < 4096) {
        switch (in.Byte() % 5) {
            case 0:
            case 1: {
                auto report = in.Bytes(count);
                channel.OnReport(report.get(), count);
                model.Report(report.get(), count);
                break;
            }
            case 2: {
                const uint32_t n = in.Byte() % reportLength;
                auto report = in.Bytes(n);
                channel.OnReport(report.get(), n);
                model.Report(report.get(), n);
                break;
            }
            case 3: {
                if (model.waits.size() >= 8) break;
                auto* entry = new PendingReply;
                entry->Command = in.U16();
                channel.AddPending(entry);
                model.waits.push_back({entry, entry->Command, ++model.registrations, std::nullopt});
                break;
            }
            case 4: {
                const uint32_t polls = in.Byte() % 3;
                if (model.waits.empty()) break;
                ModelWait w = std::move(model.waits.front());
                model.waits.pop_front();
                std::unique_ptr<DeviceMessage> got = channel.WaitPending(w.entry, polls);
                const bool expect = polls > 0 && w.received.has_value();
                Check(bool(got) == expect);
                if (got) {
                    const ModelMessage& m = *w.received;
                    Check(got->Tag == m.tag && got->Command == m.command && got->Length == m.length);
                    Check(got->Fill == m.fill);
                    Check(m.payload.empty() || std::memcmp(got->Payload, m.payload.data(), m.payload.size()) == 0);
                }
                break;
            }
        }
    }
    Check(channel.PendingCount() == model.waits.size());
    return 0;  // the channel frees the waits still registered
}

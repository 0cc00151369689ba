// A simulated HID bus: interfaces appear and disappear with notices, each with a
// device-side peer that sees every output report the host writes and can send
// input reports back. Tests, the demo and the benchmarks run the real device link
// over it. It is never part of the real program's device search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "HidBus.h"

namespace sim {

using InterfaceId = uint64_t;

// The device side of one plugged-in interface.
class SimPeer {
public:
    virtual ~SimPeer() = default;
    // One output report written by the host (report ID byte first, full length),
    // called on the host's writing thread. It may call SendInput, Unplug and Plug
    // on the bus (notices are queued, never dispatched from here), and must not
    // block.
    virtual void OnOutputReport(InterfaceId id, const uint8_t* report, size_t size) = 0;
};

struct InterfaceLayout {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint32_t inputReportLength = 65;   // report ID byte included
    uint32_t outputReportLength = 65;  // report ID byte included
};

// With a ManualClock the bus registers Idle as one of the clock's idle probes, so
// time never moves on while a report is in flight.
class SimBus final : public hid::Bus {
public:
    explicit SimBus(qs::Clock& clock);
    ~SimBus() override;

    // ---- hid::Bus ----
    hid::Enumeration Enumerate() override;
    std::unique_ptr<hid::Handle> Open(const std::string& path) override;
    hid::OpenCheck CheckOpen(const std::string& path) override;
    std::unique_ptr<hid::NoticeSubscription> Subscribe(hid::NoticeReceiver& receiver) override;

    // ---- the device side ----
    // Plugs a new interface instance in (arrival notice); `peer` may be null (the
    // interface then swallows what it is sent). Each call gets a new path.
    InterfaceId Plug(const InterfaceLayout& layout, SimPeer* peer);
    // Unplugs it (removal notice): blocked reads on its handles fail, later reads,
    // writes and opens fail. Unknown or already unplugged ids are ignored.
    void Unplug(InterfaceId id);
    // Queues one input report (report ID byte first, full input length) for every
    // handle open on the interface.
    void SendInput(InterfaceId id, const uint8_t* report, size_t size);
    std::string PathOf(InterfaceId id) const;
    bool IsPlugged(InterfaceId id) const;

    // ---- failures on demand ----
    void SetOpenFails(InterfaceId id, bool fails);          // Open returns null
    // Every interface plugged in from now on refuses its first `attempts` Opens, as
    // a real device can for a moment right after its arrival notice (0: none).
    void SetOpenFailsAfterArrival(int attempts);
    void SetOpenDenied(InterfaceId id, bool denied);        // Open returns null: access denied
    void SetReportLengthsFail(InterfaceId id, bool fails);  // GetReportLengths fails
    void SetWriteTimesOut(InterfaceId id, int afterReports);// -1: never; n: reports after the next n time out
    void SetReadFails(InterfaceId id);                      // the next reads fail as on unplug
    void SetEnumerationFailure(hid::Enumeration::Status status, std::string text);
    // False: Subscribe gives no subscription, as on a system where device notices
    // cannot be had (no udevd, a container). Set it before anyone subscribes.
    void SetNoticesAvailable(bool available);

    // ---- observation ----
    // Handles open on the interface now.
    size_t OpenHandles(InterfaceId id) const;
    // Every output report written to the interface, in order.
    std::vector<std::vector<uint8_t>> WrittenReports(InterfaceId id) const;
    // True when no input report is queued on any open handle of any interface and
    // every handle with a reader is blocked in Read (used as a ManualClock idle probe).
    // Once an interface has a reader, input waiting on its other handles (the write
    // half of a channel, which nobody reads) is not counted.
    bool Idle() const;

    qs::Clock& clock() { return clock_; }

private:
    qs::Clock& clock_;
    uint64_t probeId_ = 0;

public:
    struct State;  // shared with the handles and subscriptions, which may outlive the bus

private:
    std::shared_ptr<State> state_;
    std::atomic<bool> noticesAvailable_{true};
};

}  // namespace sim

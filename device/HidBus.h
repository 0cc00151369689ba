// The one seam between the device link and the platform's HID services.
//
// A Bus enumerates the HID interfaces that are present, opens them and delivers
// arrival and removal notices. Two implementations exist: the Linux one
// (hidraw + libudev, LinuxHidBus) and the simulated bus used by tests, the demo
// and the benchmarks (sim/SimBus). Nothing above this header knows which one runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hid {

// One present HID interface. `path` names one device *instance*: a device that
// leaves and comes back gets a new path even if the kernel reuses its node.
struct InterfaceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

struct Enumeration {
    enum class Status {
        Ok,              // the whole list was read
        SetUnavailable,  // the list of present interfaces could not be obtained at all
        EnumError,       // listing broke off; `interfaces` holds what was found before
    };
    Status status = Status::Ok;
    std::string errorText;  // the system's text for the error when status != Ok
    std::vector<InterfaceInfo> interfaces;
    // The system's text for each listed interface whose details could not be read;
    // those interfaces are left out of `interfaces`.
    std::vector<std::string> detailErrors;
};

// One open HID interface. Read is used by one thread (the channel's reader),
// Write by another; CancelRead may be called from any thread.
class Handle {
public:
    virtual ~Handle() = default;

    // Vendor and product ID read through the open handle.
    virtual bool GetAttributes(uint16_t& vendorId, uint16_t& productId) = 0;

    // Largest input and output report, in bytes, the report ID byte included
    // (a device without numbered reports still counts one byte for ID 0).
    virtual bool GetReportLengths(uint32_t& inputLength, uint32_t& outputLength) = 0;

    enum class ReadStatus {
        Ok,         // one report read; buffer[0] is its report ID (0 without numbered reports)
        Cancelled,  // CancelRead was called
        Failed,     // the device is gone or the read failed outright
    };
    // Blocks until one input report arrives, CancelRead is called or the read fails.
    // On Ok, `count` is the number of bytes stored, report ID byte included.
    virtual ReadStatus Read(uint8_t* buffer, size_t size, size_t& count) = 0;

    // Makes a Read that is blocked now, or the next one, return Cancelled. Thread-safe.
    virtual void CancelRead() = 0;

    enum class WriteStatus { Ok, TimedOut, Failed };
    // Writes one whole output report; `report[0]` is the report ID (0 without numbered reports).
    virtual WriteStatus Write(const uint8_t* report, size_t size,
                              std::chrono::milliseconds timeout) = 0;
};

enum class DeviceChange { Arrival, Removal };

// Receives arrival and removal notices of HID interfaces.
class NoticeReceiver {
public:
    virtual ~NoticeReceiver() = default;
    // A notice, handed over by NoticeSubscription::Dispatch on the thread that calls it.
    virtual void OnDeviceChange(DeviceChange change, const std::string& path) = 0;
    // Notices wait for Dispatch. Called on whatever thread the bus learns of them
    // on, perhaps with the bus's own locks held, so it must only wake the owner's
    // loop (post an event, signal a condition variable) and never call the bus.
    // It may come more than once for the same notices, and before Subscribe returns.
    virtual void OnNoticesWaiting() = 0;
};

// A registration for notices. Notices are queued and the receiver is woken;
// Dispatch hands the waiting ones to it on the calling thread (the owner's loop
// calls Dispatch on its own thread once woken). Destroying the subscription ends
// the wake-ups: none comes once the destructor has returned.
class NoticeSubscription {
public:
    virtual ~NoticeSubscription() = default;
    virtual void Dispatch() = 0;
    // True while notices wait for Dispatch. Thread-safe.
    virtual bool Pending() const = 0;
};

// Whether an interface can be opened, and if not, why.
struct OpenCheck {
    bool opens = true;
    bool accessDenied = false;  // the system refused access to the interface
    std::string reason;         // the system's words for the failure, when it fails
};

class Bus {
public:
    virtual ~Bus() = default;
    virtual Enumeration Enumerate() = 0;
    // Opens the interface for reading and writing; null when it cannot be opened.
    virtual std::unique_ptr<Handle> Open(const std::string& path) = 0;
    // Tries to open the interface as Open does, closes it again and says how that went.
    virtual OpenCheck CheckOpen(const std::string& path) {
        if (Open(path)) return {};
        return {false, false, "cannot be opened"};
    }
    // The name a user knows the interface by (a device node), else the path itself.
    virtual std::string NodeOf(const std::string& path) const { return path; }
    // Null when notices cannot be had on this system.
    virtual std::unique_ptr<NoticeSubscription> Subscribe(NoticeReceiver& receiver) = 0;
};

}  // namespace hid

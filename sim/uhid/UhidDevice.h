// One kernel HID device served through /dev/uhid: the kernel sees a USB HID device
// with the given IDs and 64-byte vendor-defined input and output reports (no report
// IDs) and gives it a hidraw node; what the host writes there arrives here as output
// reports, and input reports sent here are what the host reads.
//
// Each device has a /dev/uhid file of its own, so the late close and stop events of a
// destroyed device can never be taken for the events of its successor.
//
// Threads: a reader thread (raised priority where allowed) drains the kernel's event
// queue at once, because the kernel keeps only 32 events for its reader and drops
// the rest without making the host's write wait; output reports are handed to the
// callback on that thread, so the callback must not block. SendInput may be called
// from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct uhid_event;  // <linux/uhid.h>

namespace uhidsim {

struct DeviceIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint32_t inputReportLength = 65;   // report ID byte included
    uint32_t outputReportLength = 65;  // report ID byte included
    std::string name;                  // shown as HID_NAME
    std::string phys;                  // shown as HID_PHYS
};

// The report descriptor of a device without report IDs: one vendor-defined input report
// and one output report of the given sizes (report ID byte not counted).
std::vector<uint8_t> VendorReportDescriptor(uint32_t inputBytes, uint32_t outputBytes);

enum class ReaderPriority { RealTime, Nice, Normal };

class UhidDevice {
public:
    // `report[0]` is the report ID (0), followed by the report's bytes.
    using OutputHandler = std::function<void(const uint8_t* report, size_t size)>;
    // Called on the reader thread when the kernel starts or stops the device or a
    // host opens or closes it; for logging.
    using EventHandler = std::function<void(const char* event)>;

    // Opens /dev/uhid and creates the device. Throws std::system_error when that fails.
    UhidDevice(const DeviceIdentity& identity, OutputHandler onOutput, EventHandler onEvent);
    ~UhidDevice();  // destroys the kernel device
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    // One input report without the report ID byte. False when the kernel refused it.
    bool SendInput(const uint8_t* data, size_t size);

    // The priority the reader thread got (set before the constructor returns).
    ReaderPriority Priority() const { return priority_; }
    // Output reports the kernel had to drop are not visible here; the count of those
    // received is, for the log.
    uint64_t OutputReports() const { return outputs_.load(std::memory_order_acquire); }

private:
    void ReaderLoop();
    void Handle(const ::uhid_event& event);
    bool WriteEvent(const ::uhid_event& event);
    // Answers a get- or set-report request (`replyType` its reply) with EIO.
    void RefuseReport(uint32_t replyType, uint32_t id);

    DeviceIdentity identity_;
    OutputHandler onOutput_;
    EventHandler onEvent_;
    int fd_ = -1;
    int stopFd_ = -1;  // eventfd that ends the reader
    ReaderPriority priority_ = ReaderPriority::Normal;
    std::atomic<uint64_t> outputs_{0};
    std::thread reader_;
};

}  // namespace uhidsim

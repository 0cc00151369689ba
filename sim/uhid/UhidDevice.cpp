#include "UhidDevice.h"

#include <linux/uhid.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <system_error>

namespace uhidsim {

namespace {

constexpr uint16_t BusUsb = 0x03;  // BUS_USB: the device then looks like any USB HID device

void AppendCount(std::vector<uint8_t>& d, uint32_t count) {
    if (count <= 0xFF) {
        d.insert(d.end(), {0x95, static_cast<uint8_t>(count)});  // Report Count (8-bit)
    } else {
        d.insert(d.end(), {0x96, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    }
}

void CopyString(uint8_t* dst, size_t capacity, const std::string& s) {
    const size_t n = std::min(s.size(), capacity - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

// The reader must keep up with bursts of output reports (a page write is about 70
// reports at once); a real-time policy makes it run as soon as one arrives. Without
// the privilege for it, a lower nice value; without that, it runs as it is.
ReaderPriority RaiseReaderPriority() {
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 9);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return ReaderPriority::RealTime;
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, tid, -10) == 0) return ReaderPriority::Nice;
    return ReaderPriority::Normal;
}

}  // namespace

std::vector<uint8_t> VendorReportDescriptor(uint32_t inputBytes, uint32_t outputBytes) {
    std::vector<uint8_t> d = {
        0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
        0x09, 0x01,        // Usage (0x01)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x09, 0x01,        //   Usage (0x01)
    };
    AppendCount(d, inputBytes);
    d.insert(d.end(), {0x81, 0x02});  //   Input (Data, Variable, Absolute)
    d.insert(d.end(), {0x09, 0x02});  //   Usage (0x02)
    AppendCount(d, outputBytes);
    d.insert(d.end(), {0x91, 0x02});  //   Output (Data, Variable, Absolute)
    d.push_back(0xC0);                // End Collection
    return d;
}

UhidDevice::UhidDevice(const DeviceIdentity& identity, OutputHandler onOutput, EventHandler onEvent)
    : identity_(identity), onOutput_(std::move(onOutput)), onEvent_(std::move(onEvent)) {
    if (identity_.inputReportLength < 2 || identity_.outputReportLength < 2 ||
        identity_.inputReportLength - 1 > UHID_DATA_MAX || identity_.outputReportLength - 1 > UHID_DATA_MAX) {
        throw std::system_error(EINVAL, std::generic_category(), "report lengths out of range");
    }
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open /dev/uhid");
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        const int err = errno;
        ::close(fd_);
        throw std::system_error(err, std::generic_category(), "eventfd");
    }

    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof(uhid_event));
    event->type = UHID_CREATE2;
    auto& create = event->u.create2;
    CopyString(create.name, sizeof create.name, identity_.name);
    CopyString(create.phys, sizeof create.phys, identity_.phys);
    const auto descriptor =
        VendorReportDescriptor(identity_.inputReportLength - 1, identity_.outputReportLength - 1);
    std::memcpy(create.rd_data, descriptor.data(), descriptor.size());
    create.rd_size = static_cast<uint16_t>(descriptor.size());
    create.bus = BusUsb;
    create.vendor = identity_.vendorId;
    create.product = identity_.productId;
    if (!WriteEvent(*event)) {
        const int err = errno;
        ::close(stopFd_);
        ::close(fd_);
        throw std::system_error(err, std::generic_category(), "UHID_CREATE2");
    }
    // The reader raises its own priority before it reads; wait for that, so the
    // caller can tell whether it took.
    std::promise<ReaderPriority> raised;
    auto raisedResult = raised.get_future();
    reader_ = std::thread([this, &raised] {
        raised.set_value(RaiseReaderPriority());
        ReaderLoop();
    });
    priority_ = raisedResult.get();
}

UhidDevice::~UhidDevice() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    if (reader_.joinable()) reader_.join();
    uhid_event event{};
    event.type = UHID_DESTROY;
    WriteEvent(event);
    ::close(stopFd_);
    ::close(fd_);  // closing also destroys the device, should the write above have failed
}

void UhidDevice::RefuseReport(uint32_t replyType, uint32_t id) {
    uhid_event reply;
    std::memset(&reply, 0, sizeof reply);
    reply.type = replyType;
    if (replyType == UHID_GET_REPORT_REPLY) {
        reply.u.get_report_reply.id = id;
        reply.u.get_report_reply.err = EIO;
    } else {
        reply.u.set_report_reply.id = id;
        reply.u.set_report_reply.err = EIO;
    }
    WriteEvent(reply);
}

bool UhidDevice::WriteEvent(const uhid_event& event) {
    // The kernel takes one whole event per write; a short write does not happen.
    for (;;) {
        const ssize_t n = ::write(fd_, &event, sizeof event);
        if (n == static_cast<ssize_t>(sizeof event)) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n >= 0) errno = EIO;
        return false;
    }
}

bool UhidDevice::SendInput(const uint8_t* data, size_t size) {
    if (size > UHID_DATA_MAX) return false;
    uhid_event event;
    std::memset(&event, 0, sizeof event);
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<uint16_t>(size);
    std::memcpy(event.u.input2.data, data, size);
    return WriteEvent(event);
}

void UhidDevice::ReaderLoop() {
    auto event = std::make_unique<uhid_event>();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        // Drain everything queued before sleeping again: one poll per event would
        // let a burst of writes outrun the reader.
        for (;;) {
            const ssize_t n = ::read(fd_, event.get(), sizeof(uhid_event));
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) break;
                return;
            }
            if (n >= static_cast<ssize_t>(sizeof event->type)) Handle(*event);
        }
    }
}

void UhidDevice::Handle(const uhid_event& event) {
    switch (event.type) {
    case UHID_OUTPUT: {
        // The report ID byte (0: the device has no numbered reports) comes first; the
        // host side of the simulated bus expects full-length reports.
        const auto& out = event.u.output;
        if (out.rtype != UHID_OUTPUT_REPORT) return;
        std::vector<uint8_t> report(identity_.outputReportLength, 0);
        const size_t n = std::min<size_t>(out.size, report.size());
        std::memcpy(report.data(), out.data, n);
        outputs_.fetch_add(1, std::memory_order_acq_rel);
        if (onOutput_) onOutput_(report.data(), report.size());
        return;
    }
    // No feature or readable reports: refuse at once so the host is not left
    // waiting for the kernel's timeout.
    case UHID_GET_REPORT: RefuseReport(UHID_GET_REPORT_REPLY, event.u.get_report.id); return;
    case UHID_SET_REPORT: RefuseReport(UHID_SET_REPORT_REPLY, event.u.set_report.id); return;
    case UHID_START: if (onEvent_) onEvent_("start"); return;
    case UHID_STOP: if (onEvent_) onEvent_("stop"); return;
    case UHID_OPEN: if (onEvent_) onEvent_("open"); return;
    case UHID_CLOSE: if (onEvent_) onEvent_("close"); return;
    default: return;
    }
}

}  // namespace uhidsim

/*
 * Gives the program HID access on Linux through hidraw nodes and udev. Enumerate lists every
 * hidraw device by sysfs path with the vendor and product from its HID parent; Open turns such a
 * path into a LinuxHandle after checking that the opened node still belongs to that device and
 * reading its report descriptor. A handle blocks in Read until a report or a CancelRead arrives,
 * using an eventfd as the wake-up. Subscribe starts a watcher thread that queues hidraw add and
 * remove events, and the owner's thread takes them with Dispatch.
 */
#include "LinuxHidBus.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "NoticeQueue.h"
#include "ReportDescriptor.h"

namespace hid {

namespace {

// Used for listing, for the check in Open and for the monitor's filter, so all three see the same
// set of nodes.
constexpr const char* Subsystem = "hidraw";

// One overload per udev type, so UdevPtr<T> always releases with the matching unref call.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// HID_ID of the HID device above a hidraw node: "bus:vendor:product" in hex.
// Virtual HID devices (uhid) have no USB parent, so this is the one source.
bool ReadHidId(udev_device* hidraw, uint16_t& vendorId, uint16_t& productId) {
    // Walks up from the hidraw node to its nearest ancestor in the hid subsystem.
    udev_device* hidParent = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!hidParent) return false;
    const char* id = udev_device_get_property_value(hidParent, "HID_ID");
    unsigned bus = 0, vendor = 0, product = 0;
    // HID_ID holds three colon-separated hex fields; the bus field is parsed and dropped, and the
    // vendor and product are cut to 16 bits.
    if (!id || std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
    vendorId = uint16_t(vendor);
    productId = uint16_t(product);
    return true;
}

// Closes its descriptor on scope exit unless release has handed ownership on.
class FdGuard {
public:
    explicit FdGuard(int fd = -1) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Owns the hidraw descriptor and the cancel eventfd and closes both when destroyed; the layout is
// empty when the descriptor could not be read or parsed.
class LinuxHandle final : public Handle {
public:
    LinuxHandle(int fd, int cancelFd, uint16_t vendorId, uint16_t productId,
                std::optional<ReportLayout> layout)
        : fd_(fd), cancelFd_(cancelFd), vendorId_(vendorId), productId_(productId), layout_(layout) {}

    ~LinuxHandle() override {
        close(fd_);
        close(cancelFd_);
    }

    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        vendorId = vendorId_;
        productId = productId_;
        return true;
    }

    // Without a layout the report lengths are unknown, so this reports failure rather than zeros.
    bool GetReportLengths(uint32_t& inputLength, uint32_t& outputLength) override {
        if (!layout_) return false;
        inputLength = layout_->inputLength;
        outputLength = layout_->outputLength;
        return true;
    }

    ReadStatus Read(uint8_t* buffer, size_t size, size_t& count) override {
        // At least one byte is needed, for the ID 0 that is put in front of an unnumbered report.
        if (size < 1) return ReadStatus::Failed;
        // Unnumbered reports come without their ID byte; the caller sees ID 0 first.
        const bool numbered = layout_ && layout_->usesReportIds;
        // An unnumbered report is read one byte further on with one byte less room, then gets ID 0
        // in front: a 64-byte report read with size 65 comes back with count 65.
        uint8_t* into = numbered ? buffer : buffer + 1;
        const size_t room = numbered ? size : size - 1;
        for (;;) {
            pollfd fds[2] = {{cancelFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
            // Waits without a time limit; the cancel descriptor is checked first, so a pending
            // cancel wins even when a report is ready too.
            int ready = poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return ReadStatus::Failed;
            }
            if (fds[0].revents & POLLIN) {
                uint64_t value;
                // Reading the eventfd resets its count, so the next Read waits again instead of
                // returning Cancelled at once.
                if (read(cancelFd_, &value, sizeof value) < 0) {
                    // Another reader took the count first; the cancel still holds.
                }
                return ReadStatus::Cancelled;
            }
            if (fds[1].revents & POLLIN) {
                ssize_t n = read(fd_, into, room);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR) continue;
                    return ReadStatus::Failed;
                }
                // A read of zero bytes is treated as a failure.
                if (n == 0) return ReadStatus::Failed;
                if (!numbered) buffer[0] = 0;
                count = size_t(n) + (numbered ? 0 : 1);
                return ReadStatus::Ok;
            }
            // An error or hang-up with no data waiting ends the read; any other wake-up polls
            // again.
            if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return ReadStatus::Failed;
        }
    }

    // Raising the eventfd count wakes a blocked Read; made while no Read waits, the count stays,
    // and the next Read returns Cancelled immediately.
    void CancelRead() override {
        uint64_t one = 1;
        if (write(cancelFd_, &one, sizeof one) < 0) {
            // Only an overflowing counter fails here, and it is readable then anyway.
        }
    }

    WriteStatus Write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) override {
        // hidraw takes the report ID byte first, 0 for unnumbered reports.
        pollfd out{fd_, POLLOUT, 0};
        int ready;
        do {
            // A poll interrupted by a signal starts over with the full timeout; no event within it
            // means TimedOut.
            ready = poll(&out, 1, int(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return WriteStatus::TimedOut;
        if (ready < 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL))) return WriteStatus::Failed;
        ssize_t n;
        do {
            // The whole report goes in one write; a shorter write counts as Failed.
            n = write(fd_, report, size);
        } while (n < 0 && errno == EINTR);
        // The descriptor is non-blocking, so a device that cannot take the report yet gives
        // EAGAIN, reported as a timeout.
        if (n < 0) return errno == EAGAIN || errno == ETIMEDOUT ? WriteStatus::TimedOut : WriteStatus::Failed;
        return size_t(n) == size ? WriteStatus::Ok : WriteStatus::Failed;
    }

private:
    int fd_;
    int cancelFd_;
    uint16_t vendorId_;
    uint16_t productId_;
    std::optional<ReportLayout> layout_;
};

// A thread of its own watches the udev monitor and the stop descriptor, takes
// each notice off the monitor as it comes and queues it for Dispatch.
class UdevSubscription final : public NoticeSubscription {
public:
    // The watcher starts in the body, after every member, the notice queue included, has been
    // constructed.
    UdevSubscription(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor, int stopFd,
                     NoticeReceiver& receiver)
        : context_(std::move(context)), monitor_(std::move(monitor)), stopFd_(stopFd), receiver_(receiver) {
        watcher_ = std::thread(&UdevSubscription::Watch, this);
    }

    // The stop signal ends the watcher and the join waits for it, so the monitor and the queue,
    // destroyed after this body, are no longer in use by then.
    ~UdevSubscription() override {
        uint64_t one = 1;
        if (write(stopFd_, &one, sizeof one) < 0) {
            // Only an overflowing counter fails here, and it is readable then anyway.
        }
        watcher_.join();
        close(stopFd_);
    }

    void Dispatch() override {
        // A late "add" of a device that is gone again is harmless: the search that
        // follows lists only what is present.
        notices_.DeliverTo(receiver_);
    }

    bool Pending() const override { return notices_.Pending(); }

private:
    void Watch() {
        const int monitorFd = udev_monitor_get_fd(monitor_.get());
        for (;;) {
            pollfd fds[2] = {{stopFd_, POLLIN, 0}, {monitorFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Any event on the stop descriptor ends the thread.
            if (fds[0].revents) return;
            // A broken monitor socket ends the watcher; no further notices are queued after that.
            if (fds[1].revents & (POLLERR | POLLNVAL)) return;
            if (!(fds[1].revents & POLLIN)) continue;
            bool queued = false;
            // The monitor's socket does not block: this takes what waits.
            while (UdevPtr<udev_device> dev{udev_monitor_receive_device(monitor_.get())}) {
                const char* action = udev_device_get_action(dev.get());
                const char* path = udev_device_get_syspath(dev.get());
                // Events without an action or path, and actions other than add and remove, are
                // dropped.
                if (!action || !path) continue;
                DeviceChange change;
                if (std::strcmp(action, "add") == 0)
                    change = DeviceChange::Arrival;
                else if (std::strcmp(action, "remove") == 0)
                    change = DeviceChange::Removal;
                else
                    continue;
                notices_.Add(change, path);
                queued = true;
            }
            // Called on the watcher thread, once per batch and only when something was queued; the
            // receiver then calls Dispatch on its own thread.
            if (queued) receiver_.OnNoticesWaiting();
        }
    }

    UdevPtr<udev> context_;
    UdevPtr<udev_monitor> monitor_;  // used by the watcher only
    int stopFd_;
    NoticeReceiver& receiver_;
    NoticeQueue notices_;
    std::thread watcher_;
};

}  // namespace

// Each listed syspath becomes an interface; when HID_ID cannot be read, the vendor and product
// stay as InterfaceInfo initializes them.
Enumeration LinuxHidBus::Enumerate() {
    Enumeration result;
    UdevPtr<udev> context{udev_new()};
    if (!context) {
        result.status = Enumeration::Status::SetUnavailable;
        // udev_new may fail without setting errno; ENOMEM stands in then.
        result.errorText = std::strerror(errno ? errno : ENOMEM);
        return result;
    }
    UdevPtr<udev_enumerate> listing{udev_enumerate_new(context.get())};
    if (!listing) {
        result.status = Enumeration::Status::SetUnavailable;
        result.errorText = std::strerror(ENOMEM);
        return result;
    }
    int rc = udev_enumerate_add_match_subsystem(listing.get(), Subsystem);
    if (rc >= 0) rc = udev_enumerate_scan_devices(listing.get());
    if (rc < 0) {
        result.status = Enumeration::Status::SetUnavailable;
        // The udev calls return a negative errno.
        result.errorText = std::strerror(-rc);
        return result;
    }
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(listing.get())) {
        const char* syspath = udev_list_entry_get_name(entry);
        UdevPtr<udev_device> dev{udev_device_new_from_syspath(context.get(), syspath)};
        if (!dev) continue;  // gone while listing
        InterfaceInfo info;
        info.path = syspath;
        ReadHidId(dev.get(), info.vendorId, info.productId);
        result.interfaces.push_back(std::move(info));
    }
    return result;
}

// The path is a sysfs path from Enumerate; any failed step returns null and closes what was opened
// so far.
std::unique_ptr<Handle> LinuxHidBus::Open(const std::string& path) {
    UdevPtr<udev> context{udev_new()};
    if (!context) return nullptr;
    UdevPtr<udev_device> dev{udev_device_new_from_syspath(context.get(), path.c_str())};
    if (!dev) return nullptr;
    const char* subsystem = udev_device_get_subsystem(dev.get());
    const char* devnode = udev_device_get_devnode(dev.get());
    if (!subsystem || std::strcmp(subsystem, Subsystem) != 0 || !devnode) return nullptr;
    // The device number is taken before opening, to compare against the opened node below.
    dev_t devnum = udev_device_get_devnum(dev.get());

    // Non-blocking, so Read and Write wait only in poll, where a cancel or a timeout can end the
    // wait.
    FdGuard fd(open(devnode, O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return nullptr;
    // The node may belong to another device by now: it must be the character
    // device of this instance, and the instance must still be there after the open.
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != devnum) return nullptr;
    // Looks the syspath up again after the open: the instance must still exist with the same
    // device number.
    UdevPtr<udev_device> again{udev_device_new_from_syspath(context.get(), path.c_str())};
    if (!again || udev_device_get_devnum(again.get()) != devnum) return nullptr;

    hidraw_devinfo info{};
    if (ioctl(fd.get(), HIDIOCGRAWINFO, &info) < 0) return nullptr;

    std::optional<ReportLayout> layout;
    int descriptorSize = 0;
    // The size is checked against HID_MAX_DESCRIPTOR_SIZE, the capacity of the value array in
    // hidraw_report_descriptor.
    if (ioctl(fd.get(), HIDIOCGRDESCSIZE, &descriptorSize) == 0 && descriptorSize > 0 &&
        descriptorSize <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = uint32_t(descriptorSize);
        if (ioctl(fd.get(), HIDIOCGRDESC, &descriptor) == 0)
            layout = ParseReportDescriptor(descriptor.value, descriptor.size);
    }

    // A handle is returned even without a layout; its reads then treat reports as unnumbered and
    // GetReportLengths fails.
    return AdoptHidrawFd(fd.release(), uint16_t(info.vendor), uint16_t(info.product), layout);
}

// Runs Open first; on failure it opens the /dev node directly only to learn the errno, and a path
// without a hidraw name gets the generic reason.
OpenCheck LinuxHidBus::CheckOpen(const std::string& path) {
    if (Open(path)) return {};
    // Opened again as Open opens it, for the reason.
    const std::string node = NodeOf(path);
    int error = 0;
    if (node != path) {
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) error = errno;
        else ::close(fd);
    }
    OpenCheck check;
    check.opens = false;
    check.accessDenied = error == EACCES || error == EPERM;
    check.reason = error ? std::strerror(error) : "not a usable HID interface";
    return check;
}

// Maps a path to /dev plus its last component when that component starts with "hidraw":
// ".../hidraw/hidraw3" gives "/dev/hidraw3"; otherwise the path comes back unchanged.
std::string LinuxHidBus::NodeOf(const std::string& path) const {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.rfind("hidraw", 0) == 0 ? "/dev/" + name : path;
}

// Takes ownership of `fd` at once: if the cancel eventfd cannot be made, the guard closes `fd`
// before null is returned.
std::unique_ptr<Handle> AdoptHidrawFd(int fd, uint16_t vendorId, uint16_t productId,
                                      std::optional<ReportLayout> layout) {
    FdGuard owned(fd);
    FdGuard cancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (owned.get() < 0 || cancel.get() < 0) return nullptr;
    int cancelFd = cancel.release();
    return std::make_unique<LinuxHandle>(owned.release(), cancelFd, vendorId, productId, layout);
}

// The monitor is filtered to hidraw and receiving before the watcher starts, and the udev context
// moves into the subscription so it lives as long as the monitor; any failure returns null.
std::unique_ptr<NoticeSubscription> LinuxHidBus::Subscribe(NoticeReceiver& receiver) {
    UdevPtr<udev> context{udev_new()};
    if (!context) return nullptr;
    UdevPtr<udev_monitor> monitor{udev_monitor_new_from_netlink(context.get(), "udev")};
    if (!monitor) return nullptr;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), Subsystem, nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0)
        return nullptr;
    // The stop eventfd that the destructor raises to end the watcher.
    FdGuard stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop.get() < 0) return nullptr;
    return std::make_unique<UdevSubscription>(std::move(context), std::move(monitor), stop.release(), receiver);
}

}  // namespace hid

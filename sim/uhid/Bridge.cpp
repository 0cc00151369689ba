/*
 * Mirrors a simulated bus onto kernel uhid devices. Bus notices only bump an eventfd counter; the
 * main loop then calls Dispatch, which drains the subscription and, if anything changed, has
 * Reconcile compare the bus's list with served_ by path. Serve builds one Served entry: an open
 * handle, a UhidDevice whose output callback writes to that handle, and a pump thread copying
 * input reports to the kernel. Retire erases an entry, and its destructor stops these pieces.
 */
#include "Bridge.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace uhidsim {

namespace {

// Four lowercase hex digits, zero-padded: 0x1A2B gives "1a2b"; two of them make the vendor:product
// label in log lines.
std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

// The output callback runs on the uhid reader thread, so this bounds how long one Write can stall
// that thread.
constexpr std::chrono::milliseconds WriteTimeout{1000};

}  // namespace

// A joinable std::thread left to default destruction would call std::terminate, so the destructor
// first cancels the pump's blocked Read and joins it.
struct Bridge::Served {
    hid::InterfaceInfo info;
    std::unique_ptr<hid::Handle> handle;
    std::unique_ptr<UhidDevice> uhid;
    std::thread pump;  // interface -> kernel

    ~Served() {
        // The pump uses the kernel device, so it ends first; then the kernel device
        // (and its reader, which uses the handle); the handle last.
        if (handle) handle->CancelRead();
        if (pump.joinable()) pump.join();
        uhid.reset();
        handle.reset();
    }
};

// The eventfd is non-blocking so Dispatch's read cannot stall on an already-served wake-up. A
// throwing constructor runs no destructor, so the eventfd is closed here by hand.
Bridge::Bridge(sim::SimBus& bus, Logger log) : bus_(bus), log_(std::move(log)) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    notices_ = bus_.Subscribe(*this);
    if (!notices_) {
        ::close(wakeFd_);
        throw std::runtime_error("the simulated bus gives no notices");
    }
}

// Kernel devices and pumps end first; the subscription goes before the eventfd is closed, so
// OnNoticesWaiting cannot write to a closed descriptor.
Bridge::~Bridge() {
    Shutdown();
    notices_.reset();
    ::close(wakeFd_);
}

void Bridge::OnNoticesWaiting() {
    const uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // Only an overflowing counter fails here, and it is readable then anyway.
    }
}

void Bridge::Dispatch() {
    // Reset first, so only notices delivered by this call decide whether to reconcile; reading the
    // eventfd zeroes its counter, so several wake-ups are served at once.
    changed_ = false;
    uint64_t count;
    if (::read(wakeFd_, &count, sizeof count) < 0) {
        // Nothing counted: a wake-up that an earlier Dispatch already served.
    }
    notices_->Dispatch();
    if (changed_) Reconcile();
}

void Bridge::OnDeviceChange(hid::DeviceChange, const std::string&) {
    // Every notice leads to a comparison with the whole list, so a notice that is
    // merged or missed cannot leave a kernel device behind.
    changed_ = true;
}

// Example: served_ holds path A and the bus now lists only B, so A is retired, then B is served.
// Already-served paths are left alone, so a repeated Reconcile does nothing.
void Bridge::Reconcile() {
    const hid::Enumeration present = bus_.Enumerate();
    std::set<std::string> paths;
    for (const auto& info : present.interfaces) paths.insert(info.path);
    std::vector<std::string> gone;
    for (const auto& [path, served] : served_) {
        if (!paths.count(path)) gone.push_back(path);
    }
    // Removals before arrivals, as the host would see them from real hardware.
    for (const auto& path : gone) Retire(path);
    for (const auto& info : present.interfaces) {
        if (!served_.count(info.path)) Serve(info);
    }
}

// Retire erases the entry it is given, so taking begin() each time empties the map without holding
// an iterator across the erase.
void Bridge::Shutdown() {
    while (!served_.empty()) Retire(served_.begin()->first);
}

// On an open or report-length failure nothing is stored in served_, so the next Reconcile tries
// the interface again.
void Bridge::Serve(const hid::InterfaceInfo& info) {
    const std::string ids = Hex4(info.vendorId) + ":" + Hex4(info.productId);
    auto served = std::make_unique<Served>();
    served->info = info;
    served->handle = bus_.Open(info.path);
    if (!served->handle) {
        log_("cannot open simulated interface " + ids + "; not served");
        return;
    }
    DeviceIdentity identity;
    identity.vendorId = info.vendorId;
    identity.productId = info.productId;
    if (!served->handle->GetReportLengths(identity.inputReportLength, identity.outputReportLength)) {
        log_("simulated interface " + ids + " gives no report lengths; not served");
        return;
    }
    identity.name = "Quick-shifter controller (simulated)";
    identity.phys = "quickshifter-sim/" + info.path;

    // Raw pointers in the callbacks stay valid because Served's destructor ends the pump and the
    // kernel device before the handle.
    hid::Handle* handle = served->handle.get();
    auto onOutput = [this, handle, ids](const uint8_t* report, size_t size) {
        if (handle->Write(report, size, WriteTimeout) != hid::Handle::WriteStatus::Ok) {
            log_(ids + ": an output report could not be handed to the controller");
        }
    };
    auto onEvent = [this, ids](const char* event) { log_(ids + ": kernel " + event); };
    try {
        served->uhid = std::make_unique<UhidDevice>(identity, onOutput, onEvent);
    } catch (const std::system_error& e) {
        log_(std::string("cannot create the kernel device: ") + e.what());
        // Rethrown, so the failure leaves Reconcile and Dispatch; the half-built entry is
        // discarded.
        throw;
    }
    switch (served->uhid->Priority()) {
    case ReaderPriority::RealTime: break;
    case ReaderPriority::Nice:
        log_(ids + ": the uhid reader runs at nice -10 (no privilege for real-time priority)");
        break;
    case ReaderPriority::Normal:
        log_(ids + ": the uhid reader runs at normal priority (no privilege to raise it); "
             "long writes may lose reports");
        break;
    }

    UhidDevice* uhid = served->uhid.get();
    served->pump = std::thread([this, handle, uhid, ids, length = identity.inputReportLength] {
        std::vector<uint8_t> buffer(length);
        for (;;) {
            size_t count = 0;
            const auto status = handle->Read(buffer.data(), buffer.size(), count);
            if (status != hid::Handle::ReadStatus::Ok) return;
            // An empty read would make count - 1 wrap around; a 65-byte read sends 64 bytes.
            if (count < 1) continue;
            // The kernel adds no report ID for a device without numbered reports.
            if (!uhid->SendInput(buffer.data() + 1, count - 1)) {
                log_(ids + ": the kernel refused an input report");
            }
        }
    });
    log_("plugged in " + ids + " (" + info.path + ")");
    served_.emplace(info.path, std::move(served));
}

// Unknown paths are ignored. The label and output count are taken before erase, which destroys the
// kernel device.
void Bridge::Retire(const std::string& path) {
    auto it = served_.find(path);
    if (it == served_.end()) return;
    const std::string ids = Hex4(it->second->info.vendorId) + ":" + Hex4(it->second->info.productId);
    const uint64_t outputs = it->second->uhid ? it->second->uhid->OutputReports() : 0;
    served_.erase(it);
    log_("unplugged " + ids + " after " + std::to_string(outputs) + " output reports");
}

}  // namespace uhidsim

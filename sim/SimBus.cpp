/*
 * Simulates a HID bus for tests: interfaces are plugged with a peer that receives their output
 * reports, and handles opened on them receive input reports. One State, shared by the bus, its
 * handles and its subscriptions, holds every interface, handle queue and notice queue under a
 * single mutex. A condition variable wakes blocked readers and a waiting Unplug. Write hands each
 * report to the peer outside the lock, and SendInput copies each input report to every open handle
 * of the interface. With a ManualClock, Idle serves as the clock's idle probe, and setters let a
 * test make opens, report lengths, writes, reads or enumeration fail.
 */
#include "SimBus.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace sim {

namespace {
// A handle nobody reads from (the write half of a channel) still gets every input
// report, as with hidraw; like the kernel's ring it keeps only so many.
constexpr size_t QueueLimit = 1024;
}  // namespace

// Declared ahead because State keeps sets of pointers to both classes before they are defined.
class SimHandle;
class SimSubscription;

// Handles and subscriptions hold this through a shared_ptr, so their lock and state stay valid
// even if they outlive the SimBus.
struct SimBus::State {
    mutable std::mutex m;
    std::condition_variable cv;

    struct Interface {
        InterfaceLayout layout;
        SimPeer* peer = nullptr;
        std::string path;
        bool plugged = true;
        bool openFails = false;
        // Copied from refuseAfterArrival at Plug; each Open refused on that account takes one off.
        int opensRefused = 0;  // Opens still to refuse after the arrival
        bool openDenied = false;
        bool lengthsFail = false;
        // Counts down once per accepted write; from 0 on, every write times out. For example, with
        // 2, two writes reach the peer and the third sleeps its timeout and returns TimedOut.
        int writesBeforeTimeout = -1;  // -1: writes never time out
        // Every accepted report is kept here, even with no peer, and stays after Unplug because no
        // interface entry is ever erased.
        std::vector<std::vector<uint8_t>> written;
        std::set<SimHandle*> handles;
        // Threads inside this interface's peer now; Unplug waits for them so the
        // peer may be destroyed once Unplug has returned.
        std::multiset<std::thread::id> inPeer;
    };
    qs::Clock* clock = nullptr;  // for the time a timed-out write takes
    std::map<InterfaceId, Interface> interfaces;
    std::set<SimSubscription*> subscriptions;
    // Ids and paths come from separate counters and are never reused, so a replugged device gets a
    // new id and a new "sim:N" path.
    InterfaceId nextId = 1;
    uint64_t nextPath = 0;
    int refuseAfterArrival = 0;  // for interfaces plugged from now on
    hid::Enumeration::Status enumStatus = hid::Enumeration::Status::Ok;
    std::string enumText;

    // The pointer stays valid across later insertions because std::map nodes do not move.
    Interface* Find(InterfaceId id) {
        auto it = interfaces.find(id);
        return it == interfaces.end() ? nullptr : &it->second;
    }
    void Notify(hid::DeviceChange change, const std::string& path);  // with m held
};

// ------------------------------------------------------------- notices

class SimSubscription final : public hid::NoticeSubscription {
public:
    // Registered from construction to destruction, so Notify never reaches a subscription that is
    // not fully alive.
    SimSubscription(std::shared_ptr<SimBus::State> state, hid::NoticeReceiver& receiver)
        : state_(std::move(state)), receiver_(receiver) {
        std::lock_guard lock(state_->m);
        state_->subscriptions.insert(this);
    }
    ~SimSubscription() override {
        std::lock_guard lock(state_->m);
        state_->subscriptions.erase(this);
    }

    // Swaps the queue out under the lock and calls the receiver without it, so the receiver can
    // call back into the bus without deadlocking on the non-recursive mutex. Notices that arrive
    // during the calls wait for the next Dispatch.
    void Dispatch() override {
        std::deque<std::pair<hid::DeviceChange, std::string>> notices;
        {
            std::lock_guard lock(state_->m);
            notices.swap(queue_);
        }
        for (auto& [change, path] : notices) receiver_.OnDeviceChange(change, path);
    }

    bool Pending() const override {
        std::lock_guard lock(state_->m);
        return !queue_.empty();
    }

    // With the state's lock held: the receiver's wake-up only signals its owner.
    void Queue(hid::DeviceChange change, const std::string& path) {
        queue_.emplace_back(change, path);
        receiver_.OnNoticesWaiting();
    }

private:
    std::shared_ptr<SimBus::State> state_;
    hid::NoticeReceiver& receiver_;
    std::deque<std::pair<hid::DeviceChange, std::string>> queue_;  // guarded by state_->m
};

// Runs with m held, so every live subscription gets each notice in the same order.
void SimBus::State::Notify(hid::DeviceChange change, const std::string& path) {
    for (auto* s : subscriptions) s->Queue(change, path);
}

// ------------------------------------------------------------- handles

class SimHandle final : public hid::Handle {
public:
    SimHandle(std::shared_ptr<SimBus::State> state, InterfaceId id)
        : state_(std::move(state)), id_(id) {}

    // If the interface is gone there is nothing to deregister from.
    ~SimHandle() override {
        std::lock_guard lock(state_->m);
        if (auto* i = state_->Find(id_)) i->handles.erase(this);
    }

    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        std::lock_guard lock(state_->m);
        auto* i = state_->Find(id_);
        if (!i || !i->plugged) return false;
        vendorId = i->layout.vendorId;
        productId = i->layout.productId;
        return true;
    }

    bool GetReportLengths(uint32_t& inputLength, uint32_t& outputLength) override {
        std::lock_guard lock(state_->m);
        auto* i = state_->Find(id_);
        if (!i || !i->plugged || i->lengthsFail) return false;
        inputLength = i->layout.inputReportLength;
        outputLength = i->layout.outputReportLength;
        return true;
    }

    // Loops on the condition variable, so spurious wake-ups only re-check. A pending cancel takes
    // precedence over queued input, and a report longer than `size` is cut to fit.
    ReadStatus Read(uint8_t* buffer, size_t size, size_t& count) override {
        std::unique_lock lock(state_->m);
        reading_ = true;
        everRead_ = true;
        for (;;) {
            if (cancel_) {
                cancel_ = false;
                return Finish(ReadStatus::Cancelled);
            }
            if (!queue_.empty()) {
                auto report = std::move(queue_.front());
                queue_.pop_front();
                count = std::min(size, report.size());
                if (count) std::memcpy(buffer, report.data(), count);
                blocked_ = false;
                return ReadStatus::Ok;  // still this handle's reader: it will be back
            }
            auto* i = state_->Find(id_);
            // Queued input is drained before a failure or an unplug is reported, so reports sent
            // before Unplug can still be read.
            if (readFails_ || !i || !i->plugged) return Finish(ReadStatus::Failed);
            blocked_ = true;
            state_->cv.wait(lock);
        }
    }

    // The flag persists until a Read consumes it, so a cancel that comes before Read makes the
    // next Read return Cancelled at once.
    void CancelRead() override {
        std::lock_guard lock(state_->m);
        cancel_ = true;
        blocked_ = false;
        state_->cv.notify_all();
    }

    WriteStatus Write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) override {
        SimPeer* peer = nullptr;
        bool timesOut = false;
        {
            std::lock_guard lock(state_->m);
            auto* i = state_->Find(id_);
            if (!i || !i->plugged) return WriteStatus::Failed;
            // A HID driver takes only whole output reports.
            if (size != i->layout.outputReportLength || size == 0) return WriteStatus::Failed;
            // With a zero count, the report is neither recorded nor passed to the peer.
            if (i->writesBeforeTimeout == 0) {
                timesOut = true;
            } else {
                if (i->writesBeforeTimeout > 0) --i->writesBeforeTimeout;
                i->written.emplace_back(report, report + size);
                peer = i->peer;
                // The thread is marked before the lock is released, so an Unplug that starts
                // meanwhile waits for this call to leave the peer.
                if (peer) i->inPeer.insert(std::this_thread::get_id());
            }
        }
        if (timesOut) {
            // Sleeps without the lock and on the bus's clock, so under a ManualClock the timeout
            // is simulated time.
            state_->clock->Sleep(timeout);
            return WriteStatus::TimedOut;
        }
        if (peer) {
            // The peer runs without the lock and may call SendInput or Unplug. An Unplug made from
            // this thread does not wait for itself.
            peer->OnOutputReport(id_, report, size);
            std::lock_guard lock(state_->m);
            // Erases one entry rather than every entry for this thread, so a nested write from the
            // same thread keeps its own mark.
            if (auto* i = state_->Find(id_)) i->inPeer.erase(i->inPeer.find(std::this_thread::get_id()));
            state_->cv.notify_all();
        }
        return WriteStatus::Ok;
    }

    // ---- with the state's lock held ----
    void Queue(const uint8_t* report, size_t size) {
        // Once 1024 reports are waiting, newer ones are dropped.
        if (queue_.size() < QueueLimit) queue_.emplace_back(report, report + size);
    }
    void FailReads() {
        readFails_ = true;
        Wake();
    }
    // A reader woken to return is busy until it is back in Read, so the clock's
    // idle probe does not see it as blocked in the meantime.
    void Wake() { blocked_ = false; }
    // A handle whose reader is busy elsewhere (between two reads) or has input
    // waiting is not idle.
    bool ReaderIdle() const { return !reading_ || (blocked_ && queue_.empty()); }
    bool EverRead() const { return everRead_; }
    bool HasInput() const { return !queue_.empty(); }

private:
    // Ends the reader's use of the handle, so ReaderIdle counts it idle until its next Read.
    ReadStatus Finish(ReadStatus status) {
        reading_ = false;
        blocked_ = false;
        return status;
    }

    std::shared_ptr<SimBus::State> state_;
    InterfaceId id_;
    std::deque<std::vector<uint8_t>> queue_;
    bool cancel_ = false;
    bool readFails_ = false;
    bool everRead_ = false;
    bool reading_ = false;  // a reader uses this handle: inside Read or between two reads
    bool blocked_ = false;  // that reader waits in Read for input
};

// ------------------------------------------------------------- the bus

SimBus::SimBus(qs::Clock& clock) : clock_(clock), state_(std::make_shared<State>()) {
    state_->clock = &clock_;
    // The probe is registered only with a ManualClock. Because it captures `this`, the destructor
    // removes it.
    if (auto* manual = dynamic_cast<qs::ManualClock*>(&clock_))
        probeId_ = manual->AddIdleProbe([this] { return Idle(); });
}

SimBus::~SimBus() {
    if (auto* manual = dynamic_cast<qs::ManualClock*>(&clock_)) manual->RemoveIdleProbe(probeId_);
}

hid::Enumeration SimBus::Enumerate() {
    std::lock_guard lock(state_->m);
    hid::Enumeration e;
    e.status = state_->enumStatus;
    e.errorText = state_->enumText;
    // With SetUnavailable no interfaces are listed; any other status still lists the plugged ones
    // together with the status and text.
    if (e.status == hid::Enumeration::Status::SetUnavailable) return e;
    for (auto& [id, i] : state_->interfaces)
        if (i.plugged) e.interfaces.push_back({i.path, i.layout.vendorId, i.layout.productId});
    return e;
}

std::unique_ptr<hid::Handle> SimBus::Open(const std::string& path) {
    std::lock_guard lock(state_->m);
    for (auto& [id, i] : state_->interfaces) {
        if (i.path != path) continue;
        // Paths are unique, so only one entry can match.
        if (!i.plugged || i.openFails || i.openDenied) return nullptr;
        if (i.opensRefused > 0) {
            --i.opensRefused;
            return nullptr;
        }
        auto handle = std::make_unique<SimHandle>(state_, id);
        i.handles.insert(handle.get());
        return handle;
    }
    return nullptr;
}

hid::OpenCheck SimBus::CheckOpen(const std::string& path) {
    std::lock_guard lock(state_->m);
    for (auto& [id, i] : state_->interfaces) {
        if (i.path != path) continue;
        // Checks denial first, then absence, then failing opens. Unlike Open, it does not use up
        // an opensRefused attempt.
        if (i.openDenied) return {false, true, std::strerror(EACCES)};
        if (!i.plugged) return {false, false, std::strerror(ENODEV)};
        if (i.openFails || i.opensRefused > 0) return {false, false, "cannot be opened"};
        return {};
    }
    return {false, false, std::strerror(ENODEV)};
}

std::unique_ptr<hid::NoticeSubscription> SimBus::Subscribe(hid::NoticeReceiver& receiver) {
    // The flag is atomic, so it can change without m; while it is false Subscribe returns null.
    if (!noticesAvailable_.load(std::memory_order_acquire)) return nullptr;
    return std::make_unique<SimSubscription>(state_, receiver);
}

void SimBus::SetNoticesAvailable(bool available) { noticesAvailable_.store(available, std::memory_order_release); }

InterfaceId SimBus::Plug(const InterfaceLayout& layout, SimPeer* peer) {
    std::lock_guard lock(state_->m);
    InterfaceId id = state_->nextId++;
    auto& i = state_->interfaces[id];
    i.layout = layout;
    i.peer = peer;
    i.path = "sim:" + std::to_string(state_->nextPath++);
    i.opensRefused = state_->refuseAfterArrival;
    state_->Notify(hid::DeviceChange::Arrival, i.path);
    return id;
}

// Marks the interface unplugged, wakes its readers so they fail once their queue is drained,
// queues Removal and waits until no other thread is inside the peer. After that the peer may be
// destroyed. The handles stay registered, and a second call does nothing.
void SimBus::Unplug(InterfaceId id) {
    std::unique_lock lock(state_->m);
    auto* i = state_->Find(id);
    if (!i || !i->plugged) return;
    i->plugged = false;
    // Clearing blocked_ keeps the idle probe from counting woken readers as idle before they
    // return from Read.
    for (auto* h : i->handles) h->Wake();
    state_->Notify(hid::DeviceChange::Removal, i->path);
    state_->cv.notify_all();
    auto self = std::this_thread::get_id();
    state_->cv.wait(lock, [&] {
        auto* j = state_->Find(id);
        if (!j) return true;
        for (auto t : j->inPeer)
            if (t != self) return false;
        return true;
    });
}

// Input for an unplugged or unknown interface is dropped.
void SimBus::SendInput(InterfaceId id, const uint8_t* report, size_t size) {
    std::lock_guard lock(state_->m);
    auto* i = state_->Find(id);
    if (!i || !i->plugged) return;
    for (auto* h : i->handles) h->Queue(report, size);
    state_->cv.notify_all();
}

std::string SimBus::PathOf(InterfaceId id) const {
    std::lock_guard lock(state_->m);
    auto it = state_->interfaces.find(id);
    return it == state_->interfaces.end() ? std::string() : it->second.path;
}

bool SimBus::IsPlugged(InterfaceId id) const {
    std::lock_guard lock(state_->m);
    auto it = state_->interfaces.find(id);
    return it != state_->interfaces.end() && it->second.plugged;
}

void SimBus::SetOpenFails(InterfaceId id, bool fails) {
    std::lock_guard lock(state_->m);
    if (auto* i = state_->Find(id)) i->openFails = fails;
}

void SimBus::SetOpenFailsAfterArrival(int attempts) {
    std::lock_guard lock(state_->m);
    // A negative count is treated as 0.
    state_->refuseAfterArrival = attempts < 0 ? 0 : attempts;
}

void SimBus::SetOpenDenied(InterfaceId id, bool denied) {
    std::lock_guard lock(state_->m);
    if (auto* i = state_->Find(id)) i->openDenied = denied;
}

void SimBus::SetReportLengthsFail(InterfaceId id, bool fails) {
    std::lock_guard lock(state_->m);
    if (auto* i = state_->Find(id)) i->lengthsFail = fails;
}

void SimBus::SetWriteTimesOut(InterfaceId id, int afterReports) {
    std::lock_guard lock(state_->m);
    // A negative count means writes never time out.
    if (auto* i = state_->Find(id)) i->writesBeforeTimeout = afterReports < 0 ? -1 : afterReports;
}

// This affects only the handles open now and lasts for their lifetime; later handles read
// normally.
void SimBus::SetReadFails(InterfaceId id) {
    std::lock_guard lock(state_->m);
    if (auto* i = state_->Find(id))
        for (auto* h : i->handles) h->FailReads();
    state_->cv.notify_all();
}

void SimBus::SetEnumerationFailure(hid::Enumeration::Status status, std::string text) {
    std::lock_guard lock(state_->m);
    state_->enumStatus = status;
    state_->enumText = std::move(text);
}

size_t SimBus::OpenHandles(InterfaceId id) const {
    std::lock_guard lock(state_->m);
    auto it = state_->interfaces.find(id);
    return it == state_->interfaces.end() ? 0 : it->second.handles.size();
}

std::vector<std::vector<uint8_t>> SimBus::WrittenReports(InterfaceId id) const {
    std::lock_guard lock(state_->m);
    auto it = state_->interfaces.find(id);
    return it == state_->interfaces.end() ? std::vector<std::vector<uint8_t>>() : it->second.written;
}

// True only when no thread is inside a peer and every handle's reader is blocked with an empty
// queue or is not reading at all. This lets a ManualClock advance time only once all simulated
// work has settled.
bool SimBus::Idle() const {
    std::lock_guard lock(state_->m);
    for (auto& [id, i] : state_->interfaces) {
        if (!i.inPeer.empty()) return false;
        // Input waiting on a handle that nobody reads (the write half of a channel)
        // does not count once the interface has a reader; before its reader's first
        // Read, input on any handle counts as in flight (a reader is starting).
        bool hasReader = false;
        // Any handle that has ever read marks the interface as having a reader.
        for (auto* h : i.handles) hasReader = hasReader || h->EverRead();
        for (auto* h : i.handles) {
            if (!h->ReaderIdle()) return false;
            if (!hasReader && h->HasInput()) return false;
        }
    }
    return true;
}

}  // namespace sim

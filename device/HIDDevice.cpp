#include "HIDDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "Motodevice.h"

namespace Motodevice {

namespace {

constexpr uint32_t ReportHeaderLength = 5;  // report ID and tag
constexpr uint32_t MessageHeaderLength = 4;  // command and length
constexpr uint32_t MessageFillerLength = 4;
constexpr uint32_t TagLimit = 32767;

uint32_t ReadLe32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t ReadLe16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

}  // namespace

THIDDevice::THIDDevice(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes)
    : bus_(bus), clock_(clock), boxes_(boxes) {}

THIDDevice::~THIDDevice() {
    Close();
    std::lock_guard lock(pendingMutex_);
    Pending.clear();
}

// ------------------------------------------------------------- open and close

uint16_t THIDDevice::Open(const std::string& path) {
    std::lock_guard life(lifeMutex_);
    CloseLocked();
    if (path.empty()) return ChannelNoPath;

    std::shared_ptr<hid::Handle> reader = bus_.Open(path);
    std::shared_ptr<hid::Handle> writer = bus_.Open(path);
    if (!reader || !writer) return ChannelNotOpened;

    uint16_t vendorId = 0, productId = 0;
    if (!reader->GetAttributes(vendorId, productId) || vendorId != ControllerVendorId)
        return ChannelWrongVendor;

    uint32_t inputLength = 0, outputLength = 0;
    if (!reader->GetReportLengths(inputLength, outputLength)) return ChannelNotOpened;
    // Reports too short for the tag and header, or absurdly long, cannot carry the
    // format; refusing them here keeps every later length computation positive.
    if (inputLength < MinInputReportLength || outputLength < MinOutputReportLength ||
        inputLength > MaxReportLength || outputLength > MaxReportLength)
        return ChannelNotOpened;

    {
        std::lock_guard lock(handleMutex_);
        ReadHandle = std::move(reader);
        WriteHandle = std::move(writer);
        InputReportLength = inputLength;
        OutputReportLength = outputLength;
        path_ = path;
    }
    ReadBuffer.assign(inputLength, 0);
    Current.reset();

    Running.store(true, std::memory_order_release);
    try {
        ReaderThread = std::thread(&THIDDevice::ReaderLoop, this);
    } catch (const std::system_error& e) {
        Running.store(false, std::memory_order_release);
        boxes_.Show(e.code().message(), "CreateThread Failure");
        clock_.Sleep(std::chrono::milliseconds(1000));
        CloseLocked();
        return ChannelFailed;
    }
    return ChannelOk;
}

uint16_t THIDDevice::Close() {
    std::lock_guard life(lifeMutex_);
    CloseLocked();
    return ChannelOk;
}

void THIDDevice::CloseLocked() {
    Running.store(false, std::memory_order_release);
    if (ReaderThread.joinable()) {
        std::shared_ptr<hid::Handle> reader;
        {
            std::lock_guard lock(handleMutex_);
            reader = ReadHandle;
        }
        // Cancelling the read ends the reader at once, whether it is blocked in the
        // read or about to start the next one; it is never killed.
        if (reader) reader->CancelRead();
        ReaderThread.join();
    }
    Current.reset();
    {
        std::lock_guard lock(handleMutex_);
        ReadHandle.reset();
        WriteHandle.reset();
        path_.clear();
    }
    ReadBuffer.clear();
    ReadBuffer.shrink_to_fit();
}

void THIDDevice::CloseIfOpenTo(const std::string& path) {
    std::lock_guard life(lifeMutex_);
    bool same = false;
    {
        std::lock_guard lock(handleMutex_);
        same = !path_.empty() && path_ == path;
    }
    if (same) CloseLocked();
}

bool THIDDevice::IsOpenTo(const std::string& path) const {
    std::lock_guard lock(handleMutex_);
    return !path_.empty() && path_ == path && ReadHandle && Running.load(std::memory_order_acquire);
}

// ------------------------------------------------------------- reader

void THIDDevice::ReaderLoop() {
    hid::Handle* handle;
    {
        std::lock_guard lock(handleMutex_);
        handle = ReadHandle.get();  // kept alive until Close has joined this thread
    }
    bool failed = false;
    while (Running.load(std::memory_order_acquire)) {
        size_t count = 0;
        auto status = handle->Read(ReadBuffer.data(), ReadBuffer.size(), count);
        failed = status == hid::Handle::ReadStatus::Failed;
        if (status != hid::Handle::ReadStatus::Ok) break;  // cancelled by Close, or the device is gone
        if (count > 1) OnReport(ReadBuffer.data() + 1, uint32_t(count - 1));
    }
    Running.store(false, std::memory_order_release);
    if (!failed) return;
    // The device is gone or broken: both handles go now, not at the next Open or
    // Close (Windows finishes removing a device only once every handle to it is
    // closed, so a replug would wait for them). A write under way keeps its own
    // reference until it returns.
    std::shared_ptr<hid::Handle> reader, writer;
    {
        std::lock_guard lock(handleMutex_);
        reader = std::move(ReadHandle);
        writer = std::move(WriteHandle);
    }
}

// A report shorter than the input length carries only what it carries; nothing
// past `count` is taken as message data. One without even a whole tag is dropped.
void THIDDevice::OnReport(const uint8_t* bytes, uint32_t count) {
    if (count < 4) return;
    uint32_t tag = ReadLe32(bytes);
    if (Current && Current->Tag == tag) {
        uint32_t room = Current->Length - MessageHeaderLength - Current->Fill;
        uint32_t take = std::min(count - 4, room);
        std::memcpy(Current->Payload + Current->Fill, bytes + 4, take);
        Current->Fill += take;
    } else {
        Current.reset();
        if (count < 8) return;
        uint16_t length = ReadLe16(bytes + 6);
        if (length < MinIncomingLength || length > MaxIncomingLength) return;
        auto message = std::make_unique<DeviceMessage>();
        message->Tag = tag;
        message->Command = ReadLe16(bytes + 4);
        message->Length = length;
        uint32_t take = std::min<uint32_t>(length - MessageHeaderLength, count - 8);
        std::memcpy(message->Payload, bytes + 8, take);
        message->Fill = take;
        Current = std::move(message);
        currentDelivered_ = false;
    }
    if (Current->Fill >= uint32_t(Current->Length - MessageHeaderLength)) Deliver(*Current);
}

// A finished message that comes again (a report repeating its tag) is offered
// only to the waits registered before it first completed. A wait registered later
// belongs to a request sent after this message was whole, so the repeat cannot be
// its reply; taking it would hand, say, one record's bytes to the read of the next.
void THIDDevice::Deliver(const DeviceMessage& message) {
    std::lock_guard lock(pendingMutex_);
    if (!currentDelivered_) {
        currentDelivered_ = true;
        currentCompletedAt_ = registrations_;
    }
    bool any = false;
    for (auto& entry : Pending) {
        if (entry->Command != message.Command) continue;
        if (entry->Registered > currentCompletedAt_) continue;
        entry->Message = message;
        entry->Received.store(true, std::memory_order_release);
        any = true;
    }
    if (any) pendingCv_.notify_all();
}

// ------------------------------------------------------------- writer

uint16_t THIDDevice::WriteMessage(const uint8_t* data, uint32_t length) {
    if (!Running.load(std::memory_order_acquire)) {
        std::lock_guard life(lifeMutex_);
        // Connect may have opened a fresh channel meanwhile; only a dead one is closed.
        if (!Running.load(std::memory_order_acquire)) CloseLocked();
        return ChannelFailed;
    }
    std::shared_ptr<hid::Handle> writer;
    uint32_t reportLength;
    {
        std::lock_guard lock(handleMutex_);
        writer = WriteHandle;
        reportLength = OutputReportLength;
    }
    if (!writer) return ChannelFailed;

    std::vector<uint8_t> report(reportLength);
    const uint32_t chunkLimit = reportLength - ReportHeaderLength;
    uint64_t remaining = uint64_t(length) + MessageFillerLength;
    uint64_t offset = 0;
    // Tags stay in 0..32767 whatever the C library's RAND_MAX, as the controller
    // has always seen them.
    const uint32_t tag = uint32_t(std::rand()) % (TagLimit + 1);
    while (remaining > 0) {
        uint32_t chunk = uint32_t(std::min<uint64_t>(remaining, chunkLimit));
        report[0] = 0;
        report[1] = uint8_t(tag);
        report[2] = uint8_t(tag >> 8);
        report[3] = uint8_t(tag >> 16);
        report[4] = uint8_t(tag >> 24);
        std::memcpy(report.data() + ReportHeaderLength, data + offset, chunk);
        std::fill(report.begin() + ReportHeaderLength + chunk, report.end(), 0);
        if (writer->Write(report.data(), report.size(), ReportWriteTimeout) != hid::Handle::WriteStatus::Ok)
            return ChannelFailed;
        remaining -= chunk;
        offset += chunk;
    }
    return ChannelOk;
}

// ------------------------------------------------------------- pending replies

void THIDDevice::AddPending(PendingReply* pending) {
    if (!pending) return;
    std::lock_guard lock(pendingMutex_);
    pending->Received.store(false, std::memory_order_relaxed);
    pending->Registered = ++registrations_;
    Pending.emplace_back(pending);
}

void THIDDevice::RemovePending(PendingReply* pending) {
    std::unique_ptr<PendingReply> removed;
    {
        std::lock_guard lock(pendingMutex_);
        auto it = std::find_if(Pending.begin(), Pending.end(),
                               [&](const auto& e) { return e.get() == pending; });
        // An entry that is not registered is not ours to free.
        if (it == Pending.end()) return;
        removed = std::move(*it);
        Pending.erase(it);
    }
}

std::unique_ptr<DeviceMessage> THIDDevice::WaitPending(PendingReply* pending, uint32_t polls) {
    std::unique_ptr<DeviceMessage> result;
    if (!pending) return result;
    {
        std::unique_lock lock(pendingMutex_);
        bool listed = std::any_of(Pending.begin(), Pending.end(),
                                  [&](const auto& e) { return e.get() == pending; });
        if (listed && polls > 0) {
            auto received = [pending] { return pending->Received.load(std::memory_order_acquire); };
            if (clock_.WaitFor(lock, pendingCv_, ReplyPollInterval * polls, received))
                result = std::make_unique<DeviceMessage>(pending->Message);
        }
    }
    RemovePending(pending);
    return result;
}

size_t THIDDevice::PendingCount() const {
    std::lock_guard lock(pendingMutex_);
    return Pending.size();
}

}  // namespace Motodevice

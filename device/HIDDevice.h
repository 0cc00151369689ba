// The open connection to one controller interface: two handles, a reader thread
// that reassembles incoming messages, the writer that cuts outgoing ones into
// reports, and the list of requests that wait for a reply.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "DeviceMessage.h"
#include "HidBus.h"
#include "MessageBoxSink.h"

namespace Motodevice {

// Result codes of Open and WriteMessage.
inline constexpr uint16_t ChannelOk = 0x0000;
inline constexpr uint16_t ChannelFailed = 0xFFFF;       // reader not started / write failed
inline constexpr uint16_t ChannelWrongVendor = 0xFFFE;  // not the controller's vendor
inline constexpr uint16_t ChannelNotOpened = 0xFFFD;    // a handle or its report lengths unusable
inline constexpr uint16_t ChannelNoPath = 0xFFFC;

// The smallest report lengths the report format fits in, report ID byte included:
// ID, tag and one stream byte out; ID, tag, command and length in.
inline constexpr uint32_t MinOutputReportLength = 6;
inline constexpr uint32_t MinInputReportLength = 9;
// Larger than any HID report a kernel hands out; guards the allocation.
inline constexpr uint32_t MaxReportLength = 16384 + 1;

inline constexpr std::chrono::milliseconds ReportWriteTimeout{100};
inline constexpr std::chrono::milliseconds ReplyPollInterval{2};

class THIDDevice {
public:
    THIDDevice(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes);
    ~THIDDevice();
    THIDDevice(const THIDDevice&) = delete;
    THIDDevice& operator=(const THIDDevice&) = delete;

    uint16_t Open(const std::string& path);
    uint16_t Close();
    // Sends `length` + 4 bytes from `data` (the encoded message and its filler).
    uint16_t WriteMessage(const uint8_t* data, uint32_t length);

    // True while the channel is open to this very interface instance and its reader runs.
    bool IsOpenTo(const std::string& path) const;
    // Closes the channel if it was opened to this interface instance (it has gone).
    void CloseIfOpenTo(const std::string& path);

    // One input report without its report ID byte (reader thread only).
    void OnReport(const uint8_t* bytes, uint32_t count);

    void AddPending(PendingReply* pending);  // takes ownership
    void RemovePending(PendingReply* pending);
    std::unique_ptr<DeviceMessage> WaitPending(PendingReply* pending, uint32_t polls);

    uint32_t InputReportLength = 0;
    uint32_t OutputReportLength = 0;
    std::atomic<bool> Running{false};

    size_t PendingCount() const;

private:
    void ReaderLoop();
    void CloseLocked();
    void Deliver(const DeviceMessage& message);

    hid::Bus& bus_;
    qs::Clock& clock_;
    qs::MessageBoxSink& boxes_;

    // Open and Close run on the main thread and, when the writer finds its reader
    // gone, on the writer's thread; this keeps them apart.
    std::mutex lifeMutex_;
    // Guards the handle pointers and lengths the writer copies out before it
    // writes, so a Close on another thread never frees a handle under a write.
    mutable std::mutex handleMutex_;
    std::shared_ptr<hid::Handle> ReadHandle;
    std::shared_ptr<hid::Handle> WriteHandle;
    std::string path_;
    std::thread ReaderThread;
    std::vector<uint8_t> ReadBuffer;             // reader thread only while it runs
    std::unique_ptr<DeviceMessage> Current;      // reader thread only while it runs
    // Registrations made up to the moment Current first completed; a repeat of it
    // goes only to those (reader thread only, like Current).
    bool currentDelivered_ = false;
    uint64_t currentCompletedAt_ = 0;

    mutable std::mutex pendingMutex_;
    std::condition_variable pendingCv_;
    std::list<std::unique_ptr<PendingReply>> Pending;
    uint64_t registrations_ = 0;  // guarded by pendingMutex_
};

}  // namespace Motodevice

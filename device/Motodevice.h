// The controller link: TRediDevice finds the quick-shifter controller, keeps the
// channel to it and issues every controller command.
//
//   Connect, presence flags ........ Motodevice.cpp      (discovery, TComms)
//   ExpectReply/SendRequest/WaitReply RediRequests.cpp   (messages, THIDDevice)
//   GetDeviceInfo ... RequestMainDevice  Commands.cpp    (command set)
//   ReadMemoryDirectory ... WriteConfigImage MemoryMap.cpp (configuration blocks)
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>

#include "Clock.h"
#include "DeviceMessage.h"
#include "HidBus.h"
#include "MessageBoxSink.h"

#ifndef QS_CONTROLLER_VENDOR_ID
#error "QS_CONTROLLER_VENDOR_ID is set by the build (CMake cache variable CONTROLLER_VENDOR_ID)"
#endif

namespace Motodevice {

inline constexpr uint16_t ControllerVendorId = QS_CONTROLLER_VENDOR_ID;
inline constexpr uint16_t MainDeviceProductId = 0x0502;
inline constexpr uint16_t BootDeviceProductId = 0x0503;

// Command codes of the controller.
inline constexpr CommandCode CmdGetDeviceInfo = 234;
inline constexpr CommandCode CmdReadMemory = 6;
inline constexpr CommandCode CmdReadRecordMemory = 3;
inline constexpr CommandCode CmdWriteRecordMemory = 4;
inline constexpr CommandCode CmdWritePage = 34;
inline constexpr CommandCode CmdPrepareWrite = 35;
inline constexpr CommandCode CmdRequestBootDevice = 39;
inline constexpr CommandCode CmdRequestMainDevice = 33;

// Sizes of the controller's memory blocks.
inline constexpr uint32_t DeviceInfoSize = 32;
inline constexpr uint32_t MemoryDirectorySize = 24;
inline constexpr uint32_t RecordSize = 36;
inline constexpr uint32_t FlagDirectorySize = 12;
inline constexpr uint32_t FlagTableSize = 23;
inline constexpr uint32_t ConfigHeaderSize = 16;
inline constexpr uint32_t ConfigSectionASize = 24;
inline constexpr uint32_t ConfigSectionBSize = 104;
inline constexpr uint32_t ConfigSectionCSize = 91;
inline constexpr uint32_t ConfigImageSize = 235;
inline constexpr uint32_t PageSize = 4096;

// Where the record area and the configuration memory lie (inclusive bounds): the
// ThirdRecord's address and the ConfigBase are accepted only inside them.
inline constexpr uint32_t RecordAreaLow = 0x6800;
inline constexpr uint32_t RecordAreaHigh = 0x73FF;
inline constexpr uint32_t ConfigMemoryLow = 0x8000;
inline constexpr uint32_t ConfigMemoryHigh = 0xFFFF;
// What is written there must lie inside them as a whole: the highest address a
// 36-byte record may start at (0x73DC), and a 4096-byte page (0xF000).
inline constexpr uint32_t LastRecordStart = RecordAreaHigh + 1 - RecordSize;
inline constexpr uint32_t LastPageBase = ConfigMemoryHigh + 1 - PageSize;
constexpr bool RecordInArea(uint32_t address) { return address >= RecordAreaLow && address <= LastRecordStart; }

// One decoded transaction, reported to an observer after it ends (for --trace).
struct TransactionRecord {
    CommandCode command = 0;
    uint32_t address = 0;  // 0 for commands without an address
    uint32_t count = 0;    // byte count of the request, 0 when none
    int result = 0;        // the command's result code
    int status = -1;       // the reply's status byte, -1 when no reply came
};

class TransactionObserver {
public:
    virtual ~TransactionObserver() = default;
    // Called on the thread that issued the command.
    virtual void OnTransaction(const TransactionRecord& record) = 0;
};

// How often a front end without device notices reconnects while someone waits for
// the controller to change personality.
inline constexpr std::chrono::milliseconds NoNoticeReconnectInterval{250};

class TComms;
class THIDDevice;

class TRediDevice {
public:
    // `window` receives the arrival and removal notices (may be null: no notices).
    // The bus, clock, message-box sink and window must outlive the device.
    TRediDevice(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes,
                hid::NoticeReceiver* window);
    ~TRediDevice();
    TRediDevice(const TRediDevice&) = delete;
    TRediDevice& operator=(const TRediDevice&) = delete;

    // Looks for exactly one MainDevice, else exactly one BootDevice, and opens the
    // channel to it. 0, -1 (none present exactly once) or Open's code widened.
    int Connect();

    // Written only by Connect (main thread); read by the worker.
    std::atomic<bool> MainPresent{false};
    std::atomic<bool> BootPresent{false};

    // Counts the Connects that have run; read it before looking at the flags, then
    // WaitForConnect until it moves on. This lets a waiter sleep until the flags may
    // have changed instead of polling them.
    uint64_t ConnectGeneration() const;
    // Waits on the device's clock until a Connect has run since `generation` or
    // `timeout` has passed; true when one has run.
    bool WaitForConnect(uint64_t generation, qs::Clock::Duration timeout);
    // True while someone waits in WaitForConnect for the controller to come back
    // (and for one reconnect interval after). A front end without device notices
    // reconnects by itself at NoNoticeReconnectInterval meanwhile, or the waiter
    // would never see the controller leave and return.
    bool PresenceWaitActive();

    // The notice registration made for `window`; null when none. The front end's
    // event loop calls its Dispatch when woken. The device sees each notice before
    // the window does: a removal that names the open channel's interface closes the
    // channel (Windows finishes removing a device only once every handle to it is
    // closed). And while someone waits in WaitForConnect it adds a reminder every
    // NoNoticeReconnectInterval (a notice with an empty path), so the window
    // reconnects at that pace even when notices exist: an interface may refuse to
    // open for a moment right after its arrival, and no other notice would follow.
    hid::NoticeSubscription* NotifyHandle() const;

    // ---- requests ----
    PendingReply* ExpectReply(CommandCode command);
    int SendRequest(const DeviceMessage& request);
    // Waits up to polls x 2 ms; always unregisters and frees `pending`.
    std::unique_ptr<DeviceMessage> WaitReply(PendingReply* pending, uint32_t polls);

    // ---- command set ----
    int GetDeviceInfo(uint8_t* info /* DeviceInfoSize bytes */);
    int ReadMemory(uint32_t address, uint8_t* destination, uint32_t length);
    int ReadRecordMemory(uint32_t address, uint8_t* destination, uint32_t length);
    int WriteRecordMemory(uint32_t address, const uint8_t* source, uint32_t length);
    int WritePage(uint32_t address, const uint8_t* data /* PageSize bytes */);
    int WritePages(uint32_t address, const uint8_t* source, uint32_t length);
    int PrepareWrite(uint32_t value);
    int RequestBootDevice();
    int RequestMainDevice();

    // ---- configuration blocks ----
    int ReadMemoryDirectory(uint8_t* directory /* 24 */);
    int ReadFirstRecord(uint8_t* record /* 36 */);
    int ReadSecondRecord(uint8_t* record /* 36 */);
    int ReadThirdRecord(uint8_t* record /* 36 */);
    // The same, also giving the address the record was read from.
    int ReadThirdRecord(uint8_t* record /* 36 */, uint32_t& address);
    int WriteThirdRecord(const uint8_t* record /* 36 */);
    int ReadFlagDirectory(uint8_t* directory /* 12 */);
    int ReadFlagTable(uint8_t* table /* 23 */);
    // `configBase` is set as soon as it is known, even when a later step fails.
    int ReadConfigImage(uint32_t& configBase, uint8_t* image /* 235 */);
    int WriteConfigImage(uint32_t configBase, uint8_t* image /* 235, header rewritten */);

    // Observer of finished transactions; null for none. Set it before commands run.
    void SetTransactionObserver(TransactionObserver* observer) { observer_ = observer; }

private:
    class Notices;
    void ArmReminder();
    void Remind();

    hid::Bus& bus_;
    qs::Clock& clock_;
    qs::MessageBoxSink& boxes_;
    std::unique_ptr<TComms> Comms;
    std::unique_ptr<THIDDevice> HidDevice;
    std::unique_ptr<Notices> notices_;  // between the bus's subscription and the window
    std::unique_ptr<hid::NoticeSubscription> notifyHandle_;  // the bus's, for notices_
    std::mutex reminderMutex_;
    uint64_t reminderId_ = 0;       // guarded by reminderMutex_: the clock call of the last reminder
    bool reminderArmed_ = false;    // guarded by reminderMutex_: that call has not run yet
    bool stopping_ = false;         // guarded by reminderMutex_
    std::atomic<TransactionObserver*> observer_{nullptr};
    mutable std::mutex connectMutex_;
    std::condition_variable connectCv_;
    uint64_t connectGeneration_ = 0;  // guarded by connectMutex_
    std::atomic<int64_t> presenceWaitUntil_{-1};  // clock ms
};

}  // namespace Motodevice

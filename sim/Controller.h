// The simulated quick-shifter controller: a model of the controller's firmware,
// plugged into a SimBus as one HID interface at a time.
//
// It speaks the report format of the real device in both directions, reassembles
// requests that span several reports, answers every command with a reply of the
// same command code (status byte first) and a tag of its own, keeps a 64 KiB
// memory, and leaves and re-enters the bus in its other personality when asked to.
// Faults can be scripted per command or per transaction; every transaction is
// logged, decoded, for tests to compare with the expected sequence.
//
// Threads: OnOutputReport runs on the host's writing thread, delayed work on the
// clock's CallAt thread, inspection on any thread; one mutex guards all state.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "DeviceMessage.h"
#include "Memory.h"
#include "SimBus.h"

namespace sim {

enum class Personality { MainDevice, BootDevice };
const char* PersonalityName(Personality p);
uint16_t ProductIdOf(Personality p);

// Reply status bytes of the firmware (0 is accepted; the host gives no meaning to
// the others, they only make the log readable).
namespace status {
inline constexpr uint8_t Ok = 0x00;
inline constexpr uint8_t BadLength = 0x01;         // request length does not fit the command
inline constexpr uint8_t OutOfRange = 0x02;        // address or count outside what the command may touch
inline constexpr uint8_t WrongPersonality = 0x03;  // command not served in this personality
inline constexpr uint8_t NotPrepared = 0x04;       // WritePage without PrepareWrite
inline constexpr uint8_t UnknownCommand = 0x05;
inline constexpr uint8_t BadArgument = 0x06;       // PrepareWrite's constant is not 1
inline constexpr uint8_t Refused = 0x7F;           // scripted refusal (Fault::Refuse)
}  // namespace status

// How the device comes back after RequestBootDevice / RequestMainDevice.
struct Reenumeration {
    qs::Clock::Duration delay{300};  // from leaving the bus to arriving again
    bool never = false;              // it does not come back
    bool twice = false;              // it arrives, leaves again after `bounce`, and arrives once more
    qs::Clock::Duration bounce{50};
    bool wrongPersonality = false;   // it comes back in the personality it left
    bool alongsideSecond = false;    // a second controller (silent) arrives with it, same IDs
};

struct ControllerOptions {
    Personality start = Personality::MainDevice;
    uint32_t inputReportLength = 65;   // report ID byte included
    uint32_t outputReportLength = 65;  // report ID byte included
    Reenumeration toBoot;              // after RequestBootDevice
    Reenumeration toMain;              // after RequestMainDevice
    // Time between sending the ack of a personality switch and leaving the bus.
    // The ack is queued before the device leaves; under a ManualClock the host has
    // read it before time moves on.
    qs::Clock::Duration detachDelay{5};
    // At most one report per millisecond in each direction, as a full-speed
    // interrupt endpoint polled every frame: a request counts as received when its
    // last report would have arrived, and replies go out one report per millisecond.
    bool pacing = false;
    bool plugIn = true;  // plug in at construction
    // False: the boot loader acknowledges PrepareWrite and WritePage as usual but
    // keeps the old page (a flash write that did not take).
    bool keepsPageWrites = true;
    // Set: the boot loader acknowledges a page as usual but stores the byte at this
    // offset of the page inverted (a flash cell that did not take).
    std::optional<uint32_t> pageByteWrongAt;
};

enum class FaultKind {
    NoReply,           // the request is taken (and acted on) but never answered
    Refuse,            // answered with a non-zero status; the command has no effect
    DelayReply,        // answered `delay` later (through the clock)
    DuplicateReply,    // the reply is sent twice (the copy with a new tag)
    StrayReply,        // a reply for `strayCommand` is sent before the real reply
    WrongLength,       // the reply's length field (and bytes sent) become `replyLength`
    Unplug,            // the device leaves the bus at this transaction, before replying
    UnplugAfterReply,  // the device leaves the bus right after replying
    // The reply goes out, and a copy of it (new tag) is held back until the next
    // request of the same command has arrived; the copy then goes out just before
    // that request's own reply, so it is the first reply the host sees for it.
    DuplicateAfterNext,
    // The reply is held back past the host's wait until the next request of the
    // same command has arrived, and then goes out just before that request's own
    // reply: it answers the wrong request.
    LateReply,
};
const char* FaultKindName(FaultKind kind);

// A scripted fault. It matches transactions of `command` (any command when not
// set), optionally only in one personality; `occurrence` n > 0 picks the nth
// match (1-based), 0 every match.
struct Fault {
    FaultKind kind = FaultKind::NoReply;
    std::optional<Motodevice::CommandCode> command;
    std::optional<Personality> personality;
    uint32_t occurrence = 0;

    qs::Clock::Duration delay{0};                // DelayReply
    uint8_t status = status::Refused;            // Refuse
    Motodevice::CommandCode strayCommand = 0;    // StrayReply
    uint16_t replyLength = 0;                    // WrongLength (length field, command and length included)
    // Unplug: leave after this many reports of the request (0: once it is complete).
    uint32_t afterReports = 0;
    // Unplug, UnplugAfterReply: come back (same personality, new instance) after this long.
    std::optional<qs::Clock::Duration> replugAfter;

    // A fault on the nth transaction of all (1-based; 0: every one), whatever its command.
    static Fault AtTransaction(FaultKind kind, uint32_t n) {
        Fault f;
        f.kind = kind;
        f.occurrence = n;
        return f;
    }
    static Fault OnCommand(FaultKind kind, Motodevice::CommandCode command, uint32_t occurrence = 0) {
        Fault f;
        f.kind = kind;
        f.command = command;
        f.occurrence = occurrence;
        return f;
    }
};

// One request and its reply, decoded.
struct Transaction {
    uint64_t index = 0;  // 1-based, in order of arrival of the complete request
    Personality personality = Personality::MainDevice;
    InterfaceId interface = 0;
    Motodevice::CommandCode command = 0;
    uint16_t length = 0;   // the request's length field
    uint32_t address = 0;  // ReadMemory, ReadRecordMemory, WriteRecordMemory, WritePage; PrepareWrite: its value
    uint32_t count = 0;    // byte count of the request; PrepareWrite: its constant
    int status = -1;       // status byte of the reply, -1 when none was sent
    std::vector<FaultKind> faults;  // scripted faults applied to it
    qs::Clock::Duration receivedAt{0};

    std::string Describe() const;  // e.g. "MainDevice ReadMemory 0x5400 24 -> 0"
};
const char* CommandName(Motodevice::CommandCode command);

// A personality change seen on the bus.
struct BusEvent {
    enum class Kind { Arrival, Removal } kind;
    Personality personality;
    InterfaceId interface;
    qs::Clock::Duration at;
};

class Controller final : public SimPeer {
public:
    Controller(SimBus& bus, DeviceMemory memory, ControllerOptions options = {});
    ~Controller() override;  // cancels its pending clock calls and unplugs
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The cable: plug in (in `personality`, a new instance) or pull out.
    void PlugIn(Personality personality);
    void PlugIn() { PlugIn(options_.start); }
    void Unplug();

    // ---- scripting ----
    void AddFault(const Fault& fault);
    void ClearFaults();
    void SetReenumeration(Personality target, const Reenumeration& how);
    void SetPacing(bool on);

    // ---- inspection (any thread) ----
    std::vector<Transaction> Log() const;
    void ClearLog();  // the transactions and the sent reports
    std::vector<BusEvent> Events() const;
    // Every input report sent, in order (report ID byte first, full length).
    std::vector<std::vector<uint8_t>> SentReports() const;
    DeviceMemory Memory() const;
    std::vector<uint8_t> ReadBytes(uint32_t address, size_t count) const;
    void WriteBytes(uint32_t address, const std::vector<uint8_t>& data);
    // Another controller of the same layout, as far as the host can tell.
    void SetDeviceInfo(const std::array<uint8_t, 32>& info);
    bool Present() const;
    Personality CurrentPersonality() const;  // the last one it was (or is) plugged in as
    InterfaceId CurrentInterface() const;    // 0 when not plugged in
    std::string CurrentPath() const;
    uint64_t PagesWritten() const;

    // Blocks (real time, bounded by `timeout` of real time) until `n` transactions are
    // logged; for tests that drive the host from another thread.
    bool WaitForTransactions(size_t n, std::chrono::milliseconds timeout) const;

    // ---- SimPeer ----
    void OnOutputReport(InterfaceId id, const uint8_t* report, size_t size) override;

    struct State;

private:
    friend class ControllerCore;
    SimBus& bus_;
    qs::Clock& clock_;
    ControllerOptions options_;
    std::unique_ptr<State> state_;
    mutable std::mutex mutex_;
    mutable std::condition_variable logChanged_;
};

}  // namespace sim

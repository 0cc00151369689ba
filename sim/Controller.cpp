/*
 * Simulates the controller on a SimBus. Output reports from the host are reassembled by tag into
 * requests, executed against a DeviceMemory as the firmware would, and answered with input reports
 * queued by due time. Controller::State holds everything under the controller's mutex, and
 * ControllerCore gathers the steps that run with that lock held. Schedule defers later steps to
 * the bus clock: due replies, personality switches, unplugs and replugs. Scripted faults are
 * matched per request and change how it is answered or whether the device stays on the bus.
 * Interface removals collect in toUnplug and reach the bus only after the lock is released.
 */
#include "Controller.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "Motodevice.h"

namespace sim {

namespace md = Motodevice;
using Duration = qs::Clock::Duration;

namespace {

// The largest request the firmware buffers: a WritePage (address, count, one page).
constexpr uint32_t MaxRequestLength = 4 + 6 + md::PageSize;
// The largest count that a read or a record write accepts.
constexpr uint32_t MaxTransfer = 256;
// OnOutputReport ends a message only after its length plus these bytes have arrived.
constexpr uint32_t FillerBytes = 4;  // follow every request's stream
// Byte 0 is the report ID and bytes 1 to 4 the tag, so each report carries its length minus 5
// stream bytes.
constexpr uint32_t ReportHeader = 5;  // report ID and tag
constexpr uint32_t PrepareWriteConstant = 1;
// A WrongLength fault's stream is clamped to this size, whatever length field it claims.
constexpr uint16_t MaxReplyStream = 6144;  // bounds a scripted wrong length

// Both helpers read little-endian values.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool HasAddressAndCount(md::CommandCode c) {
    return c == md::CmdReadMemory || c == md::CmdReadRecordMemory || c == md::CmdWriteRecordMemory ||
           c == md::CmdWritePage;
}

// The record area is half-open: RecordAreaEnd itself is outside it.
bool InRecordArea(uint32_t address) { return address >= RecordAreaStart && address < RecordAreaEnd; }

}  // namespace

const char* PersonalityName(Personality p) {
    return p == Personality::MainDevice ? "MainDevice" : "BootDevice";
}

uint16_t ProductIdOf(Personality p) {
    return p == Personality::MainDevice ? md::MainDeviceProductId : md::BootDeviceProductId;
}

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NoReply: return "no-reply";
    case FaultKind::Refuse: return "refuse";
    case FaultKind::DelayReply: return "delay";
    case FaultKind::DuplicateReply: return "duplicate";
    case FaultKind::StrayReply: return "stray";
    case FaultKind::WrongLength: return "wrong-length";
    case FaultKind::Unplug: return "unplug";
    case FaultKind::UnplugAfterReply: return "unplug-after-reply";
    case FaultKind::DuplicateAfterNext: return "duplicate-after-next";
    case FaultKind::LateReply: return "late";
    }
    return "?";
}

const char* CommandName(md::CommandCode command) {
    switch (command) {
    case md::CmdGetDeviceInfo: return "GetDeviceInfo";
    case md::CmdReadMemory: return "ReadMemory";
    case md::CmdReadRecordMemory: return "ReadRecordMemory";
    case md::CmdWriteRecordMemory: return "WriteRecordMemory";
    case md::CmdWritePage: return "WritePage";
    case md::CmdPrepareWrite: return "PrepareWrite";
    case md::CmdRequestBootDevice: return "RequestBootDevice";
    case md::CmdRequestMainDevice: return "RequestMainDevice";
    }
    return "Unknown";
}

// Builds a line such as "#3 MainDevice ReadMemory 0x5000 16 -> 0 [delay]". PrepareWrite prints its
// two words in decimal, and an unknown command adds its number in parentheses.
std::string Transaction::Describe() const {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, "#%llu %s %s", static_cast<unsigned long long>(index),
                          PersonalityName(personality), CommandName(command));
    std::string s(buf, size_t(std::max(n, 0)));
    if (HasAddressAndCount(command) || command == md::CmdPrepareWrite) {
        std::snprintf(buf, sizeof buf, command == md::CmdPrepareWrite ? " %u %u" : " 0x%04X %u",
                      address, count);
        s += buf;
    } else if (std::string_view(CommandName(command)) == "Unknown") {
        s += " (" + std::to_string(command) + ")";
    }
    // A status below zero prints as no reply. Process sets the status only when it queues this
    // request's reply.
    s += status < 0 ? " -> no reply" : " -> " + std::to_string(status);
    for (FaultKind f : faults) s += std::string(" [") + FaultKindName(f) + "]";
    return s;
}

// ---------------------------------------------------------------------------

struct Controller::State {
    DeviceMemory memory;
    Personality personality = Personality::MainDevice;
    InterfaceId iface = 0;
    std::vector<InterfaceId> others;  // silent second controllers
    bool leaving = false;             // a switch was acknowledged; requests are ignored
    bool prepared = false;            // PrepareWrite accepted since the boot loader started
    bool shuttingDown = false;
    uint64_t generation = 0;  // bumped by a pulled cable: cancels scheduled comings and goings
    uint64_t pagesWritten = 0;

    struct Scripted {
        Fault fault;
        // Counts the requests this fault's filters matched so far, to compare with its occurrence.
        uint32_t seen = 0;
    };
    std::vector<Scripted> faults;

    // The request under reassembly.
    struct Incoming {
        bool active = false;
        bool done = false;  // acted on; further reports with its tag carry the filler
        uint32_t tag = 0;
        uint32_t expected = 0;  // stream bytes: length field + filler
        uint32_t consumed = 0;
        uint32_t reports = 0;
        std::vector<uint8_t> stream;  // up to MaxRequestLength bytes
        Transaction tx;
        std::vector<Fault> faults;
    } in;

    uint64_t transactions = 0;
    std::vector<Transaction> log;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<BusEvent> events;

    // The xorshift state must start nonzero, because a zero state would stay zero.
    uint32_t tagState = 0x2545F491u;
    // NextTag draws again when it meets this value, so two consecutive messages never share a tag.
    uint32_t lastTag = 0;

    // With pacing, these are the earliest ticks for the next input and output report.
    Duration nextInputSlot{0};
    Duration nextOutputSlot{0};
    struct Outgoing {
        InterfaceId iface;
        std::vector<uint8_t> report;
    };
    // Keyed by due time. Equal keys keep insertion order, so the reports of one message go out in
    // order.
    std::multimap<Duration, Outgoing> outgoing;
    // Replies held back (DuplicateAfterNext, LateReply) until the next request of
    // their command arrives on the same interface.
    struct Held {
        InterfaceId iface;
        md::CommandCode command;
        uint16_t lengthField;
        std::vector<uint8_t> payload;
        uint32_t streamLength;
    };
    std::vector<Held> held;

    uint64_t nextToken = 1;
    // Each entry is written while the caller still holds the lock, which the callback must take
    // before it can erase the entry.
    std::map<uint64_t, uint64_t> calls;  // token -> clock id, while pending

    // Bus removals wait for the host's writer to leave this peer, and that writer may
    // wait for the controller's lock; so they run after the lock is released.
    std::vector<InterfaceId> toUnplug;

    // One xorshift32 step (shifts 13, 17, 5) per draw, repeated only when it repeats the previous
    // tag.
    uint32_t NextTag() {
        uint32_t t;
        do {
            tagState ^= tagState << 13;
            tagState ^= tagState >> 17;
            tagState ^= tagState << 5;
            t = tagState;
        } while (t == lastTag);
        lastTag = t;
        return t;
    }
};

namespace {

struct Outcome {
    uint8_t status = status::Ok;
    std::vector<uint8_t> data;
    // Only RequestBootDevice and RequestMainDevice set this. The switch itself is scheduled by
    // Process after the reply.
    std::optional<Personality> switchTo;
};

// The firmware proper: one request, already reassembled, against the memory.
// Everything the host sends is checked before it is used.
Outcome Execute(Controller::State& s, const ControllerOptions& options, md::CommandCode command, const uint8_t* p,
                uint32_t size) {
    // Each check returns a status early, and no memory is touched unless every check passes.
    Outcome out;
    // Returns a copy of out with only the status changed, so a failure reply carries no data.
    auto fail = [&](uint8_t st) {
        out.status = st;
        return out;
    };
    const bool main = s.personality == Personality::MainDevice;
    switch (command) {
    case md::CmdGetDeviceInfo:
        if (size != 0) return fail(status::BadLength);
        out.data.assign(s.memory.deviceInfo.begin(), s.memory.deviceInfo.end());
        return out;

    case md::CmdReadMemory:
    case md::CmdReadRecordMemory: {
        // The payload is a 4-byte address followed by a 2-byte count.
        if (size != 6) return fail(status::BadLength);
        const uint32_t address = Le32(p);
        const uint16_t count = Le16(p + 4);
        // A count of 300, for example, exceeds MaxTransfer and is refused as OutOfRange.
        if (count == 0 || count > MaxTransfer || !DeviceMemory::Fits(address, count))
            return fail(status::OutOfRange);
        if (command == md::CmdReadRecordMemory && !InRecordArea(address)) return fail(status::OutOfRange);
        out.data = s.memory.Get(address, count);
        return out;
    }

    case md::CmdWriteRecordMemory: {
        if (!main) return fail(status::WrongPersonality);
        if (size < 6) return fail(status::BadLength);
        const uint32_t address = Le32(p);
        const uint16_t count = Le16(p + 4);
        // The size must be exactly header plus data: count 16 needs size 22.
        if (size != 6u + count) return fail(status::BadLength);
        if (count == 0 || count > MaxTransfer || !InRecordArea(address) ||
            !DeviceMemory::Fits(address, count))
            return fail(status::OutOfRange);
        std::copy(p + 6, p + 6 + count, s.memory.bytes.begin() + address);
        return out;
    }

    case md::CmdPrepareWrite:
        if (main) return fail(status::WrongPersonality);
        if (size != 8) return fail(status::BadLength);
        // Execute checks only the second word. Process logs the first word as the address.
        if (Le32(p + 4) != PrepareWriteConstant) return fail(status::BadArgument);
        s.prepared = true;
        return out;

    case md::CmdWritePage: {
        if (main) return fail(status::WrongPersonality);
        if (size != 6 + md::PageSize) return fail(status::BadLength);
        const uint32_t address = Le32(p);
        if (Le16(p + 4) != md::PageSize) return fail(status::BadLength);
        // prepared is cleared on every arrival and every departure, so each boot loader instance
        // needs its own PrepareWrite.
        if (!s.prepared) return fail(status::NotPrepared);
        // The whole page must lie inside the config region: the highest address allowed is
        // ConfigRegionEnd minus PageSize.
        if (address < ConfigRegionStart || address > ConfigRegionEnd - md::PageSize)
            return fail(status::OutOfRange);
        // A flash page write: the page holds exactly the data afterwards.
        if (options.keepsPageWrites) {
            std::copy(p + 6, p + 6 + md::PageSize, s.memory.bytes.begin() + address);
            // Inverts one byte of the written page, so a read-back differs at that offset.
            if (options.pageByteWrongAt && *options.pageByteWrongAt < md::PageSize)
                s.memory.bytes[address + *options.pageByteWrongAt] ^= 0xFF;
            ++s.pagesWritten;
        }
        return out;
    }

    // The request is acknowledged with Ok. Leaving the bus comes later, from Process through
    // ScheduleSwitch.
    case md::CmdRequestBootDevice:
        if (!main) return fail(status::WrongPersonality);
        if (size != 0) return fail(status::BadLength);
        out.switchTo = Personality::BootDevice;
        return out;

    case md::CmdRequestMainDevice:
        if (main) return fail(status::WrongPersonality);
        if (size != 0) return fail(status::BadLength);
        out.switchTo = Personality::MainDevice;
        return out;
    }
    // Any code not handled above falls through to UnknownCommand.
    return fail(status::UnknownCommand);
}

}  // namespace

// The parts of Controller that run with the lock held.
class ControllerCore {
public:
    using S = Controller::State;

    static Duration Now(Controller& c) { return c.clock_.Now(); }

    // Schedules `fn` (run with the lock held) unless the cable is pulled or the
    // controller goes away first.
    static void Schedule(Controller& c, Duration at, std::function<void(Controller&)> fn) {
        S& s = *c.state_;
        const uint64_t token = s.nextToken++;
        const uint64_t generation = s.generation;
        const uint64_t id = c.clock_.CallAt(at, [&c, token, generation, fn = std::move(fn)] {
            std::vector<InterfaceId> unplug;
            {
                std::lock_guard lock(c.mutex_);
                S& st = *c.state_;
                if (st.shuttingDown) return;  // the destructor waits for this call to end
                if (st.generation == generation) fn(c);
                unplug.swap(st.toUnplug);
            }
            // Bus removals run only after the lock is released, as the note in State requires.
            for (InterfaceId gone : unplug) c.bus_.Unplug(gone);
            // Only now: the destructor cancels (and so waits for) what is still listed.
            std::lock_guard lock(c.mutex_);
            c.state_->calls.erase(token);
        });
        // The entry lets the destructor cancel this call if it has not yet run.
        s.calls[token] = id;
    }

    // Resets all per-instance request state and plugs a new interface with this controller as its
    // peer. A second interface, if asked for, has no peer and never answers.
    static void PlugInLocked(Controller& c, Personality p, bool withSecond) {
        S& s = *c.state_;
        InterfaceLayout layout;
        layout.vendorId = md::ControllerVendorId;
        layout.productId = ProductIdOf(p);
        layout.inputReportLength = c.options_.inputReportLength;
        layout.outputReportLength = c.options_.outputReportLength;
        s.personality = p;
        s.prepared = false;
        s.leaving = false;
        // Any request half-assembled on an earlier instance is dropped.
        s.in = {};
        s.iface = c.bus_.Plug(layout, &c);
        s.events.push_back({BusEvent::Kind::Arrival, p, s.iface, Now(c)});
        if (withSecond) s.others.push_back(c.bus_.Plug(layout, nullptr));
    }

    // Records a removal only when an interface is present. The input reports still queued for it
    // are dropped, and all unplugs are deferred to toUnplug.
    static void LeaveLocked(Controller& c) {
        S& s = *c.state_;
        if (s.iface != 0) {
            s.events.push_back({BusEvent::Kind::Removal, s.personality, s.iface, Now(c)});
            s.toUnplug.push_back(s.iface);
            for (auto it = s.outgoing.begin(); it != s.outgoing.end();)
                it = it->second.iface == s.iface ? s.outgoing.erase(it) : std::next(it);
        }
        for (InterfaceId other : s.others) s.toUnplug.push_back(other);
        s.others.clear();
        s.iface = 0;
        s.leaving = false;
        s.prepared = false;
        s.in = {};
        s.held.clear();  // the replies of an instance that left never come
    }

    // Arrival after a switch, with the re-enumeration knobs.
    static void Arrive(Controller& c, Personality p, Reenumeration how) {
        PlugInLocked(c, p, how.alongsideSecond);
        if (how.twice) {
            Schedule(c, Now(c) + how.bounce, [p, how](Controller& c2) {
                LeaveLocked(c2);
                Reenumeration once = how;
                once.twice = false;
                Schedule(c2, Now(c2) + once.bounce, [p, once](Controller& c3) { Arrive(c3, p, once); });
            });
        }
    }

    // leaving is set at once, so requests after the acknowledged one are ignored. At `at` the
    // device leaves, and it returns after how.delay unless how.never is set. With wrongPersonality
    // it returns as the personality it left as.
    static void ScheduleSwitch(Controller& c, Duration at, Personality target) {
        S& s = *c.state_;
        const Reenumeration how =
            target == Personality::BootDevice ? c.options_.toBoot : c.options_.toMain;
        const Personality from = s.personality;
        s.leaving = true;
        Schedule(c, at, [target, from, how](Controller& c2) {
            LeaveLocked(c2);
            if (how.never) return;
            const Personality arrive = how.wrongPersonality ? from : target;
            Schedule(c2, Now(c2) + how.delay, [arrive, how](Controller& c3) { Arrive(c3, arrive, how); });
        });
    }

    // Works like a switch, except that the device replugs with the same personality and no second
    // interface, and only when replugAfter is given.
    static void ScheduleUnplug(Controller& c, Duration at, std::optional<Duration> replugAfter) {
        S& s = *c.state_;
        const Personality p = s.personality;
        s.leaving = true;
        Schedule(c, at, [p, replugAfter](Controller& c2) {
            LeaveLocked(c2);
            if (!replugAfter) return;
            Schedule(c2, Now(c2) + *replugAfter, [p](Controller& c3) { PlugInLocked(c3, p, false); });
        });
    }

    // Sends every report that is due.
    static void Pump(Controller& c) {
        S& s = *c.state_;
        const Duration now = Now(c);
        while (!s.outgoing.empty() && s.outgoing.begin()->first <= now) {
            auto first = s.outgoing.begin();
            c.bus_.SendInput(first->second.iface, first->second.report.data(), first->second.report.size());
            s.sent.push_back(std::move(first->second.report));
            s.outgoing.erase(first);
        }
    }

    // Cuts one message into input reports due from `due` on. Returns when its
    // first and its last report go out.
    static std::pair<Duration, Duration> QueueMessage(Controller& c, md::CommandCode command, uint16_t lengthField,
                                 const std::vector<uint8_t>& payload, uint32_t streamLength, Duration due) {
        S& s = *c.state_;
        std::vector<uint8_t> stream(std::max<uint32_t>(streamLength, 4), 0);
        stream[0] = uint8_t(command);
        stream[1] = uint8_t(command >> 8);
        stream[2] = uint8_t(lengthField);
        stream[3] = uint8_t(lengthField >> 8);
        std::copy_n(payload.begin(), std::min<size_t>(payload.size(), stream.size() - 4), stream.begin() + 4);
        // A stream shorter than 4 bytes still keeps its 4 header bytes.
        stream.resize(streamLength < 4 ? 4 : streamLength);

        const uint32_t length = c.options_.inputReportLength;
        const uint32_t chunk = length - ReportHeader;
        const uint32_t tag = s.NextTag();
        Duration at = due;
        // With pacing, reports go one tick apart and no earlier than the previous message's last
        // report, so messages never interleave. Without pacing, every report is due at `due`.
        if (c.options_.pacing) at = std::max(at, s.nextInputSlot);
        const Duration start = at;
        Duration last = at;
        for (size_t offset = 0; offset < stream.size(); offset += chunk) {
            std::vector<uint8_t> report(length, 0);
            // report[0] stays 0, the report ID.
            report[1] = uint8_t(tag);
            report[2] = uint8_t(tag >> 8);
            report[3] = uint8_t(tag >> 16);
            report[4] = uint8_t(tag >> 24);
            const size_t n = std::min<size_t>(chunk, stream.size() - offset);
            std::copy_n(stream.begin() + offset, n, report.begin() + ReportHeader);
            s.outgoing.emplace(at, S::Outgoing{s.iface, std::move(report)});
            last = at;
            if (c.options_.pacing) {
                at += Duration(1);
                s.nextInputSlot = at;
            }
        }
        return {start, last};
    }

    // Sends what is due now and makes sure a send runs at each later due time
    // (every millisecond from `from` to `to` when paced; all at one time otherwise).
    static void ScheduleSends(Controller& c, Duration from, Duration to) {
        const Duration now = Now(c);
        if (from <= now) Pump(c);
        for (Duration t = std::max(from, now + Duration(1)); t <= to; t += Duration(1))
            Schedule(c, t, [](Controller& c2) { Pump(c2); });
    }

    // The notification wakes WaitForTransactions.
    static void Log(Controller& c, Transaction tx) {
        c.state_->log.push_back(std::move(tx));
        c.logChanged_.notify_all();
    }

    // Runs when a message's first report arrives, so an abandoned request counts too. Occurrence 0
    // fires on every match. Occurrence 2 fires on the second matching request only, not the first
    // or the third.
    static std::vector<Fault> MatchFaults(S& s, md::CommandCode command) {
        std::vector<Fault> hits;
        for (auto& f : s.faults) {
            if (f.fault.command && *f.fault.command != command) continue;
            if (f.fault.personality && *f.fault.personality != s.personality) continue;
            ++f.seen;
            if (f.fault.occurrence == 0 || f.seen == f.fault.occurrence) hits.push_back(f.fault);
        }
        return hits;
    }

    // Returns the first scripted fault of that kind, or null.
    static const Fault* Find(const std::vector<Fault>& faults, FaultKind kind) {
        for (const Fault& f : faults)
            if (f.kind == kind) return &f;
        return nullptr;
    }

    // The complete request in `s.in`: act on it and answer.
    static void Process(Controller& c, Duration receivedAt) {
        S& s = *c.state_;
        S::Incoming& in = s.in;
        Transaction& tx = in.tx;
        const uint16_t length = tx.length;
        const uint8_t* payload = in.stream.data() + 4;
        // A request of length 10 has a 6-byte payload. A length outside 4 to MaxRequestLength
        // gives 0 here and is answered BadLength below.
        const uint32_t payloadSize =
            length >= 4 && length <= MaxRequestLength ? uint32_t(length - 4) : 0;
        if (HasAddressAndCount(tx.command) && payloadSize >= 6) {
            tx.address = Le32(payload);
            tx.count = Le16(payload + 4);
        } else if (tx.command == md::CmdPrepareWrite && payloadSize >= 8) {
            tx.address = Le32(payload);
            tx.count = Le32(payload + 4);
        }
        for (const Fault& f : in.faults) tx.faults.push_back(f.kind);
        tx.receivedAt = receivedAt;

        // Unplug before the reply: nothing is executed or answered, and the transaction is logged
        // without a status.
        if (const Fault* cut = Find(in.faults, FaultKind::Unplug)) {
            Log(c, tx);
            Disappear(c, cut->replugAfter);
            return;
        }

        Outcome out;
        // Refuse answers with the scripted status and never executes, so memory stays unchanged.
        if (const Fault* refuse = Find(in.faults, FaultKind::Refuse)) {
            out.status = refuse->status;
        } else if (length < 4 || length > MaxRequestLength) {
            out.status = status::BadLength;
        } else {
            out = Execute(s, c.options_, tx.command, payload, payloadSize);
        }

        std::vector<uint8_t> reply{out.status};
        // A failure reply is the status byte alone.
        if (out.status == status::Ok) reply.insert(reply.end(), out.data.begin(), out.data.end());
        // ReadMemory of 16 bytes gives a 17-byte reply and a length field of 21.
        uint16_t replyLength = uint16_t(4 + reply.size());
        uint32_t streamLength = replyLength;
        if (const Fault* wrong = Find(in.faults, FaultKind::WrongLength)) {
            replyLength = wrong->replyLength;
            // The stream is at least the 4 header bytes and at most MaxReplyStream, whatever
            // length field is scripted.
            streamLength = std::min<uint32_t>(std::max<uint32_t>(replyLength, 4), MaxReplyStream);
        }

        // receivedAt may lie ahead of the clock under pacing, and the reply is never due before
        // it.
        const Duration due = std::max(Now(c), receivedAt) +
                             (Find(in.faults, FaultKind::DelayReply) ? Find(in.faults, FaultKind::DelayReply)->delay
                                                                    : Duration(0));
        // first stays at max when nothing was queued, and then no send is scheduled.
        Duration first = Duration::max();
        Duration last = due;
        auto queue = [&](md::CommandCode command, uint16_t lengthField, const std::vector<uint8_t>& bytes,
                         uint32_t stream) {
            auto [start, end] = QueueMessage(c, command, lengthField, bytes, stream, due);
            first = std::min(first, start);
            last = std::max(last, end);
        };
        // Replies held back for this command go out first: the host takes them for
        // this request's.
        for (auto it = s.held.begin(); it != s.held.end();) {
            if (it->iface == s.iface && it->command == tx.command) {
                queue(it->command, it->lengthField, it->payload, it->streamLength);
                it = s.held.erase(it);
            } else {
                ++it;
            }
        }
        // With NoReply nothing is queued for this request and its status stays unset, though held
        // replies for earlier requests still go out.
        if (!Find(in.faults, FaultKind::NoReply)) {
            if (const Fault* stray = Find(in.faults, FaultKind::StrayReply))
                queue(stray->strayCommand, 5, {status::Ok}, 5);
            const S::Held hold{s.iface, tx.command, replyLength, reply, streamLength};
            // LateReply keeps the reply until the next request for the same command on this
            // interface. DuplicateAfterNext sends it now and again then.
            if (Find(in.faults, FaultKind::LateReply)) {
                s.held.push_back(hold);
            } else {
                queue(tx.command, replyLength, reply, streamLength);
            }
            if (Find(in.faults, FaultKind::DuplicateReply)) queue(tx.command, replyLength, reply, streamLength);
            if (Find(in.faults, FaultKind::DuplicateAfterNext)) s.held.push_back(hold);
            tx.status = out.status;
        }
        Log(c, tx);
        if (first != Duration::max()) ScheduleSends(c, first, last);

        // The device leaves detachDelay after its last queued report is due, so the acknowledgment
        // goes out first.
        if (out.switchTo) ScheduleSwitch(c, last + c.options_.detachDelay, *out.switchTo);
        if (const Fault* f = Find(in.faults, FaultKind::UnplugAfterReply))
            ScheduleUnplug(c, last + c.options_.detachDelay, f->replugAfter);
    }

    // Leaves the bus at once (a pulled cable), coming back later when asked to.
    static void Disappear(Controller& c, std::optional<Duration> replugAfter) {
        const Personality p = c.state_->personality;
        LeaveLocked(c);
        if (replugAfter)
            Schedule(c, Now(c) + *replugAfter, [p](Controller& c2) { PlugInLocked(c2, p, false); });
    }
};

// ---------------------------------------------------------------------------

Controller::Controller(SimBus& bus, DeviceMemory memory, ControllerOptions options)
    : bus_(bus), clock_(bus.clock()), options_(options), state_(std::make_unique<State>()) {
    // The first report of a message must hold the tag, command and length.
    if (options_.inputReportLength < 9 || options_.outputReportLength < 9)
        throw std::invalid_argument("simulated controller: report lengths below 9 bytes");
    // The device starts with the start personality even when it is not plugged in.
    state_->memory = std::move(memory);
    state_->personality = options_.start;
    if (options_.plugIn) PlugIn(options_.start);
}

// shuttingDown makes any callback that still runs return at once. Cancel is called only after the
// lock is released, because a running callback needs the lock to finish.
Controller::~Controller() {
    std::vector<uint64_t> calls;
    std::vector<InterfaceId> unplug;
    {
        std::lock_guard lock(mutex_);
        state_->shuttingDown = true;
        for (auto& [token, id] : state_->calls) calls.push_back(id);
        state_->calls.clear();
        ControllerCore::LeaveLocked(*this);
        unplug.swap(state_->toUnplug);
    }
    for (uint64_t id : calls) clock_.Cancel(id);
    for (InterfaceId id : unplug) bus_.Unplug(id);
}

// Does nothing while present. Bumping the generation voids any switch, bounce or replug scheduled
// before.
void Controller::PlugIn(Personality personality) {
    std::lock_guard lock(mutex_);
    if (state_->iface != 0) return;
    ++state_->generation;
    ControllerCore::PlugInLocked(*this, personality, false);
}

// The generation bump keeps a pending replug or arrival from bringing the device back.
void Controller::Unplug() {
    std::vector<InterfaceId> unplug;
    {
        std::lock_guard lock(mutex_);
        ++state_->generation;
        ControllerCore::LeaveLocked(*this);
        unplug.swap(state_->toUnplug);
    }
    for (InterfaceId id : unplug) bus_.Unplug(id);
}

void Controller::AddFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    state_->faults.push_back({fault, 0});
}

void Controller::ClearFaults() {
    std::lock_guard lock(mutex_);
    state_->faults.clear();
}

// ScheduleSwitch reads these options when it schedules, so a change affects only switches
// acknowledged afterwards.
void Controller::SetReenumeration(Personality target, const Reenumeration& how) {
    std::lock_guard lock(mutex_);
    (target == Personality::BootDevice ? options_.toBoot : options_.toMain) = how;
}

void Controller::SetPacing(bool on) {
    std::lock_guard lock(mutex_);
    options_.pacing = on;
}

std::vector<Transaction> Controller::Log() const {
    std::lock_guard lock(mutex_);
    return state_->log;
}

// The transaction counter is not reset, so indexes continue after a clear.
void Controller::ClearLog() {
    std::lock_guard lock(mutex_);
    state_->log.clear();
    state_->sent.clear();
}

std::vector<std::vector<uint8_t>> Controller::SentReports() const {
    std::lock_guard lock(mutex_);
    return state_->sent;
}

std::vector<BusEvent> Controller::Events() const {
    std::lock_guard lock(mutex_);
    return state_->events;
}

DeviceMemory Controller::Memory() const {
    std::lock_guard lock(mutex_);
    return state_->memory;
}

std::vector<uint8_t> Controller::ReadBytes(uint32_t address, size_t count) const {
    std::lock_guard lock(mutex_);
    return state_->memory.Get(address, count);
}

void Controller::WriteBytes(uint32_t address, const std::vector<uint8_t>& data) {
    std::lock_guard lock(mutex_);
    state_->memory.Set(address, data);
}

void Controller::SetDeviceInfo(const std::array<uint8_t, 32>& info) {
    std::lock_guard lock(mutex_);
    state_->memory.deviceInfo = info;
}

bool Controller::Present() const {
    std::lock_guard lock(mutex_);
    return state_->iface != 0;
}

Personality Controller::CurrentPersonality() const {
    std::lock_guard lock(mutex_);
    return state_->personality;
}

InterfaceId Controller::CurrentInterface() const {
    std::lock_guard lock(mutex_);
    return state_->iface;
}

// The lock is released before PathOf, so the interface may have changed by the time its path is
// read.
std::string Controller::CurrentPath() const {
    InterfaceId id = CurrentInterface();
    return id ? bus_.PathOf(id) : std::string();
}

uint64_t Controller::PagesWritten() const {
    std::lock_guard lock(mutex_);
    return state_->pagesWritten;
}

// Returns false when the timeout passes before n transactions are logged.
bool Controller::WaitForTransactions(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return logChanged_.wait_for(lock, timeout, [&] { return state_->log.size() >= n; });
}

// Each report is routed by tag into the request being assembled. A new tag starts a new request.
// The request is acted on once its length field's bytes have arrived, and it ends after the
// filler.
void Controller::OnOutputReport(InterfaceId id, const uint8_t* report, size_t size) {
    std::vector<InterfaceId> unplug;
    {
        std::lock_guard lock(mutex_);
        State& s = *state_;
        // Reports for an instance that has left, and reports too short for the
        // format or with a report ID this device does not have, are dropped.
        if (s.shuttingDown || id != s.iface || s.iface == 0) return;
        if (size < 9 || report[0] != 0) return;
        // Anything beyond the configured report length is ignored.
        size = std::min<size_t>(size, options_.outputReportLength);

        Duration arrival = clock_.Now();
        // With pacing, each report counts as arriving at least one tick after the previous one.
        if (options_.pacing) {
            arrival = std::max(arrival, s.nextOutputSlot);
            s.nextOutputSlot = arrival + Duration(1);
        }

        // The tag sits in bytes 1 to 4, right after the report ID.
        const uint32_t tag = Le32(report + 1);
        const uint8_t* data = report + ReportHeader;
        const uint32_t n = uint32_t(size - ReportHeader);
        State::Incoming& in = s.in;

        if (!in.active || in.tag != tag) {
            if (in.active && !in.done) {
                // Abandoned half-way by the host; nothing was acted on.
                ControllerCore::Log(*this, in.tx);
            }
            in = {};
            in.active = true;
            in.tag = tag;
            // The index counts every message started, abandoned ones included.
            in.tx.index = ++s.transactions;
            in.tx.personality = s.personality;
            in.tx.interface = id;
            in.tx.command = Le16(data);
            in.tx.length = Le16(data + 2);
            in.tx.receivedAt = arrival;
            // Example: a ReadMemory request has length 10, so 14 bytes are expected. A 64-byte
            // report carries 59, so 14 are taken and the request is both complete and ended by one
            // report.
            in.expected = uint32_t(in.tx.length) + FillerBytes;
            in.faults = ControllerCore::MatchFaults(s, in.tx.command);
        }

        const uint32_t take = std::min(n, in.expected - in.consumed);
        // Stored bytes are capped at MaxRequestLength, while consumed still counts every taken
        // byte.
        const uint32_t keep =
            std::min<uint32_t>(take, uint32_t(MaxRequestLength) - std::min<uint32_t>(uint32_t(in.stream.size()), MaxRequestLength));
        in.stream.insert(in.stream.end(), data, data + keep);
        in.consumed += take;
        ++in.reports;

        if (!in.done) {
            // A request arriving while leaving is logged without an answer once complete.
            const bool ignored = s.leaving;
            const Fault* cut = ControllerCore::Find(in.faults, FaultKind::Unplug);
            // A length outside 4 to MaxRequestLength counts as complete at the first report, so
            // Process answers BadLength at once.
            const bool complete = in.tx.length < 4 || in.tx.length > MaxRequestLength ||
                                  in.consumed >= in.tx.length;
            if (ignored) {
                // Acknowledged a switch and resetting: it takes nothing more.
                if (complete) {
                    in.done = true;
                    ControllerCore::Log(*this, in.tx);
                }
            } else if (cut && cut->afterReports > 0 && in.reports >= cut->afterReports && !complete) {
                in.done = true;
                for (const Fault& f : in.faults) in.tx.faults.push_back(f.kind);
                ControllerCore::Log(*this, in.tx);
                ControllerCore::Disappear(*this, cut->replugAfter);
            } else if (complete) {
                in.done = true;
                ControllerCore::Process(*this, arrival);
            }
        }
        // The filler (and the rest of a message too long to take) ends the message.
        if (in.consumed >= in.expected) in.active = false;
        // The unplugs collected by any step above run after the lock is released.
        unplug.swap(s.toUnplug);
    }
    for (InterfaceId gone : unplug) bus_.Unplug(gone);
}

}  // namespace sim

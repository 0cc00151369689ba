// Small helpers shared by the command and memory-map tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Controller.h"
#include "Motodevice.h"
#include "SimRig.h"

namespace testsupport {

// Turns a command code into the name used in logged lines. A code with no case here falls back to
// "Command" followed by its decimal value, so code 42 would print as "Command42". A log holding an
// unexpected command therefore still compares as text.
inline std::string NameOf(Motodevice::CommandCode command) {
    switch (command) {
        case Motodevice::CmdGetDeviceInfo: return "GetDeviceInfo";
        case Motodevice::CmdReadMemory: return "ReadMemory";
        case Motodevice::CmdReadRecordMemory: return "ReadRecordMemory";
        case Motodevice::CmdWriteRecordMemory: return "WriteRecordMemory";
        case Motodevice::CmdWritePage: return "WritePage";
        case Motodevice::CmdPrepareWrite: return "PrepareWrite";
        case Motodevice::CmdRequestBootDevice: return "RequestBootDevice";
        case Motodevice::CmdRequestMainDevice: return "RequestMainDevice";
        default: return "Command" + std::to_string(command);
    }
}

// One logged transaction as "ReadMemory 0x5400 24" (commands without address or
// count by name only; PrepareWrite with its two values).
inline std::string Line(const sim::Transaction& t) {
    // The three commands without address or count print by name alone. Every other command falls
    // to the default case, which prints its address and count.
    switch (t.command) {
        case Motodevice::CmdGetDeviceInfo:
        case Motodevice::CmdRequestBootDevice:
        case Motodevice::CmdRequestMainDevice:
            return NameOf(t.command);
        case Motodevice::CmdPrepareWrite:
            // PrepareWrite puts its two values in decimal, where the default case shows the
            // address in hex. An address of 1 with a count of 2 gives "PrepareWrite 1 2".
            return NameOf(t.command) + " " + std::to_string(t.address) + " " + std::to_string(t.count);
        default: {
            char address[16];
            // snprintf never writes past the 16 bytes and uppercases the hex digits. Address
            // 0x5400 gives "0x5400", and the line becomes "ReadMemory 0x5400 24".
            std::snprintf(address, sizeof address, "0x%X", t.address);
            return NameOf(t.command) + " " + address + " " + std::to_string(t.count);
        }
    }
}

inline std::vector<std::string> Lines(const std::vector<sim::Transaction>& log) {
    std::vector<std::string> lines;
    // Keeps the log's order, so tests can compare the whole call sequence with one expected
    // vector.
    for (const auto& t : log) lines.push_back(Line(t));
    return lines;
}

// With no arguments this gives empty memory, no faults and the main-device personality at start.
// The builders and fault list are moved into the setup.
inline sim::ScenarioSetup RigSetup(sim::MemoryBuilder memory = {}, std::vector<sim::Fault> faults = {},
                                sim::Personality start = sim::Personality::MainDevice) {
    sim::ScenarioSetup setup;
    setup.memory = std::move(memory);
    setup.faults = std::move(faults);
    setup.options.start = start;
    return setup;
}

inline sim::Fault Refuse(Motodevice::CommandCode command, uint32_t occurrence = 0,
                         uint8_t status = sim::status::Refused) {
    // Occurrence 0 is the default. The status is assigned after OnCommand builds the fault, so it
    // replaces whatever status the fault started with.
    sim::Fault f = sim::Fault::OnCommand(sim::FaultKind::Refuse, command, occurrence);
    f.status = status;
    return f;
}

inline sim::Fault Silent(Motodevice::CommandCode command, uint32_t occurrence = 0) {
    // A fault where the given command, at the given occurrence, gets no reply at all instead of a
    // refusal.
    return sim::Fault::OnCommand(sim::FaultKind::NoReply, command, occurrence);
}

}  // namespace testsupport

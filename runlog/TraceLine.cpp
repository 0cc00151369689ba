/*
 * Turns one controller transaction record into a fixed-column text line. CommandName fills the
 * first column, and FormatTrace adds address, count, reply status and result.
 */
#include "TraceLine.h"

#include <cstdio>

namespace qs::runlog {

using namespace Motodevice;

std::string CommandName(CommandCode command) {
    switch (command) {
        case CmdGetDeviceInfo: return "GetDeviceInfo";
        case CmdReadMemory: return "ReadMemory";
        case CmdReadRecordMemory: return "ReadRecordMemory";
        case CmdWriteRecordMemory: return "WriteRecordMemory";
        case CmdWritePage: return "WritePage";
        case CmdPrepareWrite: return "PrepareWrite";
        case CmdRequestBootDevice: return "RequestBootDevice";
        case CmdRequestMainDevice: return "RequestMainDevice";
        // An unlisted code prints its number, for example "Command42".
        default: return "Command" + std::to_string(command);
    }
}

std::string FormatTrace(const TransactionRecord& record) {
    // Only these commands carry an address and a count. All others print "-" in both columns.
    const bool addressed = record.command == CmdReadMemory || record.command == CmdReadRecordMemory ||
                           record.command == CmdWriteRecordMemory || record.command == CmdWritePage;
    char address[16] = "-";
    char count[16] = "-";
    if (addressed) {
        std::snprintf(address, sizeof address, "0x%08X", unsigned(record.address));
        std::snprintf(count, sizeof count, "%u", unsigned(record.count));
    }
    std::string status;
    // A negative status means no reply was taken. A result of 0 or -1 then reads as "no reply",
    // and any other result as "not sent", so status -1 with result -3 prints "not sent".
    if (record.status >= 0) {
        status = "status " + std::to_string(record.status);
    } else if (record.result == 0 || record.result == -1) {
        status = "no reply";
    } else {
        status = "not sent";
    }
    // The column widths are minimums: a longer command name shifts the later columns, and snprintf
    // cuts anything past 160 bytes.
    char line[160];
    std::snprintf(line, sizeof line, "trace: %-17s address %-10s count %-4s  %-10s  result %d\n",
                  CommandName(record.command).c_str(), address, count, status.c_str(), record.result);
    return line;
}

}  // namespace qs::runlog

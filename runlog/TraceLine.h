// One controller transaction as one line of text: command, address, count, reply
// status and result. The command line's --trace prints it; the run log keeps it.
#pragma once

#include <string>

#include "Motodevice.h"

namespace qs::runlog {

// "GetDeviceInfo", "ReadMemory", ...; "Command<n>" for an unknown code.
std::string CommandName(Motodevice::CommandCode command);

// "trace: ReadMemory        address 0x00005000 count 16    status 0    result 0\n"
std::string FormatTrace(const Motodevice::TransactionRecord& record);

}  // namespace qs::runlog

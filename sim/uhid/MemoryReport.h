// The text report of a simulated controller after a run: what it was asked, how it
// ended, what its configuration blocks now say and every memory byte that differs
// from where it started. quickshifter-sim writes it on exit (--dump); the VM test
// reads it and compares it with the report of an in-process run of the same scenario.
#pragma once

#include <string>

#include "Controller.h"
#include "Memory.h"

namespace uhidsim {

// Lines, each "key value...":
//   scenario NAME / present 0|1 / personality NAME / pages-written N
//   transaction DESCRIPTION        (one per transaction, in order)
//   third-record-flag 0xNN         (through the chain as it now stands; "unresolved" if broken)
//   config-record I 0xNN           (byte 21 of ConfigRecord I in the section B the header now names)
//   changed 0xAAAA 0xOLD 0xNEW     (every byte that differs from `before`)
//   changed-bytes N
std::string MemoryReport(const std::string& scenario, const sim::Controller& controller,
                         const sim::DeviceMemory& before);

}  // namespace uhidsim

// quickshifter-cli as a function: arguments and streams in, exit code out.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "Options.h"
#include "StateFolder.h"

namespace qs::cli {

struct Environment {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // Standard output is a terminal on which the status line can be redrawn in place.
    bool stdoutIsTerminal = false;
    bool stdinIsTerminal = false;
    // Runs --simulate on a ManualClock, so the run's waits take no real time.
    bool manualSimulationClock = false;
    // Makes the hardware backend; replaceable so the commands can be tested on a
    // simulated bus standing in for the hardware.
    std::function<std::unique_ptr<Backend>(qs::MessageBoxSink&)> makeHardware;
    // The environment variables that name the backups folder and the run log beside
    // it (tests give their own).
    qs::EnvLookup variables = qs::ProcessEnv;
};

// Names of the variable that selects the manual simulation clock and its value.
inline constexpr const char* SimClockVariable = "QUICKSHIFTER_CLI_SIM_CLOCK";
inline constexpr const char* SimClockManual = "manual";

int Run(const std::vector<std::string>& args, Environment& env);

std::string VersionText();

}  // namespace qs::cli

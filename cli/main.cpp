// quickshifter-cli: see Cli.h. This file only connects the process to Run.
#include <iostream>

#include "Cli.h"
#include "StateFolder.h"
#include "Terminal.h"

int main(int argc, char** argv) {
    const qs::cli::StandardStreams streams;  // the console as it was comes back after the return
    std::ios::sync_with_stdio(true);
    const std::optional<std::string> clock = qs::ProcessEnv(qs::cli::SimClockVariable);
    qs::cli::Environment env{std::cin, std::cout, std::cerr,
                             streams.CanRedrawLine(),
                             qs::cli::IsTerminal(qs::cli::StandardStream::Input),
                             clock && *clock == qs::cli::SimClockManual,
                             qs::cli::MakeHardwareBackend};
    const int code = qs::cli::Run(qs::cli::ProcessArguments(argc, argv), env);
    std::cout.flush();
    std::cerr.flush();
    return code;
}

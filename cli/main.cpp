// quickshifter-cli: see Cli.h. This file only connects the process to Run.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Cli.h"
#include "Terminal.h"

int main(int argc, char** argv) {
    qs::cli::PrepareStandardStreams();
    std::ios::sync_with_stdio(true);
    const char* clock = std::getenv(qs::cli::SimClockVariable);
    qs::cli::Environment env{std::cin, std::cout, std::cerr,
                             qs::cli::IsTerminal(qs::cli::StandardStream::Output),
                             qs::cli::IsTerminal(qs::cli::StandardStream::Input),
                             clock && std::strcmp(clock, qs::cli::SimClockManual) == 0,
                             qs::cli::MakeHardwareBackend};
    return qs::cli::Run(std::vector<std::string>(argv + 1, argv + argc), env);
}

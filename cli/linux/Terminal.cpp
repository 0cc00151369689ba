#include "Terminal.h"

#include <unistd.h>

namespace qs::cli {

bool IsTerminal(StandardStream stream) {
    return ::isatty(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

std::vector<std::string> ProcessArguments(int argc, char** argv) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

struct StandardStreams::Saved {};

// Terminals understand the sequences; nothing to change or put back.
StandardStreams::StandardStreams() : canRedraw_(IsTerminal(StandardStream::Output)) {}

StandardStreams::~StandardStreams() = default;

}  // namespace qs::cli

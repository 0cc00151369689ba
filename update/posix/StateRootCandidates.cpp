// The per-user state location of the XDG base directory rules: $XDG_STATE_HOME, or
// ~/.local/state when it is unset or not usable. Environment text is taken as it
// is: file names are bytes here.
#include <cstdlib>

#include "StateFolder.h"

namespace qs {

std::optional<std::string> ProcessEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::span<const StateRootCandidate> StateRootCandidates() {
    static constexpr StateRootCandidate candidates[] = {
        {"XDG_STATE_HOME", {nullptr, nullptr}},
        {"HOME", {".local", "state"}},
    };
    return candidates;
}

}  // namespace qs

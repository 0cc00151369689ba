// The per-user state location of the XDG base directory rules: $XDG_STATE_HOME, or
// ~/.local/state when it is unset or not usable.
#include "StateFolder.h"

namespace qs {

std::span<const StateRootCandidate> StateRootCandidates() {
    static constexpr StateRootCandidate candidates[] = {
        {"XDG_STATE_HOME", {nullptr, nullptr}},
        {"HOME", {".local", "state"}},
    };
    return candidates;
}

}  // namespace qs

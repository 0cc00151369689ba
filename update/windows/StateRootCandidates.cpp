// The per-user state location on Windows: the local (not roaming) application data
// folder, %LOCALAPPDATA%, or %USERPROFILE%\AppData\Local when that is unset.
#include "StateFolder.h"

namespace qs {

std::span<const StateRootCandidate> StateRootCandidates() {
    static constexpr StateRootCandidate candidates[] = {
        {"LOCALAPPDATA", {nullptr, nullptr}},
        {"USERPROFILE", {"AppData", "Local"}},
    };
    return candidates;
}

}  // namespace qs

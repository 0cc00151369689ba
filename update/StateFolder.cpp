#include "StateFolder.h"

#include <cstdlib>

namespace qs {

std::optional<std::string> ProcessEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

namespace {

// The platform's per-user state location: the first candidate whose variable holds
// an absolute path (a relative one is ignored, as the XDG rules ask), with the
// candidate's folders below it.
std::filesystem::path UserStateRoot(const EnvLookup& env) {
    for (const StateRootCandidate& candidate : StateRootCandidates()) {
        const std::optional<std::string> value = env(candidate.variable);
        if (!value || value->empty()) continue;
        std::filesystem::path root(*value);
        if (!root.is_absolute()) continue;
        for (const char* folder : candidate.below)
            if (folder != nullptr) root /= folder;
        return root;
    }
    return {};
}

}  // namespace

std::filesystem::path StateFolder(const EnvLookup& env) {
    const std::filesystem::path root = UserStateRoot(env);
    if (root.empty()) return {};
    return root / StateFolderName;
}

std::filesystem::path BackupFolder(const EnvLookup& env) {
    const std::filesystem::path state = StateFolder(env);
    if (state.empty()) return {};
    return state / BackupFolderName;
}

std::filesystem::path LogPath(const EnvLookup& env) {
    const std::filesystem::path state = StateFolder(env);
    if (state.empty()) return {};
    return state / LogFileName;
}

}  // namespace qs

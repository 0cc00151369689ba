#include "StateFolder.h"

#include <exception>

namespace qs {

// char8_t is UTF-8 by definition on every platform: the path converts it to UTF-16
// on Windows and takes it as it is elsewhere. Text that is not UTF-8 (the program
// makes none; Windows hands out UTF-16, converted whole) names no path.
std::filesystem::path PathFromUtf8(std::string_view text) {
    try {
        return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    } catch (const std::exception&) {
        return {};
    }
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

namespace {

// The platform's per-user state location: the first candidate whose variable holds
// an absolute path (a relative one is ignored, as the XDG rules ask), with the
// candidate's folders below it.
std::filesystem::path UserStateRoot(const EnvLookup& env) {
    for (const StateRootCandidate& candidate : StateRootCandidates()) {
        const std::optional<std::string> value = env(candidate.variable);
        if (!value || value->empty()) continue;
        std::filesystem::path root = PathFromUtf8(*value);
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

#include "StateFolder.h"

#include <cstdlib>

namespace qs {

std::optional<std::string> ProcessEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The platform's per-user state location; defined in posix/ or windows/.
std::filesystem::path UserStateRoot(const EnvLookup& env);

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

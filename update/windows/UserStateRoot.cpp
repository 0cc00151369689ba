// The per-user state location on Windows: the local (not roaming) application data
// folder, %LOCALAPPDATA%, or %USERPROFILE%\AppData\Local when that is unset.
#include <filesystem>

#include "StateFolder.h"

namespace qs {

namespace {

std::optional<std::filesystem::path> AbsoluteFrom(const EnvLookup& env, const char* name) {
    const std::optional<std::string> value = env(name);
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::filesystem::path UserStateRoot(const EnvLookup& env) {
    if (auto local = AbsoluteFrom(env, "LOCALAPPDATA")) return *local;
    if (auto profile = AbsoluteFrom(env, "USERPROFILE")) return *profile / "AppData" / "Local";
    return {};
}

}  // namespace qs

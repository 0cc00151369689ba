// The per-user state location of the XDG base directory rules: $XDG_STATE_HOME, or
// ~/.local/state when it is unset, empty or not an absolute path (the rules say to
// ignore a relative one).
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
    if (auto state = AbsoluteFrom(env, "XDG_STATE_HOME")) return *state;
    if (auto home = AbsoluteFrom(env, "HOME")) return *home / ".local" / "state";
    return {};
}

}  // namespace qs

// Where this program keeps what it leaves behind on the user's machine: the backups
// taken before an install writes to a controller, and the run log beside them.
//
//   Linux:   $XDG_STATE_HOME/quickshifter/ (~/.local/state/quickshifter/ when unset)
//   Windows: %LOCALAPPDATA%\quickshifter (%USERPROFILE%\AppData\Local\quickshifter when unset)
//
// The folders are only named here, not created: whoever writes into one creates it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace qs {

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
std::optional<std::string> ProcessEnv(const char* name);

// Where the platform keeps per-user state, in order of preference: an environment
// variable naming a folder, and up to two folders below it. Defined in posix/ or
// windows/.
struct StateRootCandidate {
    const char* variable;
    const char* below[2];
};
std::span<const StateRootCandidate> StateRootCandidates();

// The state folder, `quickshifter` inside the platform's per-user state location, as
// `env` describes it. Empty when the environment names no usable location (no home
// folder at all); callers then report that no backup folder is known.
std::filesystem::path StateFolder(const EnvLookup& env = ProcessEnv);

// The backups folder inside the state folder (empty when the state folder is).
std::filesystem::path BackupFolder(const EnvLookup& env = ProcessEnv);

// The run log beside the backups folder (empty when the state folder is).
std::filesystem::path LogPath(const EnvLookup& env = ProcessEnv);

inline constexpr const char* StateFolderName = "quickshifter";
inline constexpr const char* BackupFolderName = "backups";
inline constexpr const char* LogFileName = "quickshifter.log";

}  // namespace qs

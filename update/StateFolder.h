// Where this program keeps what it leaves behind on the user's machine: the backups
// taken before an install writes to a controller, and the run log beside them.
//
//   Linux:   $XDG_STATE_HOME/quickshifter/ (~/.local/state/quickshifter/ when unset)
//   Windows: the local application data folder (FOLDERID_LocalAppData, else %LOCALAPPDATA%,
//            else %USERPROFILE%\AppData\Local), then quickshifter
//
// Text inside the program is UTF-8; on Windows the system names files in UTF-16.
// Paths are made from our text with PathFromUtf8 and turned back with Utf8Of, never
// through the narrow conversions of std::filesystem::path, which on Windows take the
// ANSI code page (a user named "Дмитрий" would get "???????").
//
// The folders are only named here, not created: whoever writes into one creates it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qs {

// Reads one environment variable, as UTF-8; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment (read wide on Windows). Under the name
// KnownLocalAppData it answers with the system's own local application data folder
// where the platform has one (Windows: SHGetKnownFolderPath), else nullopt.
std::optional<std::string> ProcessEnv(const char* name);

// Not an environment variable (none can contain '='): the known-folder lookup.
inline constexpr const char* KnownLocalAppData = "=FOLDERID_LocalAppData";

// UTF-8 text to a path and back, in the platform's own encoding for file names
// (an empty path for text that is not UTF-8 where the platform needs it to be).
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8Of(const std::filesystem::path& path);

// Where the platform keeps per-user state, in order of preference: a name for the
// lookup (an environment variable, or KnownLocalAppData) naming a folder, and up to
// two folders below it. Defined in posix/ or windows/.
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

// The command line of quickshifter-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qs::cli {

enum class Command { None, List, Inspect, Update, Recover, Restore, Backups, Help, Version };

struct Options {
    Command command = Command::None;
    bool yes = false;     // update, restore: no confirmation question
    bool json = false;    // inspect: one JSON object on stdout
    bool trace = false;   // decoded transaction log on stderr
    std::optional<std::string> simulate;  // scenario of the built-in simulated controller
    std::optional<std::string> backupDir;  // update, restore, backups: instead of the state folder's
    std::string restoreFile;               // restore: the backup file to put back
    bool anyController = false;            // restore: onto a controller other than the backup's
};

struct ParseResult {
    Options options;
    std::string error;  // non-empty: a usage error, one line without the program name
    bool ok() const { return error.empty(); }
};

// `args` without the program name. `scenarios` are the names --simulate accepts.
ParseResult ParseArguments(const std::vector<std::string>& args,
                           const std::vector<std::string>& scenarios);

std::string UsageText();  // the --help text
std::string CommandName(Command command);

}  // namespace qs::cli

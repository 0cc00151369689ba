/*
 * Turns the command-line words into Options. ParseArguments scans the arguments once, taking
 * flags, option values, one command word and, for restore, its file; the first problem it meets
 * stops the scan with an error. After the scan, help and version override everything else, and
 * then each option is checked against the command it belongs to. CommandName and UsageText spell
 * the commands the same way CommandFromWord reads them.
 */
#include "Options.h"

#include <algorithm>

namespace qs::cli {

namespace {

// The match is exact and case-sensitive. Any other word yields nullopt, which the parser reports
// as an unknown command.
std::optional<Command> CommandFromWord(const std::string& word) {
    if (word == "list") return Command::List;
    if (word == "inspect") return Command::Inspect;
    if (word == "update") return Command::Update;
    if (word == "recover") return Command::Recover;
    if (word == "restore") return Command::Restore;
    if (word == "backups") return Command::Backups;
    if (word == "help") return Command::Help;
    if (word == "version") return Command::Version;
    return std::nullopt;
}

// Builds the list shown in --simulate errors: {"a","b"} gives "a, b", and an empty list gives an
// empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

}  // namespace

// The inverse of CommandFromWord. Command::None has no word and yields an empty string.
std::string CommandName(Command command) {
    switch (command) {
        case Command::List: return "list";
        case Command::Inspect: return "inspect";
        case Command::Update: return "update";
        case Command::Recover: return "recover";
        case Command::Restore: return "restore";
        case Command::Backups: return "backups";
        case Command::Help: return "help";
        case Command::Version: return "version";
        case Command::None: break;
    }
    return "";
}

// `scenarios` lists the names --simulate accepts. An error found during the scan returns at once,
// with `options` holding only what was parsed so far. These errors come before the help check, so
// `--help --bogus` still reports the unknown option.
ParseResult ParseArguments(const std::vector<std::string>& args,
                           const std::vector<std::string>& scenarios) {
    ParseResult result;
    Options& o = result.options;
    bool help = false;
    bool version = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version" || arg == "-V") {
            version = true;
        } else if (arg == "--yes" || arg == "-y") {
            o.yes = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--any-controller") {
            o.anyController = true;
        } else if (arg == "--backup-dir" || arg.rfind("--backup-dir=", 0) == 0) {
            if (arg == "--backup-dir") {
                if (i + 1 >= args.size()) {
                    result.error = "--backup-dir needs a folder";
                    return result;
                }
                o.backupDir = args[++i];
            } else {
                o.backupDir = arg.substr(std::string("--backup-dir=").size());
            }
            // Catches `--backup-dir=` and an empty next argument alike.
            if (o.backupDir->empty()) {
                result.error = "--backup-dir needs a folder";
                return result;
            }
        } else if (arg == "--simulate" || arg.rfind("--simulate=", 0) == 0) {
            std::string name;
            if (arg == "--simulate") {
                if (i + 1 >= args.size()) {
                    result.error = "--simulate needs a scenario name (" + JoinNames(scenarios) + ")";
                    return result;
                }
                name = args[++i];
            } else {
                name = arg.substr(std::string("--simulate=").size());
            }
            // The name must match one of `scenarios` exactly; otherwise the error lists the known
            // names.
            if (std::find(scenarios.begin(), scenarios.end(), name) == scenarios.end()) {
                result.error = "unknown scenario '" + name + "' (known: " + JoinNames(scenarios) + ")";
                return result;
            }
            o.simulate = name;
        } else if (!arg.empty() && arg[0] == '-') {
            result.error = "unknown option '" + arg + "'";
            return result;
        } else if (o.command == Command::Restore && o.restoreFile.empty()) {
            o.restoreFile = arg;
        } else if (auto command = CommandFromWord(arg)) {
            // A second command word is refused even when it repeats the first.
            if (o.command != Command::None) {
                result.error = "one command at a time ('" + CommandName(o.command) + "' and '" + arg + "')";
                return result;
            }
            o.command = *command;
        } else {
            result.error = "unknown command '" + arg + "'";
            return result;
        }
    }

    // --help and --version win over everything else, as users expect of them.
    if (help || o.command == Command::Help) {
        o.command = Command::Help;
        return result;
    }
    if (version || o.command == Command::Version) {
        o.command = Command::Version;
        return result;
    }
    // Only the first failing check is reported, in this order; for example, `inspect --yes
    // --any-controller` reports --yes.
    if (o.command == Command::None) {
        result.error = "no command given (list, inspect, update, recover, restore or backups)";
    } else if (o.json && o.command != Command::Inspect) {
        result.error = "--json belongs to 'inspect'";
    } else if (o.yes && o.command != Command::Update && o.command != Command::Restore) {
        result.error = "--yes belongs to 'update' and 'restore'";
    } else if (o.anyController && o.command != Command::Restore) {
        result.error = "--any-controller belongs to 'restore'";
    } else if (o.backupDir && o.command != Command::Update && o.command != Command::Restore &&
               o.command != Command::Backups) {
        result.error = "--backup-dir belongs to 'update', 'restore' and 'backups'";
    } else if (o.command == Command::Restore && o.restoreFile.empty()) {
        result.error = "restore needs the backup file to put back";
    }
    return result;
}

// Describes the commands, options and exit codes. The option-to-command pairings stated here match
// the checks in ParseArguments.
std::string UsageText() {
    return
        "Usage: quickshifter-cli COMMAND [OPTIONS]\n"
        "\n"
        "Applies the quick-shifter controller's configuration update from a terminal.\n"
        "\n"
        "Commands:\n"
        "  list       show the controllers present (personality, path, vendor:product)\n"
        "  inspect    read, without writing, what an update looks at and say what it\n"
        "             would change\n"
        "  update     install the update (asks first unless --yes)\n"
        "  recover    bring a controller left in its boot loader back to normal operation\n"
        "  restore FILE\n"
        "             put a backup back on the controller it was taken from (asks first\n"
        "             unless --yes)\n"
        "  backups    list the backups: when, which controller, what they hold\n"
        "\n"
        "Before its first write, update keeps a backup of what it overwrites in the\n"
        "backups folder ($XDG_STATE_HOME/quickshifter/backups, by default\n"
        "~/.local/state/quickshifter/backups); with --simulate, only when --backup-dir\n"
        "is given.\n"
        "\n"
        "Options:\n"
        "  --simulate SCENARIO  use the built-in simulated controller instead of hardware\n"
        "  --trace              print every controller transaction on standard error\n"
        "  --json               inspect: print the result as one JSON object\n"
        "  -y, --yes            update, restore: do not ask for confirmation\n"
        "  --backup-dir DIR     update, restore, backups: the backups folder to use\n"
        "  --any-controller     restore: also onto a controller other than the one the\n"
        "                       backup was taken from\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n"
        "\n"
        "Exit codes:\n"
        "  0   success (for list: exactly one usable controller)\n"
        "  1   the operation failed (\"Error Updating Device\"), or was declined\n"
        "  3   no controller found\n"
        "  4   a controller was found but cannot be used (boot loader only, several\n"
        "      controllers, permission denied)\n"
        "  64  usage error\n"
        "  65  restore: the file is not a usable backup (nothing was written)\n";
}

}  // namespace qs::cli

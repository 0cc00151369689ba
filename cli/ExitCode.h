// Exit codes of quickshifter-cli. Scripts depend on them: never renumber.
#pragma once

namespace qs::cli {

enum ExitCode : int {
    ExitSuccess = 0,        // done ("Update Successful", controller back, exactly one usable controller)
    ExitFailure = 1,        // the controller was reached but the operation failed, or was declined
    ExitNoController = 3,   // no controller present
    ExitNotUsable = 4,      // present but not usable: boot loader only, several, cannot be opened
    ExitUsage = 64,         // bad command line (as sysexits' EX_USAGE)
    ExitBadBackup = 65,     // restore: the file is not a usable backup (as sysexits' EX_DATAERR)
};

}  // namespace qs::cli

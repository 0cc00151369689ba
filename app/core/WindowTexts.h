// What the window program tells its user around the install button, whichever
// toolkit draws it: why the button is grey, what the last failed install was,
// the question about a controller in its boot loader, and how a window's run ends
// in the run log. Plain text over advice/'s causes; the windows only show it.
#pragma once

#include <filesystem>
#include <string>

#include "BootReturn.h"
#include "HidBus.h"

namespace Updatethread {
class TUpdateThread;
}
namespace qs::runlog {
class RunLog;
}

namespace Formmain {

// Asked when only the controller's boot loader is present and nothing runs.
inline constexpr const char* BootReturnQuestion =
    "The controller is in its boot loader, probably after an interrupted update.\n\nBring it back now?";

// Why no usable controller is present, as one sentence with its remedy (starting
// with a capital); empty when exactly one usable controller is found. Opens each
// controller once; shows no box.
std::string WhyDisabled(hid::Bus& bus);

// The device node of the one controller present; empty when there is none or several.
std::string ControllerNode(hid::Bus& bus);

// Two lines for the button's tooltip after a failed install: its cause and, when
// there is one, the run log's path.
std::string LastFailure(const std::string& cause, const std::filesystem::path& log);

// `first` and `second` on lines of their own; either may be empty.
std::string JoinLines(const std::string& first, const std::string& second);

// Writes the end of a finished install into `log` (its backup, the result as the
// user saw it, the cause) and returns the cause: empty after a success.
std::string EndInstallLog(qs::runlog::RunLog& log, const Updatethread::TUpdateThread& worker, bool mainPresent,
                          bool bootPresent);

// Writes the end of a finished return from the boot loader into `log`.
void EndBootReturnLog(qs::runlog::RunLog& log, Updatethread::BootReturn outcome);

}  // namespace Formmain

// The one-line messages a user of the command line can meet: each names the cause
// and the remedy (the sentences themselves are shared with the window, in advice/).
#pragma once

#include <string>

namespace qs::cli {

inline constexpr const char* ProgramName = "quickshifter-cli";

// One line on standard error: the program's name, then `text`.
std::string ErrorLine(const std::string& text);

std::string NoControllerMessage();
std::string SeveralControllersMessage(size_t count);
std::string PermissionDeniedMessage(const std::string& path);
std::string OpenFailedMessage(const std::string& path, const std::string& why);
std::string BootLoaderMessage();          // update/inspect met a controller in its boot loader
std::string LeftInBootLoaderMessage();    // a failed update left it in its boot loader
std::string GoneAfterUpdateMessage();     // a failed update ended with no controller present
std::string NothingToRecoverText();       // recover met a controller running normally (stdout)
std::string UsageErrorMessage(const std::string& error);
std::string EnumerationFailedMessage(const std::string& what, const std::string& text);

}  // namespace qs::cli

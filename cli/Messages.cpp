/*
 * Turns the shared advice sentences into ready-to-print messages. Most go through ErrorLine, which
 * puts the program name in front and ends the line. NothingToRecoverText is plain text without
 * that prefix.
 */
#include "Messages.h"

#include "Advice.h"

namespace qs::cli {

// For example, ErrorLine("no reply") gives "quickshifter-cli: no reply" followed by a newline.
std::string ErrorLine(const std::string& text) { return std::string(ProgramName) + ": " + text + "\n"; }

std::string NoControllerMessage() { return ErrorLine(advice::NoController()); }

std::string SeveralControllersMessage(size_t count) { return ErrorLine(advice::SeveralControllers(count)); }

std::string PermissionDeniedMessage(const std::string& path) { return ErrorLine(advice::PermissionDenied(path)); }

std::string OpenFailedMessage(const std::string& path, const std::string& why) {
    return ErrorLine(advice::OpenFailed(path, why));
}

std::string BootLoaderMessage() { return ErrorLine(advice::BootLoaderOnly()); }

std::string LeftInBootLoaderMessage() { return ErrorLine(advice::LeftInBootLoader()); }

std::string GoneAfterUpdateMessage() { return ErrorLine(advice::GoneAfterUpdate()); }

std::string NothingToRecoverText() {
    return "The controller is running normally; there is nothing to recover\n";
}

std::string UsageErrorMessage(const std::string& error) {
    return ErrorLine(error) + "Try 'quickshifter-cli --help'.\n";
}

std::string EnumerationFailedMessage(const std::string& what, const std::string& text) {
    // An empty `text` drops the separator, so the message is just `what` and does not end in a
    // dangling colon.
    return ErrorLine(what + (text.empty() ? std::string() : ": " + text));
}

}  // namespace qs::cli

#include "Messages.h"

namespace qs::cli {

namespace {
std::string Line(const std::string& text) { return std::string(ProgramName) + ": " + text + "\n"; }
}  // namespace

std::string NoControllerMessage() {
    return Line("no controller found: connect the quick-shifter controller by USB (and switch it on), "
                "then try again");
}

std::string SeveralControllersMessage(size_t count) {
    return Line(std::to_string(count) + " controllers found: connect only the one to update, then try again");
}

std::string PermissionDeniedMessage(const std::string& path) {
    return Line("permission denied on " + path + ": install the udev rule packaging/" + UdevRuleName +
                " to " + UdevRuleDirectory + ", run 'udevadm control --reload', and replug the controller");
}

std::string OpenFailedMessage(const std::string& path, const std::string& why) {
    return Line("cannot open " + path + " (" + why + "): replug the controller and try again");
}

std::string BootLoaderMessage() {
    return Line("the controller is in its boot loader (an update was interrupted): "
                "run 'quickshifter-cli recover' to bring it back");
}

std::string LeftInBootLoaderMessage() {
    return Line("the controller was left in its boot loader: run 'quickshifter-cli recover' to bring it back");
}

std::string GoneAfterUpdateMessage() {
    return Line("the controller is not connected any more: unplug it, plug it in again, and run "
                "'quickshifter-cli list' (if it shows the boot loader, run 'quickshifter-cli recover')");
}

std::string NothingToRecoverText() {
    return "The controller is running normally; there is nothing to recover\n";
}

std::string UsageErrorMessage(const std::string& error) {
    return Line(error) + "Try 'quickshifter-cli --help'.\n";
}

std::string EnumerationFailedMessage(const std::string& what, const std::string& text) {
    return Line(what + (text.empty() ? std::string() : ": " + text));
}

}  // namespace qs::cli

/*
 * Builds the one-line sentences that tell a user what went wrong with a controller and what to do
 * next. Most are fixed text; some splice in a count, a device node or an error text. FailureCause
 * picks one of them from an update's result and from where the controller is afterwards.
 * BootReturnText does the same for the outcome of a return from the boot loader.
 */
#include "Advice.h"

namespace qs::advice {

std::string NoController() {
    return "no controller found: connect the quick-shifter controller by USB (and switch it on), then try again";
}

std::string SeveralControllers(size_t count) {
    return std::to_string(count) + " controllers found: connect only the one to update, then try again";
}

std::string PermissionDenied(const std::string& node) {
    // The remedy comes from AccessRemedy, whose text depends on which platform's file is built in.
    return "permission denied on " + node + ": " + AccessRemedy();
}

std::string OpenFailed(const std::string& node, const std::string& why) {
    return "cannot open " + node + " (" + why + "): replug the controller and try again";
}

std::string BootLoaderOnly() {
    return "the controller is in its boot loader (an update was interrupted): "
           "run 'quickshifter-cli recover' to bring it back";
}

std::string LeftInBootLoader() {
    return "the controller was left in its boot loader: run 'quickshifter-cli recover' to bring it back";
}

std::string GoneAfterUpdate() {
    return "the controller is not connected any more: unplug it, plug it in again, and run "
           "'quickshifter-cli list' (if it shows the boot loader, run 'quickshifter-cli recover')";
}

std::string FailureCause(int result, bool mainPresent, bool bootPresent) {
    // The checks run in order. A zero result gives an empty string. Boot present without main
    // gives LeftInBootLoader, and neither present gives GoneAfterUpdate. With main present the
    // boot flag is ignored: result -3 gives "a step failed (result -3); ...".
    if (result == 0) return {};
    if (bootPresent && !mainPresent) return LeftInBootLoader();
    if (!mainPresent) return GoneAfterUpdate();
    return "a step failed (result " + std::to_string(result) +
           "); the controller is running normally: try again, and if it fails again, replug it first";
}

std::string BootReturnText(Updatethread::BootReturn outcome) {
    switch (outcome) {
        case Updatethread::BootReturn::Back: return "The controller is back in normal operation.";
        case Updatethread::BootReturn::Refused:
            return "The boot loader refused to start the controller's application: unplug the controller, "
                   "plug it in again, and try once more.";
        // NotBack breaks out to the text after the switch, so the 30 s sentence also serves any
        // value the switch does not list.
        case Updatethread::BootReturn::NotBack: break;
    }
    return "The controller did not come back within 30 s: unplug it, plug it in again, and try once more "
           "(or run 'quickshifter-cli recover').";
}

}  // namespace qs::advice

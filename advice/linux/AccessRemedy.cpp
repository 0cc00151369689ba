#include "Advice.h"

namespace qs::advice {

namespace {
constexpr const char* UdevRuleName = "70-quickshifter.rules";
constexpr const char* UdevRuleDirectory = "/usr/lib/udev/rules.d/";
}  // namespace

// A hidraw node is readable by root alone until our udev rule hands it to the
// logged-in user.
std::string AccessRemedy() {
    return std::string("install the udev rule packaging/") + UdevRuleName + " to " + UdevRuleDirectory +
           ", run 'udevadm control --reload', and replug the controller";
}

}  // namespace qs::advice

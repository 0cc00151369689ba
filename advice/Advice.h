// The sentences a user meets when a controller cannot be used or an update left it
// in trouble: each names the cause and the remedy in one line. The command line
// prints them after its name; the window shows them as tooltips and in its boxes.
#pragma once

#include <cstddef>
#include <string>

#include "BootReturn.h"

namespace qs::advice {

std::string NoController();
std::string SeveralControllers(size_t count);
std::string PermissionDenied(const std::string& node);
std::string AccessRemedy();  // what lets this user open the controller (per platform)
std::string OpenFailed(const std::string& node, const std::string& why);
std::string BootLoaderOnly();      // the controller is present only as its boot loader
std::string LeftInBootLoader();    // a failed update left it in its boot loader
std::string GoneAfterUpdate();     // a failed update ended with no controller present

// Why an update ended as it did, from its result and where the controller is
// afterwards; empty for a success.
std::string FailureCause(int result, bool mainPresent, bool bootPresent);

// How a return from the boot loader ended, in one line: what happened and, when it
// failed, what to try next.
std::string BootReturnText(Updatethread::BootReturn outcome);

}  // namespace qs::advice

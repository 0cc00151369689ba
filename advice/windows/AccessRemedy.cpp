#include "Advice.h"

namespace qs::advice {

// Windows needs no driver or rule for a HID device; an open is refused when another
// program holds the controller without sharing it.
std::string AccessRemedy() {
    return "close any other program that uses the controller, then replug it and try again";
}

}  // namespace qs::advice

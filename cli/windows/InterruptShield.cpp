#include "InterruptShield.h"

#include <windows.h>

namespace qs::cli {

namespace {
// Runs on a thread the system starts for the event. Ctrl-C and Ctrl-Break are
// refused; closing the console cannot be refused for long (the system ends the
// process a few seconds later), but the run goes on meanwhile.
BOOL WINAPI Refuse(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), InterruptShield::RefusalText,
                  DWORD(sizeof InterruptShield::RefusalText - 1), &written, nullptr);
    }
    return TRUE;
}
}  // namespace

struct InterruptShield::Saved {};

InterruptShield::InterruptShield() : saved_(std::make_unique<Saved>()) { SetConsoleCtrlHandler(&Refuse, TRUE); }

InterruptShield::~InterruptShield() { SetConsoleCtrlHandler(&Refuse, FALSE); }

}  // namespace qs::cli

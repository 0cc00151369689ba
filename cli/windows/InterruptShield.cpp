#include "InterruptShield.h"

#include <windows.h>

#include "ConsoleEvents.h"

namespace qs::cli {

// Runs on a thread the system starts for the event.
BOOL WINAPI HandleConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
        // Refused, with a word why.
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), InterruptShield::RefusalText,
                  DWORD(sizeof InterruptShield::RefusalText - 1), &written, nullptr);
        return TRUE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns, whatever it returns (and after about
        // 5 s for a closed console even if it does not): return only once the
        // controller is out of danger, at once before the first write.
        ControllerAtRisk::Process().WaitUntilSafe();
        return TRUE;
    default:
        return FALSE;
    }
}

struct InterruptShield::Saved {};

InterruptShield::InterruptShield() : saved_(std::make_unique<Saved>()) {
    SetConsoleCtrlHandler(&HandleConsoleEvent, TRUE);
}

InterruptShield::~InterruptShield() { SetConsoleCtrlHandler(&HandleConsoleEvent, FALSE); }

}  // namespace qs::cli

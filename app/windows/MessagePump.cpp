/*
 * Implements the wait loop. It wakes at least every 50 ms, or sooner when input is queued. It then
 * drains the thread's queue, discarding keyboard, mouse and title-bar clicks before they can be
 * translated or dispatched.
 */
#include "MessagePump.h"

#include <windows.h>

namespace Forms {

namespace {

// Non-client left clicks count as input too, so clicks on the title bar and its buttons are
// dropped as well.
bool IsUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK;
}

}  // namespace

void ServeUntil(const std::function<bool()>& done) {
    while (!done()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Reposting and breaking out leaves a quit request pending for the outer message
                // loop, while this loop keeps serving until done holds.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (IsUserInput(msg.message)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace Forms

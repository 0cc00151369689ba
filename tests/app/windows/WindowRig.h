// What the Win32 window tests share: a message box sink that keeps what it was
// told, and a loop that serves the window's messages until a condition holds.
#pragma once

#include "MessageBoxSink.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

class NoBoxes final : public qs::MessageBoxSink {
public:
    void Show(const std::string& text, const std::string& caption) override { shown.push_back(caption + ": " + text); }
    std::vector<std::string> shown;
};

// Serves the window's messages until `done` holds; false after `limit` of real
// time (a hang, not a timing goal).
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

}  // namespace wintest

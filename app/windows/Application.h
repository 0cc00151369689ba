// Program start shared by quickshifter-update.exe and its demo: the control
// classes, the main window, the message loop and the standard display of an
// escaping exception.
#pragma once

#include <functional>
#include <string>

#include "Backup.h"
#include "Clock.h"
#include "HidBus.h"

namespace Formmain {

inline constexpr const wchar_t* ApplicationTitle = L"Torvix - Quick Shifter Update";

// A message box with the exception's message, titled with the application's title.
void ShowException(const std::string& message);

// Runs `fn`; an exception out of it is shown and the program goes on.
void RunGuarded(const std::function<void()>& fn);

// Gets and dispatches one message, offering keys to the gradient buttons first.
// False once WM_QUIT came (it is posted again for the outer loop).
bool PumpOne();

// Runs the window program on `bus` and `clock`, keeping each update's backup in
// `backups`, until its main window is closed. Returns 0, also after an exception
// (which is shown first). `statusEcho`, when given, also gets every status text the
// worker shows (on the main thread). `simulated`: the bus is the simulated
// controller's, and the run log says so in every entry.
int RunProgram(hid::Bus& bus, qs::Clock& clock, qs::BackupStore& backups,
               std::function<void(const std::string&)> statusEcho = {}, bool simulated = false);

}  // namespace Formmain

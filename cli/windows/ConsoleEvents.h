// The console control handler an InterruptShield installs on Windows, named so the
// tests can hand it events the way the system does (on a thread of its own).
#pragma once

#include <windows.h>

namespace qs::cli {

BOOL WINAPI HandleConsoleEvent(DWORD event);

}  // namespace qs::cli

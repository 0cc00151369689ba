// quickshifter-update.exe: applies the configuration correction to a
// quick-shifter controller connected over USB. Takes no arguments.
#include <windows.h>

#include "Application.h"
#include "BackupFile.h"
#include "Clock.h"
#include "StateFolder.h"
#include "windows/WindowsHidBus.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qs::SteadyClock clock;
    hid::WindowsHidBus bus;
    qs::FileBackupStore backups(qs::BackupFolder());
    return Formmain::RunProgram(bus, clock, backups);
}

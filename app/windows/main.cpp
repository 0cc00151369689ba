// quickshifter-update.exe: applies the configuration correction to a
// quick-shifter controller connected over USB. Takes no arguments.
#include <windows.h>

#include "Application.h"
#include "Clock.h"
#include "windows/WindowsHidBus.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qs::SteadyClock clock;
    hid::WindowsHidBus bus;
    return Formmain::RunProgram(bus, clock);
}

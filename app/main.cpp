// quickshifter-update: applies the configuration correction to a quick-shifter
// controller connected over USB. Takes no arguments.
#include <cstdio>

#include "Application.h"
#include "BackupFile.h"
#include "Clock.h"
#include "StateFolder.h"
#include "linux/LinuxHidBus.h"

int main(int argc, char** argv) {
    if (!Formmain::HaveDisplay()) {
        std::fprintf(stderr,
                     "quickshifter-update: no display to show its window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); start it from a desktop session\n");
        return 1;
    }
    qs::SteadyClock clock;
    hid::LinuxHidBus bus;
    qs::FileBackupStore backups(qs::BackupFolder());
    return Formmain::RunProgram(argc, argv, bus, clock, backups);
}

// Program start shared by quickshifter-update and its demo: the application
// object, the main window and the standard display of an escaping exception.
#pragma once

#include <QApplication>
#include <QString>

#include "Backup.h"
#include "Clock.h"
#include "HidBus.h"

namespace Formmain {

class TApplication final : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // An exception out of an event handler is shown and the program goes on,
    // as the window toolkit's own applications do.
    bool notify(QObject* receiver, QEvent* event) override;

    // The standard display: a message box with the message, titled with the
    // application's title.
    static void ShowException(const QString& message);
};

// False when there is no display to open windows on (no X or Wayland session and
// no Qt platform chosen); the caller then says so instead of letting Qt abort.
bool HaveDisplay();

// Runs the window program on `bus` and `clock`, keeping each update's backup in
// `backups`, until its main window is closed. Returns 0, also after an exception
// (which is shown first). `simulated`: the bus is the simulated controller's, and
// the run log says so in every entry.
int RunProgram(int& argc, char** argv, hid::Bus& bus, qs::Clock& clock, qs::BackupStore& backups,
               bool simulated = false);

}  // namespace Formmain

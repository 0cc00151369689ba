/*
 * Starts the Qt window program: the application object, the message-box sink and the main window,
 * then the event loop. An exception escaping an event handler or the setup is shown in a critical
 * box, and the program carries on or returns. HaveDisplay lets a caller check for a display first.
 */
#include "Application.h"

#include <QMessageBox>

#include <cstdlib>
#include <exception>

#include "Formmain.h"
#include "MessageBoxes.h"
#include "TColor.h"

namespace Formmain {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The exception text is decoded with the local 8-bit encoding.
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // An exception not derived from std::exception shows an empty message.
        ShowException(QString());
    }
    // After an exception the event counts as not handled.
    return false;
}

void TApplication::ShowException(const QString& message) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), message, QMessageBox::Ok);
}

bool HaveDisplay() {
    // Any one of the three names set to a non-empty value is enough; a name that is set but empty
    // counts as absent.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int RunProgram(int& argc, char** argv, hid::Bus& bus, qs::Clock& clock, qs::BackupStore& backups,
               bool simulated) {
    // Created outside the try, so the handlers below still have an application to show their box
    // with.
    TApplication application(argc, argv);
    try {
        QApplication::setApplicationDisplayName(QString::fromLatin1(ApplicationTitle));
        Xi::InstallFontSubstitutions();
        MessageBoxes boxes;
        // Declared after boxes, so the window and its logic are destroyed first. The window's
        // destructor calls FormClose.
        TMainForm mainForm(bus, clock, boxes, backups);
        mainForm.Logic().SetSimulated(simulated);
        mainForm.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        TApplication::ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        TApplication::ShowException(QString());
    }
    // Always 0, whether the loop ended normally or after a shown exception.
    return 0;
}

}  // namespace Formmain

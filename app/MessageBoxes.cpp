/*
 * Shows each device-link failure as an ownerless modal box with an OK button, built and run on the
 * main thread.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QString>

namespace Formmain {

void MessageBoxes::Show(const std::string& text, const std::string& caption) {
    // Capturing by reference is enough here, because Run returns only after the box has closed.
    mainThread_.Run([&] {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    });
}

}  // namespace Formmain

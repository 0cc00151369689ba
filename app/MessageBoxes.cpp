#include "MessageBoxes.h"

#include <QMessageBox>
#include <QString>

#include "MainThread.h"

namespace Formmain {

void MessageBoxes::Show(const std::string& text, const std::string& caption) {
    Forms::RunOn(this, [&] {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    });
}

}  // namespace Formmain

#include "Formmain.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QShowEvent>

#include "FormLayout.h"
#include "StatusWindowSink.h"
#include "TColor.h"

namespace Formmain {

TMainForm::TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, qs::BackupStore& backups,
                     QWidget* parent)
    : QWidget(parent) {
    Xi::InstallFontSubstitutions();
    setupUi(this);
    Forms::UseDesignPixelHeights(this);
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) {
        Forms::SizeToText(label);
        label->setAccessibleName(label->text());
    }
    setAccessibleName(QString::fromLatin1(ApplicationTitle));
    // A fixed border: the client area keeps the layout's size.
    setFixedSize(size());
    layout()->activate();  // the panel fills the client area before the first show

    // Why the button is grey is told also while another window is active. Qt
    // reads the attribute from the top-level window of the widget under the
    // pointer; set on the button or the panel alone it does nothing.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    MainFormHost& host = *this;
    logic_ = std::make_unique<MainFormLogic>(host, bus, clock, boxes, backups);
}

TMainForm::~TMainForm() { logic_->FormClose(); }

void TMainForm::showEvent(QShowEvent* event) {
    // A window coming back from the taskbar is not shown anew.
    if (!event->spontaneous()) FormShow();
    QWidget::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!logic_->CloseRequested()) {
        event->ignore();  // closes once the run it waits for has ended
        return;
    }
    QWidget::closeEvent(event);
}

void TMainForm::EnableButton(bool enabled) { ButtonInstall->setEnabled(enabled); }

void TMainForm::SetTip(const std::string& text) {
    const QString tip = QString::fromStdString(text);
    ButtonInstall->setToolTip(tip);
    PanelMain->setToolTip(tip);
}

std::unique_ptr<qs::StatusSink> TMainForm::MakeStatusDisplay() { return std::make_unique<StatusWindowSink>(this); }

void TMainForm::Ask(const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Question, QString::fromLatin1(ApplicationTitle),
                                QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        logic_->QuestionAnswered(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
    });
    bootQuestion_ = box;
    // Not exec(): the notices keep being served while the question waits.
    box->open();
}

void TMainForm::WithdrawQuestion() {
    if (bootQuestion_) bootQuestion_->reject();
}

void TMainForm::Tell(const std::string& text, bool warning) {
    if (bootResult_) bootResult_->close();
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QString::fromLatin1(ApplicationTitle), QString::fromStdString(text), QMessageBox::Ok,
                                this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    bootResult_ = box;
    box->open();
}

void TMainForm::Post(std::function<void()> fn) {
    // Dropped with the window when it goes first.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void TMainForm::ServeUntil(const std::function<bool()>& done) {
    // Every end of a run is posted after the run has marked itself finished, so
    // the wait cannot sleep past it. Clicks and close requests wait for the run
    // to end, as they would while the window is busy.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

void TMainForm::RunningChanged(bool running) {
    if (running)
        inhibitor_.Hold(QStringLiteral("The quick-shifter controller is being updated; stopping now can leave it "
                                       "unusable"));
    else
        inhibitor_.Release();
}

void TMainForm::Close() {
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

}  // namespace Formmain

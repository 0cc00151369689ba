#include "Formmain.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QShowEvent>

#include "Advice.h"
#include "Clock.h"
#include "FormLayout.h"
#include "Motodevice.h"
#include "StatusWindowSink.h"
#include "Survey.h"
#include "TColor.h"
#include "Updatethread.h"

namespace Formmain {

TMainForm::TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, QWidget* parent)
    : QWidget(parent), bus_(bus), clock_(clock) {
    Xi::InstallFontSubstitutions();
    setupUi(this);
    Forms::UseDesignPixelHeights(this);
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) Forms::SizeToText(label);
    // A fixed border: the client area keeps the layout's size.
    setFixedSize(size());
    layout()->activate();  // the panel fills the client area before the first show

    ButtonInstall->setEnabled(false);
    Device = std::make_unique<Motodevice::TRediDevice>(bus, clock, boxes, this);

    // On a test clock, time must not move on while a device notice waits for this
    // thread: a worker polling for the controller's return would otherwise run out
    // its wait before the window has reconnected.
    manual_ = dynamic_cast<qs::ManualClock*>(&clock);
    if (manual_) probeId_ = manual_->AddIdleProbe([this] { return NoticesSettled(); });
}

TMainForm::~TMainForm() { FormClose(); }

void TMainForm::showEvent(QShowEvent* event) {
    // A window coming back from the taskbar is not shown anew.
    if (!event->spontaneous()) FormShow();
    QWidget::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TMainForm::FormShow() { ApplyButtonRule(); }

void TMainForm::FormClose() {
    EndWorker();
    ReleaseDevice();
}

void TMainForm::ReleaseDevice() {
    if (manual_ && probeId_) {
        manual_->RemoveIdleProbe(probeId_);
        probeId_ = 0;
    }
    // No wake-up comes once the device (and its subscription) is gone.
    Device.reset();
}

void TMainForm::ApplyButtonRule() {
    ButtonInstall->setEnabled(false);
    if (!Device) return ShowWhyDisabled(false);
    if (Device->Connect() == 0 && Device->MainPresent.load(std::memory_order_acquire))
        ButtonInstall->setEnabled(true);
    ShowWhyDisabled(ButtonInstall->isEnabled());
}

void TMainForm::ShowWhyDisabled(bool enabled) {
    QString why;
    if (!enabled && Device) {
        qs::advice::BusDiagnosis diagnosis(bus_);
        const qs::advice::Verdict verdict =
            qs::advice::Judge(qs::advice::SurveyControllers(bus_, diagnosis), qs::advice::Want::MainDevice);
        std::string text = verdict.text;
        // One usable-looking controller that the device link still could not connect to.
        if (text.empty() && verdict.controller)
            text = qs::advice::OpenFailed(verdict.controller->node, "the connection could not be set up");
        why = QString::fromStdString(text);
        if (!why.isEmpty()) why[0] = why[0].toUpper();
    }
    ButtonInstall->setToolTip(why);
    PanelMain->setToolTip(why);
}

void TMainForm::OnDeviceChange(hid::DeviceChange, const std::string&) {
    // Any device's arrival or removal: the controller may be among them.
    ApplyButtonRule();
}

void TMainForm::OnNoticesWaiting() {
    // One queued call serves whatever waits by the time it runs.
    if (!noticesWaiting_.exchange(true))
        QMetaObject::invokeMethod(this, &TMainForm::ServeNotices, Qt::QueuedConnection);
}

void TMainForm::ServeNotices() {
    if (!Device || !Device->NotifyHandle()) {
        noticesWaiting_ = false;
        return;
    }
    // A message box of the device link runs an event loop of its own; the notices
    // that arrive meanwhile wait for this dispatch to end.
    if (dispatching_) return;
    dispatching_ = true;
    noticesWaiting_ = false;
    struct Resume {
        TMainForm* form;
        ~Resume() {
            form->dispatching_ = false;
            if (form->noticesWaiting_)
                QMetaObject::invokeMethod(form, &TMainForm::ServeNotices, Qt::QueuedConnection);
        }
    } resume{this};
    Device->NotifyHandle()->Dispatch();
}

bool TMainForm::NoticesSettled() const {
    // In this order: ServeNotices marks itself busy before it takes the notices on.
    if (noticesWaiting_) return false;
    return !dispatching_;
}

void TMainForm::ButtonInstallClick() {
    EndWorker();
    WorkerStatus = std::make_unique<StatusWindowSink>(this);
    Worker = std::make_unique<Updatethread::TUpdateThread>(
        false, Device.get(), *WorkerStatus, clock_,
        // Queued by name: nothing the worker builds is left for the main thread to read.
        [this] { QMetaObject::invokeMethod(this, "WorkerEnded", Qt::QueuedConnection); });
}

// Frees the worker. A running one is waited for first, with the event loop still
// serving its status calls and the device notices; only a finished one is freed,
// whatever started or ended meanwhile further down the stack.
void TMainForm::EndWorker() {
    while (Worker && !Worker->Finished()) WaitForWorkerEnd();
    Worker.reset();
    WorkerStatus.reset();
}

void TMainForm::WaitForWorkerEnd() {
    QEventLoop loop;
    connect(this, &TMainForm::WorkerEnded, &loop, &QEventLoop::quit);
    // The end is announced after Finished() turns true, so it cannot slip past
    // between this test and the loop. Clicks and close requests wait for the run
    // to end, as they would while the window is busy.
    if (!Worker->Finished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace Formmain

#include "Formmain.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QShowEvent>
#include <QSocketNotifier>

#include <poll.h>

#include "Clock.h"
#include "FormLayout.h"
#include "Motodevice.h"
#include "StatusWindowSink.h"
#include "TColor.h"
#include "Updatethread.h"

namespace Formmain {

TMainForm::TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, qs::BackupStore& backups,
                     QWidget* parent)
    : QWidget(parent), clock_(clock), backups_(backups) {
    Xi::InstallFontSubstitutions();
    setupUi(this);
    Forms::UseDesignPixelHeights(this);
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) Forms::SizeToText(label);
    // A fixed border: the client area keeps the layout's size.
    setFixedSize(size());
    layout()->activate();  // the panel fills the client area before the first show

    ButtonInstall->setEnabled(false);
    Device = std::make_unique<Motodevice::TRediDevice>(bus, clock, boxes, this);
    if (hid::NoticeSubscription* notices = Device->NotifyHandle()) {
        noticeFd_.store(notices->Fd(), std::memory_order_release);
        Notices = new QSocketNotifier(notices->Fd(), QSocketNotifier::Read, this);
        connect(Notices, &QSocketNotifier::activated, this, &TMainForm::ServeNotices);
    }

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
    // The notifier watches a descriptor the device's subscription owns.
    delete Notices;
    Notices = nullptr;
    noticeFd_.store(-1, std::memory_order_release);
    Device.reset();
}

void TMainForm::ApplyButtonRule() {
    ButtonInstall->setEnabled(false);
    if (!Device) return;
    if (Device->Connect() == 0 && Device->MainPresent.load(std::memory_order_acquire))
        ButtonInstall->setEnabled(true);
}

void TMainForm::OnDeviceChange(hid::DeviceChange, const std::string&) {
    // Any device's arrival or removal: the controller may be among them.
    ApplyButtonRule();
}

void TMainForm::ServeNotices() {
    if (!Device || !Device->NotifyHandle()) return;
    // A message box of the device link runs an event loop of its own; the notices
    // that arrive meanwhile wait for this dispatch to end.
    Notices->setEnabled(false);
    dispatching_.store(true, std::memory_order_release);
    struct Resume {
        TMainForm* form;
        ~Resume() {
            form->dispatching_.store(false, std::memory_order_release);
            if (form->Notices) form->Notices->setEnabled(true);
        }
    } resume{this};
    Device->NotifyHandle()->Dispatch();
}

bool TMainForm::NoticesSettled() const {
    if (dispatching_.load(std::memory_order_acquire)) return false;
    const int fd = noticeFd_.load(std::memory_order_acquire);
    if (fd < 0) return true;
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, 0) <= 0 || (waiting.revents & POLLIN) == 0;
}

void TMainForm::ButtonInstallClick() {
    EndWorker();
    WorkerStatus = std::make_unique<StatusWindowSink>(this);
    Worker = std::make_unique<Updatethread::TUpdateThread>(
        false, Device.get(), *WorkerStatus, clock_, backups_,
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

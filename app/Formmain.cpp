#include "Formmain.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QShowEvent>

#include "Advice.h"
#include "RunLog.h"
#include "StateFolder.h"
#include "BootReturn.h"
#include "Clock.h"
#include "FormLayout.h"
#include "Motodevice.h"
#include "StatusWindowSink.h"
#include "Survey.h"
#include "WindowTexts.h"
#include "TColor.h"
#include "Updatethread.h"

namespace Formmain {

TMainForm::TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, qs::BackupStore& backups,
                     QWidget* parent)
    : QWidget(parent), bus_(bus), clock_(clock), backups_(backups), logPath_(qs::LogPath()) {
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

    ButtonInstall->setEnabled(false);
    // Why the button is grey is told also while another window is active.
    ButtonInstall->setAttribute(Qt::WA_AlwaysShowToolTips);
    PanelMain->setAttribute(Qt::WA_AlwaysShowToolTips);
    Device = std::make_unique<Motodevice::TRediDevice>(bus, clock, boxes, this);

    // On a test clock, time must not move on while a device notice waits for this
    // thread: a worker polling for the controller's return would otherwise run out
    // its wait before the window has reconnected.
    connect(this, &TMainForm::WorkerEnded, this, &TMainForm::AfterWorkerEnded);

    manual_ = dynamic_cast<qs::ManualClock*>(&clock);
    if (manual_) probeId_ = manual_->AddIdleProbe([this] { return NoticesSettled(); });
    if (!Device->NotifyHandle()) StartPolling();
}

namespace {
// Without notices the button rule runs every 8 polls (2 s) while nothing waits.
constexpr unsigned RulePollEvery = 8;
}  // namespace

void TMainForm::StartPolling() {
    std::lock_guard lock(pollMutex_);
    polling_ = true;
    pollId_ = clock_.CallAt(clock_.Now() + Motodevice::NoNoticeReconnectInterval, [this] {
        // On the clock's thread: only hand over to the main thread.
        pollDue_ = true;
        QMetaObject::invokeMethod(this, &TMainForm::ServePoll, Qt::QueuedConnection);
    });
}

void TMainForm::StopPolling() {
    uint64_t id = 0;
    {
        std::lock_guard lock(pollMutex_);
        if (!polling_) return;
        polling_ = false;
        id = pollId_;
    }
    clock_.Cancel(id);  // waits for a call that is running; none is scheduled after it
    pollDue_ = false;
}

void TMainForm::ServePoll() {
    {
        std::lock_guard lock(pollMutex_);
        if (!polling_) {
            pollDue_ = false;
            return;
        }
    }
    if (Device && !dispatching_) {
        ++polls_;
        if (Device->PresenceWaitActive()) {
            // A run waits for the controller to come back: reconnect, as a notice would.
            ApplyButtonRule();
        } else if (polls_ % RulePollEvery == 0 && !Busy()) {
            ApplyButtonRule();
            OfferBootReturn();
        }
    }
    // Due until the next poll is scheduled: a test clock must not move time on
    // while this one is still being served, or it skips polls.
    StartPolling();
    pollDue_ = false;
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

void TMainForm::FormShow() {
    ApplyButtonRule();
    OfferBootReturn();
}

void TMainForm::FormClose() {
    EndWorker();
    FinishReturnLog();  // a return that ended unseen is logged too
    BootReturnRun.reset();
    ReturnLogged.reset();
    ReturnLog.reset();
    ReturnStatus.reset();
    ReleaseDevice();
}

void TMainForm::ReleaseDevice() {
    StopPolling();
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
    std::string why;
    // While a run goes on, the controller is away on purpose: no survey then.
    if (!enabled && Device && !Busy()) why = qs::advice::WhyDisabled(bus_);
    const QString tip = QString::fromStdString(qs::advice::JoinLines(why, lastFailure_.toStdString()));
    ButtonInstall->setToolTip(tip);
    PanelMain->setToolTip(tip);
}

std::string TMainForm::ControllerName() { return qs::advice::ControllerNode(bus_); }

void TMainForm::FinishRunLog() {
    if (!WorkerLog || !Worker || !Worker->Finished()) return;
    if (Device) Device->SetTransactionObserver(nullptr);
    const bool main = Device && Device->MainPresent.load(std::memory_order_acquire);
    const bool boot = Device && Device->BootPresent.load(std::memory_order_acquire);
    const std::string cause = qs::advice::EndInstallLog(*WorkerLog, *Worker, main, boot);
    if (Worker->Ran())
        lastFailure_ = Worker->Result() == 0 ? QString()
                                             : QString::fromStdString(qs::advice::LastFailure(cause, logPath_));
    WorkerLogged.reset();
    WorkerLog.reset();
    ShowWhyDisabled(ButtonInstall->isEnabled());
}

void TMainForm::OnDeviceChange(hid::DeviceChange, const std::string&) {
    // Any device's arrival or removal: the controller may be among them.
    ApplyButtonRule();
    OfferBootReturn();
}

bool TMainForm::Busy() const {
    return (Worker && !Worker->Finished()) || (BootReturnRun && !BootReturnRun->Finished());
}

void TMainForm::OfferBootReturn() {
    if (!Device) return;
    const bool bootOnly = Device->BootPresent.load(std::memory_order_acquire) &&
                          !Device->MainPresent.load(std::memory_order_acquire);
    if (!bootOnly) {
        bootAsked_ = false;  // it left: ask again when it comes back
        if (bootQuestion_) bootQuestion_->reject();  // the question no longer applies
        return;
    }
    if (bootAsked_ || Busy() || bootQuestion_) return;
    bootAsked_ = true;
    auto* box = new QMessageBox(QMessageBox::Question, QString::fromLatin1(ApplicationTitle),
                                QString::fromLatin1(qs::advice::BootReturnQuestion),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes) StartBootReturn();
    });
    bootQuestion_ = box;
    // Not exec(): the notices keep being served while the question waits.
    box->open();
}

void TMainForm::StartBootReturn() {
    if (!Device || Busy()) return;
    ApplyButtonRule();  // a fresh look: it may have left while the question waited
    if (!Device->BootPresent.load(std::memory_order_acquire) || Device->MainPresent.load(std::memory_order_acquire))
        return;
    ReturnStatus = std::make_unique<StatusWindowSink>(this);
    ReturnLog = std::make_unique<qs::runlog::RunLog>(logPath_, "quickshifter-update", QS_PROJECT_VERSION);
    ReturnLog->Begin("recover", ControllerName());
    ReturnLogged = std::make_unique<qs::runlog::LoggedStatus>(*ReturnStatus, *ReturnLog);
    Device->SetTransactionObserver(ReturnLog.get());
    BootReturnRun = std::make_unique<qs::advice::BootReturnThread>(*Device, *ReturnLogged, clock_, [this] {
        QMetaObject::invokeMethod(this, "BootReturnEnded", Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, "WorkerEnded", Qt::QueuedConnection);
    });
}

void TMainForm::BootReturnEnded() {
    if (!BootReturnRun || !BootReturnRun->Finished()) return;
    const qs::advice::BootReturn outcome = BootReturnRun->Outcome();
    FinishReturnLog();
    BootReturnRun.reset();
    ReturnStatus.reset();
    ApplyButtonRule();
    if (bootResult_) bootResult_->close();
    auto* box = new QMessageBox(outcome == qs::advice::BootReturn::Back ? QMessageBox::Information
                                                                         : QMessageBox::Warning,
                                QString::fromLatin1(ApplicationTitle),
                                QString::fromStdString(qs::advice::BootReturnText(outcome)), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    bootResult_ = box;
    box->open();
}

void TMainForm::FinishReturnLog() {
    if (!ReturnLog || !BootReturnRun || !BootReturnRun->Finished()) return;
    if (Device) Device->SetTransactionObserver(nullptr);
    qs::advice::EndBootReturnLog(*ReturnLog, BootReturnRun->Outcome());
    ReturnLogged.reset();
    ReturnLog.reset();
}

void TMainForm::AfterWorkerEnded() {
    FinishRunLog();
    if (Worker && Worker->Finished() && !Busy()) OfferBootReturn();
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
    if (noticesWaiting_ || pollDue_) return false;
    return !dispatching_;
}

void TMainForm::ButtonInstallClick() {
    EndWorker();
    WorkerStatus = std::make_unique<StatusWindowSink>(this);
    WorkerLog = std::make_unique<qs::runlog::RunLog>(logPath_, "quickshifter-update", QS_PROJECT_VERSION);
    WorkerLog->Begin("install", ControllerName());
    WorkerLogged = std::make_unique<qs::runlog::LoggedStatus>(*WorkerStatus, *WorkerLog);
    if (Device) Device->SetTransactionObserver(WorkerLog.get());
    Worker = std::make_unique<Updatethread::TUpdateThread>(
        false, Device.get(), *WorkerLogged, clock_, backups_,
        // Queued by name: nothing the worker builds is left for the main thread to read.
        [this] { QMetaObject::invokeMethod(this, "WorkerEnded", Qt::QueuedConnection); });
}

// Frees the worker. A running one is waited for first, with the event loop still
// serving its status calls and the device notices; only a finished one is freed,
// whatever started or ended meanwhile further down the stack.
void TMainForm::EndWorker() {
    while (Busy()) WaitForWorkerEnd();
    FinishRunLog();
    Worker.reset();
    WorkerStatus.reset();
}

void TMainForm::WaitForWorkerEnd() {
    QEventLoop loop;
    connect(this, &TMainForm::WorkerEnded, &loop, &QEventLoop::quit);
    // The end is announced after Finished() turns true, so it cannot slip past
    // between this test and the loop. Clicks and close requests wait for the run
    // to end, as they would while the window is busy.
    if (Busy()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace Formmain

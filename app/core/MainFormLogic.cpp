#include "MainFormLogic.h"

#include "Advice.h"
#include "BootReturn.h"
#include "Clock.h"
#include "Motodevice.h"
#include "RunLog.h"
#include "StateFolder.h"
#include "Updatethread.h"
#include "WindowTexts.h"

namespace Formmain {

namespace {
// Without notices the button rule runs every 8 polls (2 s) while nothing waits.
constexpr unsigned RulePollEvery = 8;
}  // namespace

MainFormLogic::MainFormLogic(MainFormHost& host, hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes,
                             qs::BackupStore& backups)
    : host_(host), bus_(bus), clock_(clock), backups_(backups), logPath_(qs::LogPath()) {
    host_.EnableButton(false);
    device_ = std::make_unique<Motodevice::TRediDevice>(bus, clock, boxes, this);
    // On a test clock, time must not move on while a device notice waits for the
    // main thread: a run waiting for the controller's return would otherwise run
    // out its wait before the window has reconnected.
    manual_ = dynamic_cast<qs::ManualClock*>(&clock);
    if (manual_) probeId_ = manual_->AddIdleProbe([this] { return NoticesSettled(); });
    if (!device_->NotifyHandle()) StartPolling();
}

MainFormLogic::~MainFormLogic() { FormClose(); }

void MainFormLogic::FormShow() {
    ApplyButtonRule();
    OfferBootReturn();
}

void MainFormLogic::OnDeviceChange(hid::DeviceChange, const std::string&) {
    // Any device's arrival or removal: the controller may be among them.
    ApplyButtonRule();
    OfferBootReturn();
}

void MainFormLogic::DeviceNotice() {
    // A dispatch of the device link's own notices is under way (a box of the link
    // runs an event loop of its own): it applies the rule when it is done.
    if (dispatching_.load(std::memory_order_acquire)) return;
    ApplyButtonRule();
    OfferBootReturn();
}

void MainFormLogic::ApplyButtonRule() {
    // Grey while the link looks again: a box it shows runs the events meanwhile.
    if (enabled_) host_.EnableButton(false);
    enabled_ = false;
    if (device_ && device_->Connect() == 0 && device_->MainPresent.load(std::memory_order_acquire)) {
        enabled_ = true;
        host_.EnableButton(true);
    }
    ShowWhyDisabled();
}

void MainFormLogic::ShowWhyDisabled() {
    std::string why;
    // While a run goes on, the controller is away on purpose: no survey then.
    if (!enabled_ && device_ && !Busy()) why = WhyDisabled(bus_);
    tip_ = JoinLines(why, lastFailure_);
    host_.SetTip(tip_);
}

bool MainFormLogic::Busy() const {
    return (worker_ && !worker_->Finished()) || (returnRun_ && !returnRun_->Finished());
}

void MainFormLogic::ReportRunning() {
    const bool running = Busy();
    if (running == runningReported_) return;
    runningReported_ = running;
    host_.RunningChanged(running);
}

void MainFormLogic::ButtonInstallClick() {
    if (waiting_ || closed_) return;
    EndWorker();
    if (closeRequested_) {
        // Closing was asked for while the click waited: close instead of starting.
        closeRequested_ = false;
        host_.Close();
        return;
    }
    workerStatus_ = host_.MakeStatusDisplay();
    workerLog_ = MakeRunLog();
    workerLog_->Begin("install", ControllerNode(bus_));
    workerLogged_ = std::make_unique<qs::runlog::LoggedStatus>(*workerStatus_, *workerLog_);
    if (device_) device_->SetTransactionObserver(workerLog_.get());
    // The worker decides whether there is a controller to update; without one its
    // run ends at once.
    worker_ = std::make_unique<Updatethread::TUpdateThread>(false, device_.get(), *workerLogged_, clock_, backups_,
                                                            [this] { host_.Post([this] { WorkerEnded(); }); });
    ReportRunning();
}

// Frees the worker. A running one (or a running return from the boot loader) is
// waited for first, the host still serving the status calls and the device
// notices; only a finished one is freed, whatever started or ended meanwhile.
void MainFormLogic::EndWorker() {
    if (Busy()) {
        waiting_ = true;
        host_.ServeUntil([this] { return !Busy(); });
        waiting_ = false;
    }
    FinishRunLog();
    worker_.reset();
    workerStatus_.reset();
    ReportRunning();
}

void MainFormLogic::WorkerEnded() {
    if (!worker_ || !worker_->Finished()) return;
    FinishRunLog();
    ReportRunning();
    if (closed_) return;
    // The controller may sit in its boot loader now, or be back.
    ApplyButtonRule();
    OfferBootReturn();
}

std::unique_ptr<qs::runlog::RunLog> MainFormLogic::MakeRunLog() const {
    auto log = std::make_unique<qs::runlog::RunLog>(logPath_, LogProgramName, QS_PROJECT_VERSION);
    if (simulated_) log->MarkSimulated();
    return log;
}

void MainFormLogic::FinishRunLog() {
    if (!workerLog_ || !worker_ || !worker_->Finished()) return;
    if (device_) device_->SetTransactionObserver(nullptr);
    const bool main = device_ && device_->MainPresent.load(std::memory_order_acquire);
    const bool boot = device_ && device_->BootPresent.load(std::memory_order_acquire);
    const std::string cause = EndInstallLog(*workerLog_, *worker_, main, boot);
    if (worker_->Ran()) lastFailure_ = worker_->Result() == 0 ? std::string() : Formmain::LastFailure(cause, logPath_);
    workerLogged_.reset();
    workerLog_.reset();
    ShowWhyDisabled();
}

bool MainFormLogic::BootOnly() const {
    return device_ && device_->BootPresent.load(std::memory_order_acquire) &&
           !device_->MainPresent.load(std::memory_order_acquire);
}

void MainFormLogic::OfferBootReturn() {
    if (closed_) return;
    if (!BootOnly()) {
        asked_ = false;  // it left: ask again when it comes back
        if (asking_ && !withdrawn_) {
            withdrawn_ = true;  // the question no longer applies
            host_.WithdrawQuestion();
        }
        return;
    }
    if (asked_ || askPosted_ || asking_ || Busy()) return;
    asked_ = true;
    askPosted_ = true;
    host_.Post([this] { AskBootReturn(); });
}

void MainFormLogic::AskBootReturn() {
    askPosted_ = false;
    if (closed_ || !BootOnly() || Busy()) {
        asked_ = false;
        return;
    }
    asking_ = true;
    withdrawn_ = false;
    host_.Ask(BootReturnQuestion);
}

void MainFormLogic::QuestionAnswered(bool yes) {
    if (!asking_) return;
    asking_ = false;
    if (yes && !withdrawn_) StartBootReturn();
}

void MainFormLogic::StartBootReturn() {
    if (closed_ || !device_ || Busy()) return;
    ApplyButtonRule();  // a fresh look: it may have left while the question waited
    if (!BootOnly()) return;
    returnRun_.reset();
    returnStatus_ = host_.MakeStatusDisplay();
    returnLog_ = MakeRunLog();
    returnLog_->Begin("recover", ControllerNode(bus_));
    returnLogged_ = std::make_unique<qs::runlog::LoggedStatus>(*returnStatus_, *returnLog_);
    device_->SetTransactionObserver(returnLog_.get());
    returnRun_ = std::make_unique<Updatethread::BootReturnThread>(
        *device_, *returnLogged_, clock_, [this] { host_.Post([this] { BootReturnEnded(); }); });
    ReportRunning();
}

void MainFormLogic::BootReturnEnded() {
    if (!returnRun_ || !returnRun_->Finished()) return;
    const Updatethread::BootReturn outcome = returnRun_->Outcome();
    FinishReturnLog();
    returnRun_.reset();
    returnStatus_.reset();
    ReportRunning();
    if (closed_) return;
    ApplyButtonRule();
    host_.Tell(qs::advice::BootReturnText(outcome), outcome != Updatethread::BootReturn::Back);
}

void MainFormLogic::FinishReturnLog() {
    if (!returnLog_ || !returnRun_ || !returnRun_->Finished()) return;
    if (device_) device_->SetTransactionObserver(nullptr);
    EndBootReturnLog(*returnLog_, returnRun_->Outcome());
    returnLogged_.reset();
    returnLog_.reset();
}

bool MainFormLogic::CloseRequested() {
    if (waiting_) {
        closeRequested_ = true;  // closes once the run has ended
        return false;
    }
    FormClose();
    return true;
}

void MainFormLogic::FormClose() {
    if (closed_) return;
    closed_ = true;
    if (asking_ && !withdrawn_) {
        withdrawn_ = true;
        host_.WithdrawQuestion();
    }
    EndWorker();
    BootReturnEnded();  // a return that ended unseen is logged too
    ReleaseDevice();
}

void MainFormLogic::ReleaseDevice() {
    StopPolling();
    if (manual_ && probeId_) {
        manual_->RemoveIdleProbe(probeId_);
        probeId_ = 0;
    }
    // No wake-up comes once the device (and its subscription) is gone.
    device_.reset();
}

void MainFormLogic::OnNoticesWaiting() {
    // Any thread. One posted call serves whatever waits by the time it runs.
    if (!noticesWaiting_.exchange(true)) host_.Post([this] { ServeNotices(); });
}

void MainFormLogic::ServeNotices() {
    if (!device_ || !device_->NotifyHandle()) {
        noticesWaiting_ = false;
        return;
    }
    // A message box of the device link runs an event loop of its own; the notices
    // that arrive meanwhile wait for this dispatch to end.
    if (dispatching_) return;
    dispatching_ = true;
    noticesWaiting_ = false;
    struct Resume {
        MainFormLogic* logic;
        ~Resume() {
            logic->dispatching_ = false;
            if (logic->noticesWaiting_) logic->host_.Post([l = logic] { l->ServeNotices(); });
        }
    } resume{this};
    device_->NotifyHandle()->Dispatch();
}

bool MainFormLogic::NoticesSettled() const {
    // In this order: ServeNotices marks itself busy before it takes the notices on.
    if (noticesWaiting_ || pollDue_) return false;
    return !dispatching_;
}

void MainFormLogic::StartPolling() {
    std::lock_guard lock(pollMutex_);
    polling_ = true;
    pollId_ = clock_.CallAt(clock_.Now() + Motodevice::NoNoticeReconnectInterval, [this] {
        // On the clock's thread: only hand over to the main thread.
        pollDue_ = true;
        host_.Post([this] { ServePoll(); });
    });
}

void MainFormLogic::StopPolling() {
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

void MainFormLogic::ServePoll() {
    {
        std::lock_guard lock(pollMutex_);
        if (!polling_) {
            pollDue_ = false;
            return;
        }
    }
    if (device_ && !dispatching_) {
        ++polls_;
        if (device_->PresenceWaitActive()) {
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

}  // namespace Formmain

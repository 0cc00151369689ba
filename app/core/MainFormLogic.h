// The main window's behaviour, whichever toolkit draws the window. It owns the
// controller link (TRediDevice) for the window's whole life and decides
// everything around "Install Update":
//   - the button rule: enabled exactly while the controller is connected in its
//     normal personality, decided when the window is shown and on every device
//     notice, and, where the bus gives no notices, on a timer of the clock;
//   - the tooltip that says why the button is grey, and what the last failed
//     install was;
//   - the install: one worker per click, its status window, its run log;
//   - the offer to bring back a controller found only as its boot loader, the
//     return itself and its outcome;
//   - closing while a run goes on.
// The host (MainFormHost) turns the toolkit's events into calls of FormShow,
// ButtonInstallClick, QuestionAnswered and CloseRequested, and does what the
// logic asks of it. All of it runs on the main thread except where noted.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "HidBus.h"
#include "MainFormHost.h"

namespace Motodevice {
class TRediDevice;
}
namespace Updatethread {
class TUpdateThread;
class BootReturnThread;
}  // namespace Updatethread
namespace qs {
class BackupStore;
class Clock;
class ManualClock;
class MessageBoxSink;
namespace runlog {
class RunLog;
class LoggedStatus;
}  // namespace runlog
}  // namespace qs

namespace Formmain {

// The program's name in the run log.
inline constexpr const char* LogProgramName = "quickshifter-update";

class MainFormLogic final : public hid::NoticeReceiver {
public:
    // The host, bus, clock, message-box sink and backup store must outlive it.
    // Create it once the host can take calls: the device link starts at once.
    MainFormLogic(MainFormHost& host, hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes,
                  qs::BackupStore& backups);
    // FormClose, if it did not run.
    ~MainFormLogic() override;
    MainFormLogic(const MainFormLogic&) = delete;
    MainFormLogic& operator=(const MainFormLogic&) = delete;

    // --- events from the host ---
    // The window is shown: the button rule and the offer about the boot loader.
    void FormShow();
    // Frees the previous worker (waiting for a running one, or a running return
    // from the boot loader, while the host serves the events), then starts a new
    // one. Ignored while such a wait is going on and once closed.
    void ButtonInstallClick();
    // The answer to the question the host was asked to show.
    void QuestionAnswered(bool yes);
    // Yes to the question: asks the boot loader to start the controller's
    // application and waits for it with the status window open.
    void StartBootReturn();
    // A device notice the host receives itself (a system broadcast).
    void DeviceNotice();
    // The user (or the system) asks to close the window. True: closed now, after
    // the runs ended. False while a click waits for a run to end: the window
    // closes through MainFormHost::Close once that wait is over.
    bool CloseRequested();
    // Waits for the runs to end, takes back an open question, ends the run logs
    // and releases the device. Safe to call again.
    void FormClose();

    // --- from the device link (any thread for OnNoticesWaiting) ---
    void OnDeviceChange(hid::DeviceChange change, const std::string& path) override;
    void OnNoticesWaiting() override;

    // --- what the window shows ---
    bool ButtonEnabled() const { return enabled_; }
    // The tooltip's text: why the button is grey and the last failure; empty when neither.
    const std::string& TipText() const { return tip_; }
    // What the last install's failure was and where its log is; empty after a success.
    const std::string& LastFailure() const { return lastFailure_; }
    // True while the question about the boot loader is open.
    bool Asking() const { return asking_; }
    // True while an install or a return from the boot loader runs.
    bool Busy() const;
    bool Closed() const { return closed_; }

    // Null once FormClose has released it.
    Motodevice::TRediDevice* Device() const { return device_.get(); }
    // The last worker started; it stays after its run until the next click or FormClose.
    Updatethread::TUpdateThread* Worker() const { return worker_.get(); }

    // The run log that installs and returns from the boot loader append to (by
    // default the one in the user's state folder); empty: none.
    void SetLogPath(const std::filesystem::path& path) { logPath_ = path; }
    const std::filesystem::path& LogPath() const { return logPath_; }
    // The bus is the simulated controller's (a demo): every entry of the run logs
    // says so, so that no one takes them for the owner's hardware.
    void SetSimulated(bool simulated) { simulated_ = simulated; }
    bool Simulated() const { return simulated_; }

private:
    void ApplyButtonRule();
    void ShowWhyDisabled();
    bool BootOnly() const;
    // Asks once whether to bring back a controller present only as its boot
    // loader, while nothing runs (posted: never inside a notice's dispatch); asks
    // again only after it has left and come back. An open question whose
    // controller left is taken back.
    void OfferBootReturn();
    void AskBootReturn();
    void BootReturnEnded();
    void WorkerEnded();
    void EndWorker();
    // Writes the end of a finished install into its log and keeps its failure.
    void FinishRunLog();
    // The same for a finished return from the boot loader.
    void FinishReturnLog();
    void ReportRunning();
    void ServeNotices();
    bool NoticesSettled() const;
    // Without device notices: a clock call every NoNoticeReconnectInterval posts
    // ServePoll, which reconnects while a run waits for the controller and runs
    // the button rule every few polls otherwise.
    void StartPolling();
    void StopPolling();
    void ServePoll();
    void ReleaseDevice();
    // A run log for one run, marked when the bus is simulated.
    std::unique_ptr<qs::runlog::RunLog> MakeRunLog() const;

    MainFormHost& host_;
    hid::Bus& bus_;
    qs::Clock& clock_;
    qs::BackupStore& backups_;
    std::filesystem::path logPath_;
    bool simulated_ = false;
    std::unique_ptr<Motodevice::TRediDevice> device_;

    bool enabled_ = false;
    std::string tip_;
    std::string lastFailure_;

    // The install: its status window outlives the worker it serves.
    std::unique_ptr<qs::StatusSink> workerStatus_;
    std::unique_ptr<qs::runlog::RunLog> workerLog_;
    std::unique_ptr<qs::runlog::LoggedStatus> workerLogged_;
    std::unique_ptr<Updatethread::TUpdateThread> worker_;
    // The return from the boot loader, likewise.
    std::unique_ptr<qs::StatusSink> returnStatus_;
    std::unique_ptr<qs::runlog::RunLog> returnLog_;
    std::unique_ptr<qs::runlog::LoggedStatus> returnLogged_;
    std::unique_ptr<Updatethread::BootReturnThread> returnRun_;

    bool asked_ = false;      // asked since the boot loader came
    bool askPosted_ = false;
    bool asking_ = false;     // the question is open
    bool withdrawn_ = false;  // the open question no longer applies
    bool waiting_ = false;    // a click waits for a run to end
    bool closeRequested_ = false;
    bool closed_ = false;
    bool runningReported_ = false;

    std::atomic<bool> noticesWaiting_{false};  // a ServeNotices call is posted or due
    std::atomic<bool> dispatching_{false};     // read by the clock's idle probe on other threads
    std::mutex pollMutex_;
    bool polling_ = false;              // guarded by pollMutex_
    uint64_t pollId_ = 0;               // guarded by pollMutex_
    std::atomic<bool> pollDue_{false};  // a ServePoll call is posted
    unsigned polls_ = 0;
    qs::ManualClock* manual_ = nullptr;
    uint64_t probeId_ = 0;
};

}  // namespace Formmain

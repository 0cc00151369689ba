// TMainForm: the program's one main window. It owns the controller link
// (TRediDevice) for its whole life, keeps "Install Update" enabled exactly while
// the controller is connected in its normal personality, and starts one update
// worker per click.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "HidBus.h"
#include "ui_Formmain.h"


namespace Motodevice {
class TRediDevice;
}
namespace Updatethread {
class TUpdateThread;
}
namespace qs {
class BackupStore;
namespace advice {
class BootReturnThread;
}
namespace runlog {
class RunLog;
class LoggedStatus;
}
class Clock;
class ManualClock;
class MessageBoxSink;
}  // namespace qs

namespace Formmain {

inline constexpr const char* ApplicationTitle = "Torvix - Quick Shifter Update";

class StatusWindowSink;

class TMainForm : public QWidget, public Ui::MainForm, public hid::NoticeReceiver {
    Q_OBJECT

public:
    // The bus, clock, message-box sink and backup store must outlive the window.
    TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, qs::BackupStore& backups,
              QWidget* parent = nullptr);
    // Ends a worker and releases the device if the window was never closed.
    ~TMainForm() override;

    // Shown: the button rule.
    void FormShow();
    // Closing: ends the worker (waiting for a running one), then releases the
    // device. Safe to call again.
    void FormClose();

    // An arrival or removal notice of any HID device: the button rule.
    void OnDeviceChange(hid::DeviceChange change, const std::string& path) override;
    // Any thread: queues one call of ServeNotices on this window's thread.
    void OnNoticesWaiting() override;

    // Null once FormClose has released it.
    Motodevice::TRediDevice* CurrentDevice() const { return Device.get(); }
    // The last worker started; it stays after its run until the next click or FormClose.
    Updatethread::TUpdateThread* CurrentWorker() const { return Worker.get(); }
    // The current worker's status display; null when no worker was started.
    StatusWindowSink* CurrentStatus() const { return WorkerStatus.get(); }

    // The open question whether to bring the controller back from its boot loader,
    // else null; and the open box with the outcome of the last attempt, else null.
    QMessageBox* BootReturnQuestion() const { return bootQuestion_; }
    QMessageBox* BootReturnResult() const { return bootResult_; }
    // True while an update or a return from the boot loader runs.
    bool Busy() const;

    // The run log that installs and returns from the boot loader append to (by
    // default the one in the user's state folder); empty: none.
    void SetLogPath(const std::filesystem::path& path) { logPath_ = path; }
    const std::filesystem::path& LogPath() const { return logPath_; }
    // What the last install's failure was and where its log is; empty after a success.
    const QString& LastFailure() const { return lastFailure_; }

public slots:
    // Frees the previous worker (waiting for a running one while still serving its
    // status calls and the device notices), then starts a new one.
    void ButtonInstallClick();
    // Yes to the question: asks the boot loader to start the controller's
    // application and waits for it with the status window open.
    void StartBootReturn();

signals:
    // A worker's run has ended (queued to the main thread).
    void WorkerEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    // A return from the boot loader has ended: its outcome in a box, then the button rule.
    void BootReturnEnded();
    // A worker's run has ended: the controller may sit in its boot loader now.
    void AfterWorkerEnded();

private:
    void ApplyButtonRule();
    // Asks once whether to bring back a controller present only as its boot
    // loader, while nothing runs; asks again only after it has left and come back.
    void OfferBootReturn();
    // The tooltip of the button and of the panel behind it: why the button is
    // disabled, with the remedy; empty while it is enabled.
    void ShowWhyDisabled(bool enabled);
    // The controller's device node as the user knows it, for the log.
    std::string ControllerName();
    // Writes the end of a finished install into its log and keeps its failure.
    void FinishRunLog();
    // The same for a finished return from the boot loader.
    void FinishReturnLog();
    void ServeNotices();
    void EndWorker();
    void WaitForWorkerEnd();
    bool NoticesSettled() const;
    void ReleaseDevice();

    hid::Bus& bus_;
    qs::Clock& clock_;
    qs::BackupStore& backups_;
    std::unique_ptr<Motodevice::TRediDevice> Device;
    std::unique_ptr<StatusWindowSink> WorkerStatus;  // outlives the worker it serves
    std::unique_ptr<qs::runlog::RunLog> WorkerLog;
    std::unique_ptr<qs::runlog::LoggedStatus> WorkerLogged;
    std::unique_ptr<qs::runlog::RunLog> ReturnLog;
    std::unique_ptr<qs::runlog::LoggedStatus> ReturnLogged;
    std::filesystem::path logPath_;
    QString lastFailure_;
    std::unique_ptr<Updatethread::TUpdateThread> Worker;
    std::unique_ptr<StatusWindowSink> ReturnStatus;  // outlives the run it serves
    std::unique_ptr<qs::advice::BootReturnThread> BootReturnRun;
    bool bootAsked_ = false;
    QPointer<QMessageBox> bootQuestion_;
    QPointer<QMessageBox> bootResult_;

    std::atomic<bool> noticesWaiting_{false};  // a ServeNotices call is queued or due
    // Without device notices: a clock call every NoNoticeReconnectInterval queues
    // ServePoll, which reconnects while a run waits for the controller and runs the
    // button rule every RulePollEvery-th time otherwise.
    void StartPolling();
    void StopPolling();
    void ServePoll();
    std::mutex pollMutex_;
    bool polling_ = false;   // guarded by pollMutex_
    uint64_t pollId_ = 0;    // guarded by pollMutex_
    std::atomic<bool> pollDue_{false};  // a ServePoll call is queued
    unsigned polls_ = 0;     // main thread only
    std::atomic<bool> dispatching_{false};
    qs::ManualClock* manual_ = nullptr;
    uint64_t probeId_ = 0;
};

}  // namespace Formmain

// TMainForm: the program's one main window. It owns the controller link
// (TRediDevice) for its whole life, keeps "Install Update" enabled exactly while
// the controller is connected in its normal personality, and starts one update
// worker per click.
#pragma once

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "HidBus.h"
#include "ui_Formmain.h"

class QSocketNotifier;

namespace Motodevice {
class TRediDevice;
}
namespace Updatethread {
class TUpdateThread;
}
namespace qs {
class BackupStore;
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

    // Null once FormClose has released it.
    Motodevice::TRediDevice* CurrentDevice() const { return Device.get(); }
    // The last worker started; it stays after its run until the next click or FormClose.
    Updatethread::TUpdateThread* CurrentWorker() const { return Worker.get(); }
    // The current worker's status display; null when no worker was started.
    StatusWindowSink* CurrentStatus() const { return WorkerStatus.get(); }

public slots:
    // Frees the previous worker (waiting for a running one while still serving its
    // status calls and the device notices), then starts a new one.
    void ButtonInstallClick();

signals:
    // A worker's run has ended (queued to the main thread).
    void WorkerEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyButtonRule();
    void ServeNotices();
    void EndWorker();
    void WaitForWorkerEnd();
    bool NoticesSettled() const;
    void ReleaseDevice();

    qs::Clock& clock_;
    qs::BackupStore& backups_;
    std::unique_ptr<Motodevice::TRediDevice> Device;
    std::unique_ptr<StatusWindowSink> WorkerStatus;  // outlives the worker it serves
    std::unique_ptr<Updatethread::TUpdateThread> Worker;

    QSocketNotifier* Notices = nullptr;
    std::atomic<int> noticeFd_{-1};
    std::atomic<bool> dispatching_{false};
    qs::ManualClock* manual_ = nullptr;
    uint64_t probeId_ = 0;
};

}  // namespace Formmain

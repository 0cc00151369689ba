// TMainForm on Win32: the program's one main window. It owns the controller
// link (TRediDevice) for its whole life, registers itself for device notices,
// keeps "Install Update" enabled exactly while the controller is connected in
// its normal personality, and starts one update worker per click.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "FormBuilder.h"
#include "HidBus.h"
#include "MainThreadCalls.h"
#include "WindowHelp.h"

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

class StatusWindowSink;

class TMainForm final : public hid::NoticeReceiver {
public:
    // The bus, clock, message-box sink, main-thread calls and backup store must
    // outlive the window.
    // `dialogs` (the question about the boot loader and its outcome) too; null:
    // the system's message boxes.
    TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, Forms::MainThreadCalls& mainThread,
              qs::BackupStore& backups, Dialogs* dialogs = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    HWND Handle() const { return hwnd_; }
    Xi::win::XiButton* ButtonInstall() const { return buttonInstall_; }

    // Also hands every status text to `echo` (main thread), for a demo's log.
    void SetStatusEcho(std::function<void(const std::string&)> echo) {
        statusEcho_ = echo;
        help_->SetStatusEcho(std::move(echo));
    }
    // The tooltip, the run log and the offer to leave the boot loader.
    WindowHelp& Help() const { return *help_; }
    // True while an install or a return from the boot loader runs.
    bool Busy() const;

    // Shows the window and applies the button rule.
    void Show(int showCommand);
    void FormShow();
    // Ends the worker (waiting for a running one), then releases the device.
    void FormClose();
    void ButtonInstallClick();

    // A notice of any HID device from the device link's own subscription.
    void OnDeviceChange(hid::DeviceChange change, const std::string& path) override;
    // Notices wait: the window's thread dispatches them.
    void OnNoticesWaiting() override;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void ApplyButtonRule();
    void EndWorker();
    void ReleaseDevice();
    bool NoticesSettled() const;

    hid::Bus& bus_;
    qs::Clock& clock_;
    qs::BackupStore& backups_;
    Forms::MainThreadCalls& mainThread_;
    HWND hwnd_ = nullptr;
    HDEVNOTIFY deviceNotify_ = nullptr;
    std::unique_ptr<Forms::BuiltForm> form_;
    Xi::win::XiButton* buttonInstall_ = nullptr;
    std::unique_ptr<Motodevice::TRediDevice> Device;
    std::unique_ptr<StatusWindowSink> WorkerStatus;  // outlives the worker it serves
    std::unique_ptr<Updatethread::TUpdateThread> Worker;
    SystemDialogs systemDialogs_;
    std::unique_ptr<WindowHelp> help_;  // before the worker and the device go
    std::function<void(const std::string&)> statusEcho_;
    qs::ManualClock* manual_ = nullptr;
    uint64_t probeId_ = 0;
    std::atomic<bool> dispatching_{false};  // read by the clock's idle probe on other threads
    bool waitingForWorker_ = false;
    bool closeRequested_ = false;  // while waiting for the worker
    bool closed_ = false;
};

}  // namespace Formmain

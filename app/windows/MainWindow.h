// TMainForm on Win32: the program's one main window. It hosts the main window's
// behaviour (MainFormLogic, which owns the controller link and decides the
// button, its tooltip, the installs and the offer about the boot loader) and
// does what Win32 must: the window and its layout, the device broadcasts, the
// tooltip control, message boxes, the status window and the message loop.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FormBuilder.h"
#include "HidBus.h"
#include "MainFormHost.h"
#include "MainFormLogic.h"
#include "MainThreadCalls.h"
#include "SleepBlock.h"
#include "WindowHelp.h"

namespace qs {
class BackupStore;
class Clock;
class MessageBoxSink;
}  // namespace qs

namespace Formmain {

class TMainForm final : private MainFormHost {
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
    const Forms::BuiltForm& Form() const { return *form_; }
    Xi::win::XiButton* ButtonInstall() const { return buttonInstall_; }
    const ButtonTip& Tip() const { return *tip_; }
    MainFormLogic& Logic() const { return *logic_; }

    // Also hands every status text to `echo` (main thread), for a demo's log.
    void SetStatusEcho(std::function<void(const std::string&)> echo) { statusEcho_ = std::move(echo); }

    // Shows the window and applies the button rule.
    void Show(int showCommand);
    void FormShow() { logic_->FormShow(); }
    // Ends the worker (waiting for a running one), then releases the device.
    void FormClose() { logic_->FormClose(); }
    void ButtonInstallClick() { logic_->ButtonInstallClick(); }

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void RunPosted();

    // MainFormHost
    void EnableButton(bool enabled) override;
    void SetTip(const std::string& text) override;
    std::unique_ptr<qs::StatusSink> MakeStatusDisplay() override;
    void Ask(const std::string& text) override;
    void WithdrawQuestion() override;
    void Tell(const std::string& text, bool warning) override;
    void Post(std::function<void()> fn) override;
    void ServeUntil(const std::function<bool()>& done) override;
    void Close() override;
    // While a run goes on: the session's end is held off with a reason shown to
    // the user, and the system is kept from sleeping.
    void RunningChanged(bool running) override;

    Forms::MainThreadCalls& mainThread_;
    HWND hwnd_ = nullptr;
    HDEVNOTIFY deviceNotify_ = nullptr;
    std::unique_ptr<Forms::BuiltForm> form_;
    Xi::win::XiButton* buttonInstall_ = nullptr;
    std::unique_ptr<ButtonTip> tip_;
    SystemDialogs systemDialogs_;
    Dialogs& dialogs_;
    std::function<void(const std::string&)> statusEcho_;
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;  // guarded by postedMutex_
    std::unique_ptr<MainFormLogic> logic_;
    std::optional<qs::SleepBlock> awake_;  // held on this thread while a run goes on
};

}  // namespace Formmain

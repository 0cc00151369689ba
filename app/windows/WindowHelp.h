// What the Win32 main window does around its install button beyond the button
// rule: a tooltip on the button and the panel behind it that says why the button
// is grey (and what the last failed install was), the run log of every install
// and every return from the boot loader, and the offer to bring back a controller
// that sits in its boot loader. The texts and the log's lines come from advice/
// and runlog/, shared with the Qt window and the command line.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "HidBus.h"
#include "MainThreadCalls.h"
#include "StatusSink.h"

namespace Motodevice {
class TRediDevice;
}
namespace Updatethread {
class TUpdateThread;
}
namespace qs {
class Clock;
namespace advice {
class BootReturnThread;
}
namespace runlog {
class RunLog;
class LoggedStatus;
}  // namespace runlog
}  // namespace qs

namespace Formmain {

class StatusWindowSink;

// The question about the boot loader and the box with its outcome.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal Yes/No question owned by `owner`; true for Yes.
    virtual bool AskYesNo(HWND owner, const std::string& text) = 0;
    // Takes back an open question of `owner` (as if answered No).
    virtual void Withdraw(HWND owner) = 0;
    // A modal box with an OK button.
    virtual void Tell(HWND owner, const std::string& text, bool warning) = 0;
};

// The system's message boxes, titled with the application's title.
class SystemDialogs final : public Dialogs {
public:
    bool AskYesNo(HWND owner, const std::string& text) override;
    void Withdraw(HWND owner) override;
    void Tell(HWND owner, const std::string& text, bool warning) override;
};

// A standard tooltip control on two windows, showing one text on both; nothing
// while the text is empty. Shown also while another window is active.
class ButtonTip {
public:
    ButtonTip(HWND owner, HWND button, HWND panel);
    ~ButtonTip();
    ButtonTip(const ButtonTip&) = delete;
    ButtonTip& operator=(const ButtonTip&) = delete;

    void SetText(const std::string& text);
    HWND Handle() const { return tip_; }
    // The text the tooltip control holds for `tool` (the button or the panel).
    std::u16string TextOf(HWND tool) const;
    // True while the control shows its tips.
    bool Active() const { return active_; }

private:
    HWND tip_ = nullptr;
    HWND tools_[2] = {};
    std::u16string text_;
    bool active_ = false;
};

class WindowHelp {
public:
    struct Hooks {
        std::function<Motodevice::TRediDevice*()> device;  // null once released
        std::function<bool()> installRunning;
        std::function<void()> applyButtonRule;
        std::function<void(const std::string&)> statusEcho;
    };
    // Everything given must outlive it.
    WindowHelp(HWND window, HWND button, HWND panel, hid::Bus& bus, qs::Clock& clock,
               Forms::MainThreadCalls& mainThread, Dialogs& dialogs, Hooks hooks);
    // Close() first.
    ~WindowHelp();
    WindowHelp(const WindowHelp&) = delete;
    WindowHelp& operator=(const WindowHelp&) = delete;

    // The run log that installs and returns from the boot loader append to (by
    // default the one in the user's state folder); empty: none.
    void SetLogPath(const std::filesystem::path& path) { logPath_ = path; }
    const std::filesystem::path& LogPath() const { return logPath_; }
    void SetStatusEcho(std::function<void(const std::string&)> echo) { hooks_.statusEcho = std::move(echo); }

    // After each run of the button rule: the tooltip names why the button is
    // disabled (no survey while a run goes on: the controller is away on purpose)
    // and the last install's failure.
    void ButtonRuleApplied(bool enabled);
    // An install starts on the device: the log begins; the worker reports its
    // status texts through the returned sink (valid until InstallEnded).
    qs::StatusSink& BeginInstall(qs::StatusSink& status);
    // The install's worker has finished: the log ends, the failure is kept for the tooltip.
    void InstallEnded(const Updatethread::TUpdateThread& worker);

    // When only the boot loader is present and nothing runs, asks once (posted,
    // so the question never runs inside a notice's dispatch); asks again only after
    // the controller has left and come back. An open question is taken back when
    // the boot loader leaves.
    void OfferBootReturn();
    // True while a return from the boot loader runs.
    bool Returning() const;
    // The tooltip's text: why the button is disabled and the last failure; empty when neither.
    const std::string& TipText() const { return tipText_; }
    const std::string& LastFailure() const { return lastFailure_; }
    const ButtonTip& Tip() const { return *tip_; }

    // Waits for a running return from the boot loader (serving the messages but
    // not the user's input) and ends its log. Safe to call again.
    void Close();

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void AskBootReturn();
    void StartBootReturn();
    void BootReturnEnded();
    bool BootOnly() const;
    bool Busy() const;

    HWND window_;
    hid::Bus& bus_;
    qs::Clock& clock_;
    Forms::MainThreadCalls& mainThread_;
    Dialogs& dialogs_;
    Hooks hooks_;
    HWND messages_ = nullptr;  // a message-only window of its own for the posted steps
    std::unique_ptr<ButtonTip> tip_;
    std::filesystem::path logPath_;
    std::string tipText_;
    std::string lastFailure_;
    std::unique_ptr<qs::runlog::RunLog> installLog_;
    std::unique_ptr<qs::runlog::LoggedStatus> installLogged_;
    std::unique_ptr<StatusWindowSink> returnStatus_;  // outlives the run it serves
    std::unique_ptr<qs::runlog::RunLog> returnLog_;
    std::unique_ptr<qs::runlog::LoggedStatus> returnLogged_;
    std::unique_ptr<qs::advice::BootReturnThread> returnRun_;
    bool asked_ = false;      // asked since the boot loader came
    bool askPosted_ = false;
    bool asking_ = false;     // the question is open
    bool withdrawn_ = false;  // the open question no longer applies
    bool closed_ = false;
};

}  // namespace Formmain

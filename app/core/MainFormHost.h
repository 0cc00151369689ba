// What the main window's behaviour (MainFormLogic) asks of the window that hosts
// it: the Qt window on Linux, the Win32 one on Windows, a fake in the tests. Only
// what a toolkit must do: the button, the tooltip, the status window, message
// boxes and the main thread's event loop. Every decision stays with the logic.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "StatusSink.h"

namespace Formmain {

class MainFormHost {
public:
    virtual ~MainFormHost() = default;

    // "Install Update" enabled or grey.
    virtual void EnableButton(bool enabled) = 0;
    // The tooltip of the button and of the panel behind it (a grey button gets no
    // pointer events: the panel shows the same text); empty: no tooltip.
    virtual void SetTip(const std::string& text) = 0;

    // The status window of one run, which shows, changes and hides the window. Its
    // calls come from the run's own thread and are carried out on the main thread
    // before they return. It outlives the run it serves.
    virtual std::unique_ptr<qs::StatusSink> MakeStatusDisplay() = 0;

    // Opens a Yes/No question owned by the window. Its answer comes back through
    // MainFormLogic::QuestionAnswered, from within this call (a modal box) or
    // later (a box left open while the events go on).
    virtual void Ask(const std::string& text) = 0;
    // Takes the open question back; it is then answered No.
    virtual void WithdrawQuestion() = 0;
    // A box with an OK button: information, or a warning.
    virtual void Tell(const std::string& text, bool warning) = 0;

    // Any thread: runs `fn` on the main thread later, from its event loop. A call
    // still queued when the window goes is dropped.
    virtual void Post(std::function<void()> fn) = 0;
    // Main thread: serves the events (the posted calls, the status calls, painting,
    // but not the user's input) until `done` holds. `done` is tested again after
    // every posted call.
    virtual void ServeUntil(const std::function<bool()>& done) = 0;
    // Closes the window as the user would; asked for when a close had to wait for
    // a run to end. May close later, from the event loop.
    virtual void Close() = 0;

    // A run on the controller (an install or a return from the boot loader) has
    // started or ended. While one runs the controller must not lose its host: a
    // host holds off the session's end, sleep and logoff here.
    virtual void RunningChanged(bool /*running*/) {}
};

}  // namespace Formmain

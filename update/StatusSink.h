// How the update worker shows its one line of progress.
//
// Each call is made on the worker thread and returns only once the front end has
// carried it out (the window front end runs it on its main thread and waits; the
// command line prints at once). The worker is blocked meanwhile, so a front end may
// keep a reference to `text` for the length of the call.
#pragma once

#include <string>

namespace qs {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Opens the status window (replacing one still open) with `text`.
    virtual void ShowStatusWindow(const std::string& text) = 0;
    // Shows `text` in the open status window; does nothing when none is open.
    virtual void UpdateStatusWindow(const std::string& text) = 0;
    // Closes and frees the status window, if one is open.
    virtual void CloseStatusWindow() = 0;
};

}  // namespace qs

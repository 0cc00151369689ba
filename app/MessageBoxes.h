// How the device link's system failures reach the user in the window program.
#pragma once

#include "MainThread.h"
#include "MessageBoxSink.h"

namespace Formmain {

// A modal box without owner window, with an OK button, the caption and the text
// as given. Shown on the main thread whichever thread reports the failure.
class MessageBoxes final : public qs::MessageBoxSink {
public:
    MessageBoxes() = default;  // create it on the main thread
    void Show(const std::string& text, const std::string& caption) override;

private:
    Forms::MainThreadCalls mainThread_;
};

}  // namespace Formmain

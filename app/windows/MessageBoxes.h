// How the device link's system failures reach the user in the Win32 program.
#pragma once

#include "MainThreadCalls.h"
#include "MessageBoxSink.h"

namespace Formmain {

// A modal box without owner window, with an OK button, the caption and the text
// as given. Shown on the main thread whichever thread reports the failure.
class MessageBoxes final : public qs::MessageBoxSink {
public:
    explicit MessageBoxes(Forms::MainThreadCalls& mainThread) : mainThread_(mainThread) {}
    void Show(const std::string& text, const std::string& caption) override;

private:
    Forms::MainThreadCalls& mainThread_;
};

}  // namespace Formmain

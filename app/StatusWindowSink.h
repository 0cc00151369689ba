// The worker's status display in the window program: each call is carried out on
// the main thread, in the status window (TMsgForm), while the worker waits for it.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "Formmsg.h"
#include "MainThread.h"
#include "StatusSink.h"

namespace Formmain {

class StatusWindowSink final : public qs::StatusSink {
public:
    // Create it on the main thread; the status windows it opens are centred over
    // `mainForm`. One sink serves one worker run.
    explicit StatusWindowSink(QWidget* mainForm);
    ~StatusWindowSink() override;

    void ShowStatusWindow(const std::string& text) override;
    void UpdateStatusWindow(const std::string& text) override;
    void CloseStatusWindow() override;

    // The open status window, null when none (main thread only).
    Formmsg::TMsgForm* StatusWindow() const { return StatusWindow_.get(); }

private:
    Forms::MainThreadCalls mainThread_;
    QPointer<QWidget> mainForm_;
    std::unique_ptr<Formmsg::TMsgForm> StatusWindow_;
};

}  // namespace Formmain

/*
 * Carries each status call over to the main thread through MainThreadCalls and applies it there to
 * the one TMsgForm the sink owns, parented to the main form.
 */
#include "StatusWindowSink.h"

#include <QString>

namespace Formmain {

StatusWindowSink::StatusWindowSink(QWidget* mainForm) : mainForm_(mainForm) {}

StatusWindowSink::~StatusWindowSink() = default;

void StatusWindowSink::ShowStatusWindow(const std::string& text) {
    // Capturing text by reference needs Run to return only after the call has run.
    mainThread_.Run([this, &text] {
        // A window still open is destroyed before the new one is made, so at most one exists.
        StatusWindow_.reset();
        StatusWindow_ = std::make_unique<Formmsg::TMsgForm>(mainForm_.data());
        StatusWindow_->SetStatusText(QString::fromStdString(text));
        StatusWindow_->show();
        StatusWindow_->repaint();
    });
}

void StatusWindowSink::UpdateStatusWindow(const std::string& text) {
    mainThread_.Run([this, &text] {
        // Updates and closes before any show, or after a close, do nothing.
        if (!StatusWindow_) return;
        StatusWindow_->SetStatusText(QString::fromStdString(text));
        StatusWindow_->repaint();
    });
}

void StatusWindowSink::CloseStatusWindow() {
    mainThread_.Run([this] {
        if (!StatusWindow_) return;
        StatusWindow_->close();
        StatusWindow_.reset();
    });
}

}  // namespace Formmain

// How the device link's system failures reach the user in the window program.
#pragma once

#include <QObject>

#include "MessageBoxSink.h"

namespace Formmain {

// A modal box without owner window, with an OK button, the caption and the text
// as given. Shown on the main thread whichever thread reports the failure.
class MessageBoxes final : public QObject, public qs::MessageBoxSink {
    Q_OBJECT

public:
    MessageBoxes() = default;  // create it on the main thread
    void Show(const std::string& text, const std::string& caption) override;
};

}  // namespace Formmain

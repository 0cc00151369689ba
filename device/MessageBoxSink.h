// How the device link shows a system failure to the user: the window front end
// opens a modal box, the command line prints a line.
#pragma once

#include <string>

namespace qs {

class MessageBoxSink {
public:
    virtual ~MessageBoxSink() = default;
    virtual void Show(const std::string& text, const std::string& caption) = 0;
};

}  // namespace qs

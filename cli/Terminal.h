// The process's console: whether a standard stream is interactive, the arguments
// as UTF-8, and the streams set up for the run (and put back at its end).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qs::cli {

enum class StandardStream { Input, Output };

bool IsTerminal(StandardStream stream);

// The command line without the program name, as UTF-8 (on Windows read wide from
// the system, not through the ANSI code page `argv` was made in).
std::vector<std::string> ProcessArguments(int argc, char** argv);

// While it lives, the standard streams carry bytes as they are written: text is
// UTF-8 and a line ends with "\n" alone, whatever the platform's own convention. A
// console whose settings it changed (on Windows: the output code page, the
// processing of escape sequences) gets them back when it is destroyed.
class StandardStreams {
public:
    StandardStreams();
    ~StandardStreams();
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

    // True when standard output is a terminal on which the status line can be
    // redrawn in place ("\r" and the erase-to-end-of-line sequence work there).
    bool CanRedrawLine() const { return canRedraw_; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
    bool canRedraw_ = false;
};

}  // namespace qs::cli

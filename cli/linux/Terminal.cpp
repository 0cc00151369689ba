#include "Terminal.h"

#include <unistd.h>

namespace qs::cli {

bool IsTerminal(StandardStream stream) {
    return ::isatty(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

void PrepareStandardStreams() {}

}  // namespace qs::cli

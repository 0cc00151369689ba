// Whether a standard stream of this process is an interactive console.
#pragma once

namespace qs::cli {

enum class StandardStream { Input, Output };

bool IsTerminal(StandardStream stream);

// Makes the standard streams carry bytes as they are written: text is UTF-8 and a
// line ends with "\n" alone, whatever the platform's own convention.
void PrepareStandardStreams();

}  // namespace qs::cli

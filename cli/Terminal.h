// Whether a standard stream of this process is an interactive console.
#pragma once

namespace qs::cli {

enum class StandardStream { Input, Output };

bool IsTerminal(StandardStream stream);

}  // namespace qs::cli

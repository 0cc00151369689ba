// Waiting on the main thread without blocking it: the thread's messages are served
// (paint, timers, calls from other threads) while user input is dropped, so nothing
// the user does starts a second action in the meantime.
#pragma once

#include <functional>

namespace Forms {

// Serves messages until `done` holds. A quit request that arrives meanwhile is
// posted again, so the outer message loop still ends.
void ServeUntil(const std::function<bool()>& done);

}  // namespace Forms

// The system stays in the working state (no sleep, no hibernation) while the
// thread's request lasts; the display may still turn off.
#include "SleepBlock.h"

#include <windows.h>

namespace qs {

SleepBlock::SleepBlock() : held_(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {}

// ES_CONTINUOUS alone ends the thread's lasting request.
SleepBlock::~SleepBlock() {
    if (held_) SetThreadExecutionState(ES_CONTINUOUS);
}

}  // namespace qs

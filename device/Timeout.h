// A millisecond deadline: has more than a given time passed since the timer was made?
//
// Time comes from a qs::Clock, which is monotonic: moving the wall clock (by hand or
// at a daylight-saving change) neither stretches a wait nor cuts it short, and tests
// run the timer on a ManualClock.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace Motodevice {

class TTimeout {
public:
    // Starts the timer now; `duration` is in milliseconds.
    TTimeout(qs::Clock& clock, int32_t duration);

    // True once more than the duration has passed. An elapsed time exactly equal to
    // the duration is not yet expired. Never blocks and changes nothing.
    bool Expired() const;

private:
    qs::Clock& clock_;
    qs::Clock::Duration start_;
    int32_t duration_;
};

}  // namespace Motodevice

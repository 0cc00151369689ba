#include "Timeout.h"

namespace Motodevice {

// Notes the clock reading at construction; Expired compares the time since then with the duration,
// strictly.
TTimeout::TTimeout(qs::Clock& clock, int32_t duration)
    : clock_(clock), start_(clock.Now()), duration_(duration) {}

bool TTimeout::Expired() const {
    const auto elapsed = clock_.Now() - start_;
    return qs::Clock::Duration(duration_) < elapsed;
}

}  // namespace Motodevice

// The line colours of an n-step gradient, shared by the panel and the button.
#pragma once

#include "XiColor.h"

namespace Xi {

// The line colours of an n-step gradient from `begin` to `end`. The per-line step is
// fixed once and the running values are accumulated line after line (not worked out
// from the line number), each channel rounded half to even: so the last visible line
// of a fill stops one step short of `end`. A count of 0 gives `begin` throughout.
class GradientSteps {
public:
    GradientSteps(Argb begin, Argb end, int n);
    Argb Current() const;
    void Next();

private:
    double m_r, m_g, m_b;
    double m_stepR, m_stepG, m_stepB;
};

}  // namespace Xi

/*
 * Produces the colour of each gradient line: the constructor fixes a per-channel step of (end -
 * begin) / n, Next adds that step to running doubles, and Current rounds each channel half to even
 * and clamps it to 0..255.
 */
#include "Gradient.h"

#include <algorithm>
#include <cmath>

namespace Xi {

GradientSteps::GradientSteps(Argb begin, Argb end, int n)
    : m_r(Red(begin)), m_g(Green(begin)), m_b(Blue(begin)),
      m_stepR(n ? (double(Red(end)) - Red(begin)) / n : 0.0),
      m_stepG(n ? (double(Green(end)) - Green(begin)) / n : 0.0),
      m_stepB(n ? (double(Blue(end)) - Blue(begin)) / n : 0.0) {}

Argb GradientSteps::Current() const {
    // nearbyint rounds half to even in the default rounding mode.
    auto channel = [](double v) { return std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255); };
    return MakeArgb(channel(m_r), channel(m_g), channel(m_b));
}

void GradientSteps::Next() {
    m_r += m_stepR;
    m_g += m_stepG;
    m_b += m_stepB;
}

}  // namespace Xi

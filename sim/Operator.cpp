// The simulated operator's turns.
#include "sim/Operator.h"

#include <cmath>

namespace azimbra {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

double COperator::CycleSeconds() const {
    // A zero rate is taken as 1 degree a second so that the cycle stays finite, and the sign is
    // dropped because a turn takes as long either way. For example, 20 deg/s with four pitches
    // gives 360 / 20 * 4 = 72 s.
    const double rate = std::fabs(m_config.turnRate) > 0 ? std::fabs(m_config.turnRate) : 1.0;
    const size_t turns = m_config.pitches.empty() ? 1 : m_config.pitches.size();
    return 360.0 / rate * static_cast<double>(turns);
}

Attitude COperator::At(double t) const {
    const OperatorConfig& c = m_config;
    Attitude a;
    const double turned = c.turnRate * t;
    // fmod keeps the sign of its argument, so a negative turn rate gives a negative remainder,
    // which is lifted back into 0..360 below.
    a.heading = std::fmod(c.startHeading + turned, 360.0);
    if (a.heading < 0)
        a.heading += 360.0;
    double pitch = 0.0;
    if (!c.pitches.empty()) {
        // Counts completed turns from the absolute angle turned, so a negative rate steps through
        // the pitches in the same order. For example, at 20 deg/s and t = 40 s: 800 degrees, turn
        // 2, pitches[2].
        const auto turn = static_cast<long long>(std::floor(std::fabs(turned) / 360.0));
        pitch = c.pitches[static_cast<size_t>(turn % static_cast<long long>(c.pitches.size()))];
    }
    // A non-positive period falls back to 1 s so that the sine never divides by zero.
    const double period = c.wobblePeriod > 0 ? c.wobblePeriod : 1.0;
    // Two incommensurate periods so that pitch and roll wobble do not move in lockstep.
    a.pitch = pitch + c.wobble * std::sin(kTwoPi * t / period);
    a.roll = c.rollOffset + c.wobble * std::cos(kTwoPi * t / (period * 1.37));
    return a;
}

} // namespace azimbra

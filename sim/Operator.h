// The simulated operator: turns the instrument through headings over time, level or at a series
// of pitches, with a configurable speed and hand wobble. Gives the instrument's true attitude.
#pragma once
#include <vector>

namespace azimbra {

// The instrument's true attitude in degrees: heading 0..360 clockwise from magnetic north,
// pitch positive nose up, roll positive starboard down.
struct Attitude {
    double heading = 0, pitch = 0, roll = 0;
};

struct OperatorConfig {
    double turnRate = 6.0;            // degrees of heading per second
    std::vector<double> pitches{0.0}; // pitch of each full turn in order, repeated
    double rollOffset = 0.0;          // a roll held throughout
    double wobble = 1.0;              // amplitude of the hand's pitch and roll wobble, degrees
    double wobblePeriod = 9.0;        // seconds
    double startHeading = 0.0;
};

class COperator {
public:
    explicit COperator(OperatorConfig config = {}) : m_config(std::move(config)) {}
    Attitude At(double timeSeconds) const;
    // Seconds for one full turn at every configured pitch.
    double CycleSeconds() const;
    const OperatorConfig& Config() const { return m_config; }

private:
    OperatorConfig m_config;
};

} // namespace azimbra

// kobsim's default instrument, in one place for kobsim and the tools that measure against it.
#include "sim/KobsimDefaults.h"

#include <algorithm>
#include <cstdio>

namespace azimbra {

PhysicsConfig KobsimPhysics() {
    PhysicsConfig config;
    // Row-major 3x3 soft iron: near identity, with small unequal off-diagonal terms. Truth applies
    // it to the body-frame field before it adds the hard iron, which is in gauss.
    const double soft[9] = {1.03, 0.02, -0.01, 0.01, 0.98, 0.015, -0.02, 0.01, 1.01};
    std::copy(soft, soft + 9, config.softIron);
    const double hard[3] = {0.02, -0.015, 0.01};
    std::copy(hard, hard + 3, config.hardIron);
    // Per-axis standard deviations, in counts and in g. Sample multiplies each by a fresh standard
    // normal draw; the PhysicsConfig defaults are 2.0 and 0.0005.
    config.magNoise = 1.0;
    config.accelNoise = 0.0003;
    return config;
}

OperatorConfig KobsimOperator() {
    OperatorConfig config;
    config.turnRate = 20.0;
    config.wobble = 1.5;
    config.pitches = {-35.0, -10.0, 10.0, 35.0};
    return config;
}

std::string TruthText(const HeadingErrorStats& e) {
    char text[160];
    // The fourth value printed as the constant offset is levelMean, the signed mean of the level
    // error. The four %.3f fields fit well inside the 160-byte buffer.
    std::snprintf(text, sizeof text,
                  "level RMS %.3f deg, level max %.3f deg, tilted RMS %.3f deg, constant offset "
                  "%.3f deg",
                  e.levelRms, e.levelMax, e.tiltedRms, e.levelMean);
    return text;
}

} // namespace azimbra

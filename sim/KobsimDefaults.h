// The instrument kobsim plays when no option changes it: its iron, its noise and the operator who
// turns it. The replay tool measures a calibration's true heading error on the same instrument.
#pragma once
#include <string>

#include "sim/Operator.h"
#include "sim/Physics.h"

namespace azimbra {

// A mild, skewed soft iron, a hard iron of a few hundredths of a gauss, one count of noise.
PhysicsConfig KobsimPhysics();
// Turns at 20 degrees a second, at -35, -10, 10 and 35 degrees of pitch, with a hand's wobble.
OperatorConfig KobsimOperator();

// A calibration's true heading error as kobsim's TRUTH lines give it after their colon:
// "level RMS 0.123 deg, level max ..., tilted RMS ..., constant offset ...".
std::string TruthText(const HeadingErrorStats& error);

} // namespace azimbra

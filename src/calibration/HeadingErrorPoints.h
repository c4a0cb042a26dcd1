// The heading error that a calibration leaves at each sample a converged fit used, and the fitted
// error curve through them, for plotting heading error against heading.
#pragma once
#include <cstdint>

#include "calibration/Evaluation.h"
#include "calibration/Solver.h"

namespace azimbra {

struct HeadingErrorPoint {
    float heading = 0; // degrees, 0 to below 360
    float error = 0;   // degrees
};

// The points of one evaluation: one per sample of the fit's last pass (at most one per cell).
struct HeadingErrorPoints {
    uint32_t count = 0;
    HeadingErrorPoint points[kGridCapacity];
};

// The heading error of the calibration in force (inForce) at every sample the converged fit's
// last pass used (every occupied cell, or the best cell of each column), placed at the
// instrument's heading under the field the fit corrects the sample to. The error has the sign of
// the coefficients of CoefficientsFromFit, so the points scatter about HeadingErrorCurve of those
// coefficients (exactly for level samples and small errors; tilted samples add their tilt error).
HeadingErrorPoints EvaluationPoints(const CalGrid& grid, const CalRecord& inForce,
                                    const FitState& fit, bool allCells);

// An angle difference brought into (-180, 180] degrees.
double Wrap180(double degrees);

// The level heading error the coefficients describe at an instrument heading (degrees): Offset +
// One Cycle cos(t + One Cycle Phase) + Two Cycle cos(2t + Two Cycle Phase), where the
// coefficients' angle t is 90 degrees less the heading.
double HeadingErrorCurve(const float coefficients[kCoefCount], double headingDegrees);

} // namespace azimbra

// A second, independent figure for the heading error a new calibration leaves: the verification
// samples, seen through the new calibration, refitted in double precision until the fit settles,
// and the heading error that refit implies at level and tilted attitudes, with an allowance for
// the refit's own noise. The verification fit stops after a few passes from the identity and so
// reports only part of the error its samples hold; this refit does not stop early.
#pragma once
#include <cstdint>

#include "calibration/Solver.h"

namespace azimbra {

struct RefitCheck {
    bool computed = false;
    // The samples span too little tilt (level turns): a rotation about the vertical cannot be
    // seen, so the constant heading offset and the error when tilted were not measured, and the
    // level figure is taken about its mean and holds at the pitch the turns were made at.
    bool levelOnly = false;
    uint32_t samples = 0;
    uint32_t iterations = 0;
    double tiltSpan = 0; // degrees, of the samples refitted

    // Heading error of the new calibration implied by the refit, degrees. Level: every 2 degrees
    // of heading, pitch and roll 0; levelRms includes the constant offset (levelMean), except
    // after level turns, where it is the RMS about the mean. Tilted: every 10 degrees of heading
    // with pitch and roll each -30, -15, 0, 15 and 30 degrees (not measured after level turns).
    double levelRms = 0, levelMax = 0, levelMean = 0;
    double tiltedRms = 0, tiltedMax = 0;
    // Standard error of the heading error at one attitude, from the refit's residual scatter
    // propagated through its parameters (RMS over the attitudes of each set), degrees.
    double levelSigma = 0, tiltedSigma = 0;
    double residualRms = 0; // of the refit, as a share of the field

    // The figure the program states: the tilted RMS where it was measured, else the level RMS.
    double Figure() const { return levelOnly ? levelRms : tiltedRms; }
    double Sigma() const { return levelOnly ? levelSigma : tiltedSigma; }
    // 1.5 sigma: the figure could be this much larger and the samples would not show it.
    double Allowance() const;
};

constexpr double kRefitAllowanceSigmas = 1.5;
// Below this span of tilt (degrees) the samples count as level turns.
constexpr double kRefitLevelTiltSpan = 8.0;

// Refits the samples a fit of the variant uses (ForEachFitCell), each corrected by newCal.
// Not computed (computed = false) with fewer than eight usable samples or when the numbers fail.
RefitCheck CheckByRefit(const CalGrid& grid, const CalRecord& newCal, bool allCells);

// Whether the check should be pointed out: it says the error is more than twice the reported
// Typical Error and above 0.05 degrees.
bool RefitCheckWarns(const RefitCheck& check, double typicalError);

} // namespace azimbra

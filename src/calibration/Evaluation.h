// Heading-error evaluation of a converged fit: the five level heading-error coefficients, dip
// angle, share of the grid used, error figures, and the two result texts built from them.
#pragma once
#include <cstdint>
#include <string>

#include "calibration/RefitCheck.h"

namespace azimbra {

// Indices of the five level heading-error coefficients (degrees).
enum HeadingCoefficient {
    kCoefOffset,
    kCoefOneCycle,
    kCoefTwoCycle,
    kCoefOneCyclePhase,
    kCoefTwoCyclePhase,
    kCoefCount
};

constexpr double kMaxRecommendedError = 2.0499;

struct EvaluationResults {
    uint8_t calibrationPercent = 0;
    float calibration[kCoefCount] = {};
    uint8_t verificationPercent = 0;
    float dipAngle = 0;
    float verification[kCoefCount] = {};
    // Largest angle (degrees) between the gravity direction of a sample the calibration fit used
    // and their mean direction. Small after level turns: a rotation about the vertical then
    // leaves no trace in the data, and the fit's Offset says nothing about the truth.
    float calibrationTiltSpan = 0;
    // The new calibration's error by a converged refit of the verification samples.
    RefitCheck refit;
};

// Whether the data can vouch for the constant heading offset a new calibration applies. The
// calibration fit's Offset is the rotation about the vertical that the new calibration applies
// relative to the old one. Only tilted samples pin that rotation down; after level turns it is
// whatever the fit's regulariser left, and in some calibration units that is many degrees. The
// verification fit's Offset, on fresh samples, stays near 0 wherever the rotation is pinned down.
// On the simulator (bench/accuracy_table, 30 noise seeds): level turns with a hand's wobble span
// 2.0-2.4 degrees of tilt, turns at +-35 degrees about 36.5; where pitched turns pin the rotation
// down the verification Offset stays within 0.09 degrees, after level turns it reaches 7.
constexpr double kRotationLimit = 1.0;           // degrees of constant offset left unasked
constexpr double kLevelTiltSpan = 8.0;           // degrees: below this the data are level turns
constexpr double kVerificationOffsetLimit = 0.3; // degrees

struct RotationCheck {
    bool levelOnly = false;  // the calibration samples span too little tilt
    bool unobserved = false; // the rotation cannot be trusted: ask before storing
    double rotation = 0;     // the calibration fit's Offset, degrees
};
RotationCheck CheckRotation(const EvaluationResults& results);

// Coefficients from a fit's M (row-major), b and field averages F = (Ebar, Hbar, Zbar).
void CoefficientsFromFit(const float M[9], const float b[3], const float F[3],
                         float out[kCoefCount]);
// atan(Zbar / Hbar) in degrees; 90 when Hbar is 0.
float DipAngle(const float F[3]);
// Share of the 96 grid cells used by a pass of n samples, rounded.
uint8_t CalibrationPercent(uint32_t n);  // computed in single precision
uint8_t VerificationPercent(uint32_t n); // computed in double precision
// The percent turned back into a count of cells, as the texts show it.
int SampleGroups(uint8_t percent);
// sqrt(One Cycle^2 + Two Cycle^2).
float TypicalError(const float coefficients[kCoefCount]);
// Largest |B1 cos(t + p1) + B2 cos(2t + p2)| over t = 0, 2, ..., 358 degrees.
double CurveMaximum(const float coefficients[kCoefCount]);

// The calibration result text: "Data From Prior Calibration:" with the calibration fit when
// saved, "Data From This Calibration Attempt:" with the verification fit when not. Lines end in
// CR LF. An empty text when it cannot be built.
std::u16string GetCalibrationResultString(const EvaluationResults& results, bool saved,
                                          double priorError, double newError);
// The evaluation result text: the data of the calibration in use (the new one when newInUse).
std::u16string GetEvaluationResultString(const EvaluationResults& results, bool newInUse,
                                         double priorError, double newError);

// printf-style formatting of a UTF-16 format with one number. Only the first conversion takes
// the value, and only when its type fits (d/i/u for integers, f/e/g for reals); any other
// conversion is copied as it stands, so a damaged translation cannot read a wrong argument. A NaN
// or infinite value is written "---".
std::u16string FormatNumber(const std::u16string& format, double value);
std::u16string FormatNumber(const std::u16string& format, int value);

} // namespace azimbra

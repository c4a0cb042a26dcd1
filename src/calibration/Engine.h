// The calibration engine: one module-level state machine fed one oriented sample at a time,
// which fills the heading x pitch cell grid, runs the fit and the evaluation, and carries a
// calibration through its calibration and verification cycles.
#pragma once
#include <cstdint>

#include "calibration/Evaluation.h"
#include "calibration/HeadingErrorPoints.h"
#include "calibration/Solver.h"

namespace azimbra {

// Commands of MagCalStep.
constexpr int kCmdSample = 0;
constexpr int kCmdEndCycle = 1;
constexpr int kCmdAbort = 2;

// Engine states.
enum EngineStateCode : uint8_t {
    kEngIdle = 0,
    kEngStart = 1,
    kEngCycleBegins = 2,
    kEngCollecting = 3,
    kEngFirstFit = 4,
    kEngFitting = 5,
    kEngComputed = 6,
    kEngCollectingVerification = 7,
    kEngFittingVerification = 8,
    kEngDone = 9,
};

// Engine results besides the fit's (-1, -2 and kFitNumericFailure = -5, see Solver.h).
constexpr int8_t kEngNothing = 0;
constexpr int8_t kEngVerified = 1;
constexpr int8_t kEngAborted = -3;
constexpr int8_t kEngNoConvergence = -4;

// One oriented sample: heading, pitch, roll after the orientation conversion; data elements 4-6,
// the magnetometer counts, the acceleration and the time step (42).
struct EngineSample {
    float heading = 0, pitch = 0, roll = 0;
    float aux[3] = {};
    int32_t mag[3] = {};
    float accel[3] = {};
    float timeStep = 0;
};

// What the caller gets back after every call.
struct EngineOutputs {
    float C[9] = {}; // working calibration matrix: the new one once computed
    float o[3] = {};
    uint8_t columns = 0, rows = 0;
    uint16_t column = 0, row = 0; // current cell
    uint8_t cellScore = 0;        // score now held by the current cell, 0 when empty
    uint8_t state = kEngIdle;
    int8_t result = kEngNothing;
    EvaluationResults evaluation;
};

// One event for the engine. instrumentMatrix/Offset are the field magnetic calibration in force;
// the engine takes them only while idle. allCells selects the fit variant. filledCount and
// pairPhase receive the engine's counters (cells filled while collecting, samples of the current
// pass while fitting). Returns the result, also in out.result.
int8_t MagCalStep(int command, const EngineSample& sample, const float instrumentMatrix[9],
                  const float instrumentOffset[3], bool allCells, uint32_t& filledCount,
                  uint8_t& pairPhase, EngineOutputs& out);

// Back to the state of a fresh process: idle, empty grid, identity calibration.
void ResetEngine();

// Read-only views for tests and tools.
const CalGrid& EngineGrid();
const FitState& EngineFit();
const CalRecord& EngineCalibration();
uint8_t EngineState();
// The samples behind the evaluation's figures: the prior calibration's heading error at each
// sample of the calibration fit, and the new calibration's at each sample of the verification
// fit. Kept until the next calibration starts.
const HeadingErrorPoints& EngineCalibrationPoints();
const HeadingErrorPoints& EngineVerificationPoints();

// Cell of a heading and pitch on the 12 x 8 grid, and the score of an averaged sample there.
void CellOf(float heading, float pitch, uint16_t& column, uint16_t& row);
uint8_t ScoreSample(float heading, float pitch, float roll, const float aux[3],
                    const float accelRate[3], uint16_t column, uint16_t row);

} // namespace azimbra

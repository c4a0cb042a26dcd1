// Whole calibration runs on the simulator's physics without the serial link: samples go through
// the orientation conversion into the engine exactly as the sampling thread hands them over, and
// each fit is driven to its end as the calibration step does. Shared by tests and benchmarks.
#pragma once
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/Engine.h"
#include "calibration/Orientation.h"
#include "calibration/SampleInput.h"
#include "sim/Physics.h"

namespace azimbra::scenario {

struct Outcome {
    int8_t calibrationResult = 0;  // result when the calibration cycle ended
    int8_t verificationResult = 0; // result when the verification cycle ended
    uint8_t state = 0;
    uint32_t calibrationPasses = 0, verificationPasses = 0;
    float C[9] = {}, o[3] = {};
    HeadingErrorStats before, after;
    EvaluationResults evaluation;
    double priorError = 0, newError = 0, curveMax = 0;
};

inline EngineSample ToEngine(const KobDataElements& e) {
    return EngineSampleFrom(e);
}

inline bool Fitting(uint8_t state) {
    return state == kEngFirstFit || state == kEngFitting || state == kEngFittingVerification;
}

// One calibration step: the command, then the rest of any fit it started.
inline int8_t Step(int command, const EngineSample& s, const float* C, const float* o,
                   bool allCells, EngineOutputs& out) {
    uint32_t filled = 0;
    uint8_t phase = 0;
    int8_t result = MagCalStep(command, s, C, o, allCells, filled, phase, out);
    while (result >= 0 && Fitting(out.state))
        result = MagCalStep(kCmdSample, s, C, o, allCells, filled, phase, out);
    return result;
}

// Samples every 0.6 s for cycleSeconds per cycle (or until the grid fills), then ends the cycle.
inline Outcome Run(const PhysicsConfig& physicsConfig, const OperatorConfig& operatorConfig,
                   bool allCells, double cycleSeconds) {
    CPhysics physics(physicsConfig, COperator(operatorConfig));
    const KobCalData inForce = physics.FactoryCalibration();
    const float* C = inForce.fieldMag.matrix;
    const float* o = inForce.fieldMag.offset;
    Outcome outcome;
    outcome.before = physics.TrueHeadingError(C, o);
    ResetEngine();
    EngineOutputs out;
    double t = 0;
    const double period = 0.6;
    for (int cycle = 0; cycle < 2; ++cycle) {
        const uint8_t collecting = cycle == 0 ? kEngCollecting : kEngCollectingVerification;
        const uint8_t finished = cycle == 0 ? kEngComputed : kEngDone;
        int8_t result = 0;
        const double end = t + cycleSeconds;
        for (; t < end && result >= 0 && out.state != finished; t += period) {
            KobDataElements e;
            physics.Sample(t, inForce, e);
            result = Step(kCmdSample, ToEngine(e), C, o, allCells, out);
        }
        if (result >= 0 && out.state == collecting)
            result = Step(kCmdEndCycle, EngineSample(), C, o, allCells, out);
        if (cycle == 0) {
            outcome.calibrationResult = result;
            outcome.calibrationPasses = EngineFit().passes;
        } else {
            outcome.verificationResult = result;
            outcome.verificationPasses = EngineFit().passes;
        }
        if (result < 0 || out.state != finished)
            break;
    }
    outcome.state = out.state;
    std::memcpy(outcome.C, out.C, sizeof out.C);
    std::memcpy(outcome.o, out.o, sizeof out.o);
    outcome.evaluation = out.evaluation;
    outcome.after = physics.TrueHeadingError(out.C, out.o);
    outcome.priorError = TypicalError(out.evaluation.calibration);
    outcome.newError = TypicalError(out.evaluation.verification);
    outcome.curveMax = CurveMaximum(out.evaluation.verification);
    return outcome;
}

// The scenarios of the accuracy table and the cycle tests.
struct Case {
    std::string name;
    PhysicsConfig physics;
    OperatorConfig op;
    bool allCells;
    double cycleSeconds;
    // Bounds on the true error after calibration, degrees (0: not bounded).
    double levelRmsBound = 0, levelRmsAboutMeanBound = 0, tiltedRmsBound = 0;
};

// Test names in failure reports.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

inline void SetMatrix(double* m, std::initializer_list<double> values) {
    std::copy(values.begin(), values.end(), m);
}

// Soft iron of the two strengths the scenarios use.
inline constexpr std::initializer_list<double> kMildSoftIron = {1.03, 0.02,  -0.01, 0.01, 0.98,
                                                                0.015, -0.02, 0.01, 1.01};
inline constexpr std::initializer_list<double> kStrongSoftIron = {1.25, 0.12,  -0.06, -0.04, 0.82,
                                                                  0.09, 0.10, -0.05, 1.10};

// An operator turning by hand (6°/s with a little wobble), level or through four pitch bands, and
// the engine's matching choice of cells and a cycle long enough for every band.
inline void TurnBy(Case& c, bool pitched) {
    c.op.turnRate = 6.0;
    c.op.wobble = 1.5;
    if (pitched)
        c.op.pitches = {-35.0, -10.0, 10.0, 35.0};
    c.allCells = pitched;
    c.cycleSeconds = 60.0 * static_cast<double>(c.op.pitches.size()) + 6.0;
}

inline std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto add = [&](std::string name, bool pitched, std::initializer_list<double> soft,
                   std::initializer_list<double> hard, double magNoise, double accelNoise,
                   double levelBound, double aboutMeanBound, double tiltedBound) {
        Case c;
        c.name = std::move(name);
        SetMatrix(c.physics.softIron, soft);
        SetMatrix(c.physics.hardIron, hard);
        c.physics.magNoise = magNoise;
        c.physics.accelNoise = accelNoise;
        TurnBy(c, pitched);
        c.levelRmsBound = levelBound;
        c.levelRmsAboutMeanBound = aboutMeanBound;
        c.tiltedRmsBound = tiltedBound;
        cases.push_back(c);
    };
    const auto mild = kMildSoftIron;
    const auto strong = kStrongSoftIron;
    // Pitched turns see the field from enough directions to pin down all of M and b. Strong
    // iron takes the fit far from its start; it stops once a pass changes little, which with
    // four of the eight pitch rows covered comes somewhat before the exact optimum.
    add("pitched, mild soft, small hard, low noise", true, mild, {0.02, -0.015, 0.01}, 1, 0.0003,
        0.2, 0, 0.4);
    add("pitched, mild soft, small hard, moderate noise", true, mild, {0.02, -0.015, 0.01}, 5,
        0.001, 0.2, 0, 0.4);
    add("pitched, strong soft, large hard, low noise", true, strong, {0.09, -0.07, 0.05}, 1, 0.0003,
        0.3, 0, 0.7);
    add("pitched, strong soft, large hard, high noise", true, strong, {0.09, -0.07, 0.05}, 25,
        0.003, 0.35, 0, 0.8);
    // Level turns cannot see a rotation about the vertical (the non-symmetric part of the soft
    // iron turns into a constant heading offset) nor anything that needs tilt, so only the
    // heading-dependent part of the level error is bounded.
    add("level, mild soft, small hard, low noise", false, mild, {0.02, -0.015, 0.01}, 1, 0.0003, 0,
        0.4, 0);
    add("level, strong soft, large hard, moderate noise", false, strong, {0.09, -0.07, 0.05}, 5,
        0.001, 0, 1.2, 0);
    return cases;
}

// Every calibration unit, level and pitched turns, mild and strong iron: what the guard against
// an unobserved rotation is judged on. seed varies the noise.
inline std::vector<Case> UnitCases(uint32_t seed = 1) {
    std::vector<Case> cases;
    for (FieldUnit unit : {FieldUnit::Gauss, FieldUnit::MicroTesla, FieldUnit::Counts})
        for (bool pitched : {false, true})
            for (bool strongIron : {false, true}) {
                Case c;
                c.name = std::string(FieldUnitName(unit)) + (pitched ? ", pitched" : ", level") +
                         (strongIron ? ", strong iron" : ", mild iron");
                c.physics.unit = unit;
                c.physics.seed = seed;
                SetMatrix(c.physics.softIron, strongIron ? kStrongSoftIron : kMildSoftIron);
                if (strongIron)
                    SetMatrix(c.physics.hardIron, {0.09, -0.07, 0.05});
                else
                    SetMatrix(c.physics.hardIron, {0.02, -0.015, 0.01});
                c.physics.magNoise = strongIron ? 5 : 1;
                c.physics.accelNoise = strongIron ? 0.001 : 0.0003;
                TurnBy(c, pitched);
                c.levelRmsBound = pitched ? 0.3 : 0;
                cases.push_back(c);
            }
    return cases;
}

} // namespace azimbra::scenario

// The calibration engine. States: 0 idle; 1 start (pair average taken, cycle reset); 2 cycle
// begins; 3 collecting calibration samples; 4 first fitting call; 5 fitting calibration samples;
// 6 calibration computed (combined into C, o; evaluated); 7 collecting verification samples;
// 8 fitting verification samples; 9 done (verified; the next call returns to idle).
// Method: consecutive samples are paired and averaged; each average is scored (lower is better)
// and kept when it is the best of its heading x pitch cell. A full grid, or an end-of-cycle
// command with every heading column occupied, starts the fit, which the caller drives to the end
// by calling again while the state is 4, 5 or 8. The calibration fit's M and b are folded into
// C and o; the verification fit over samples corrected by the new C and o measures what error
// is left.
#include "calibration/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "link/DiagnosticStream.h"

namespace azimbra {

namespace {

constexpr uint8_t kColumns = 12;
constexpr uint8_t kRows = 8;
constexpr uint32_t kMaxCells = 96;
constexpr float kColumnWidth = 360.0f / kColumns;
constexpr float kRowHeight = 180.0f / kRows;
constexpr float kRowOrigin =
    (180.0f - kRowHeight) / 2.0f; // 78.75: row r centred on r x 22.5 - 78.75
constexpr float kPi = 3.1415927f;

struct PairAverage {
    float heading = 0, pitch = 0, roll = 0;
    float aux[3] = {};
    float accel[3] = {};
    int32_t mag[3] = {};
};

struct EngineModule {
    uint8_t state = kEngIdle;
    int8_t result = kEngNothing;
    CalGrid grid;
    FitState fit;
    CalRecord cal;
    CalRecord saved; // the new calibration, kept while the verification cycle runs
    bool allCells = false;
    bool pairAllocated = false;
    PairAverage pair;
    uint32_t filled = 0;
    uint8_t pairPhase = 0;
    uint16_t column = 0, row = 0;
    uint8_t cellScore = 0;
    EvaluationResults evaluation;
    HeadingErrorPoints calibrationPoints, verificationPoints;
};

EngineModule g;

// The only place the state changes.
void SetState(uint8_t state) {
    g.state = state;
}

void ToIdle() {
    g.pairAllocated = false;
    g.pair = PairAverage();
    SetState(kEngIdle);
}

void ResetCycle() {
    FitReset(g.fit);
    std::memset(g.grid.score, 0, sizeof g.grid.score);
    std::memset(g.grid.mag, 0, sizeof g.grid.mag);
    std::memset(g.grid.accel, 0, sizeof g.grid.accel);
    g.grid.columns = kColumns;
    g.grid.rows = kRows;
    g.grid.columnWidth = kColumnWidth;
    g.grid.rowHeight = kRowHeight;
    g.grid.maxCells = kMaxCells;
    g.filled = 0;
    g.pairPhase = 0;
    g.pair = PairAverage();
}

bool EveryColumnOccupied() {
    for (uint32_t c = 0; c < g.grid.columns; ++c) {
        bool any = false;
        for (uint32_t r = 0; r < g.grid.rows && !any; ++r)
            any = g.grid.score[r * g.grid.columns + c] != 0;
        if (!any)
            return false;
    }
    return g.grid.columns != 0;
}

bool Usable(const EngineSample& s) {
    return std::isfinite(s.heading) && std::isfinite(s.pitch) && std::isfinite(s.roll) &&
           std::isfinite(s.accel[0]) && std::isfinite(s.accel[1]) && std::isfinite(s.accel[2]);
}

void UpdateCellOutputs(uint16_t column, uint16_t row) {
    g.column = column;
    g.row = row;
    g.cellScore = g.grid.score[row * g.grid.columns + column];
}

// Truncation of a non-negative term, bounded so that no input can overflow the sum.
int Term(float value, float limit) {
    if (!(value < limit))
        return static_cast<int>(limit);
    return static_cast<int>(value);
}

int8_t RunFit();

int8_t Collect(const EngineSample& s) {
    if (!Usable(s))
        return kEngNothing; // a sample that cannot be placed or fitted is left out
    if (g.pairPhase == 0) {
        uint16_t column, row;
        CellOf(s.heading, s.pitch, column, row);
        UpdateCellOutputs(column, row);
        g.pair.heading = s.heading;
        g.pair.pitch = s.pitch;
        g.pair.roll = s.roll;
        std::memcpy(g.pair.aux, s.aux, sizeof g.pair.aux);
        std::memcpy(g.pair.accel, s.accel, sizeof g.pair.accel);
        std::memcpy(g.pair.mag, s.mag, sizeof g.pair.mag);
        g.pairPhase = 1;
    } else {
        PairAverage& a = g.pair;
        float rate[3];
        for (int i = 0; i < 3; ++i)
            rate[i] = (s.accel[i] - a.accel[i]) * 1000.0f / s.timeStep;
        a.pitch = (s.pitch + a.pitch) / 2.0f;
        for (int i = 0; i < 3; ++i) {
            a.aux[i] = (s.aux[i] + a.aux[i]) / 2.0f;
            a.accel[i] = (s.accel[i] + a.accel[i]) / 2.0f;
            a.mag[i] = static_cast<int32_t>((static_cast<int64_t>(s.mag[i]) + a.mag[i]) / 2);
        }
        float d = s.heading - a.heading;
        if (d > 180.0f)
            d -= 360.0f;
        else if (d < -180.0f)
            d += 360.0f;
        a.heading += d / 2.0f;
        if (a.heading < 0.0f)
            a.heading += 360.0f;
        else if (a.heading > 360.0f)
            a.heading -= 360.0f;
        d = s.roll - a.roll;
        if (d > 180.0f)
            d -= 360.0f;
        else if (d < -180.0f)
            d += 360.0f;
        a.roll += d / 2.0f;
        if (a.roll < -180.0f)
            a.roll += 360.0f;
        else if (a.roll > 180.0f)
            a.roll -= 360.0f;

        uint16_t column, row;
        CellOf(a.heading, a.pitch, column, row);
        const uint8_t score = ScoreSample(a.heading, a.pitch, a.roll, a.aux, rate, column, row);
        CDiagnosticStream::Instance().AppendScore(score);
        const uint32_t index = row * g.grid.columns + column;
        uint8_t& held = g.grid.score[index];
        if (score != 0 && (held == 0 || score < held)) {
            if (held == 0 && g.filled < g.grid.maxCells)
                ++g.filled;
            held = score;
            std::memcpy(g.grid.accel[index], a.accel, sizeof a.accel);
            std::memcpy(g.grid.mag[index], a.mag, sizeof a.mag);
        }
        UpdateCellOutputs(column, row);
        g.pairPhase = 0;
        g.pair = PairAverage();
    }
    if (g.filled >= static_cast<uint32_t>(kColumns) * kRows) {
        FitClearAccumulators(g.fit);
        SetState(g.state == kEngCollecting ? kEngFirstFit : kEngFittingVerification);
        return RunFit();
    }
    return kEngNothing;
}

// States 4, 5 and 8: one cell visit of the fit, and what follows from its result.
int8_t RunFit() {
    const int8_t step = FitStep(g.fit, g.grid, g.cal, g.allCells);
    if (g.state == kEngFirstFit) {
        if (g.fit.passes == 0)
            return step;
        SetState(kEngFitting);
    }
    if (step == 1) {
        if (g.state == kEngFitting) {
            // The prior calibration's error at each sample, before the fit is folded into it.
            const HeadingErrorPoints prior = EvaluationPoints(g.grid, g.cal, g.fit, g.allCells);
            const int8_t combined = Combine(g.fit, g.cal);
            if (combined < 0) {
                // A calibration that cannot be inverted must never be verified and stored.
                ToIdle();
                return combined;
            }
            CoefficientsFromFit(g.fit.M, g.fit.b, g.fit.F, g.evaluation.calibration);
            g.evaluation.calibrationPercent = CalibrationPercent(g.fit.n);
            g.evaluation.calibrationTiltSpan = FitTiltSpan(g.grid, g.allCells);
            g.calibrationPoints = prior;
            g.saved = g.cal;
            SetState(kEngComputed);
            return kEngNothing;
        }
        g.evaluation.verificationPercent = VerificationPercent(g.fit.n);
        g.evaluation.dipAngle = DipAngle(g.fit.F);
        CoefficientsFromFit(g.fit.M, g.fit.b, g.fit.F, g.evaluation.verification);
        g.verificationPoints = EvaluationPoints(g.grid, g.cal, g.fit, g.allCells);
        g.evaluation.refit = CheckByRefit(g.grid, g.cal, g.allCells);
        g.cal = g.saved;
        g.pairAllocated = false;
        SetState(kEngDone);
        return kEngVerified;
    }
    if (step < 0) {
        ToIdle();
        return step;
    }
    if (g.fit.passes >= kMaxFitPasses) {
        ToIdle();
        return kEngNoConvergence;
    }
    return kEngNothing;
}

int8_t RunState(int command, const EngineSample& sample) {
    switch (g.state) {
    case kEngIdle:
        g.pairAllocated = false;
        if (command != kCmdSample)
            return kEngNothing;
        SetState(kEngStart);
        [[fallthrough]];
    case kEngStart:
        g.pairAllocated = true;
        ResetCycle();
        g.evaluation = EvaluationResults();
        g.calibrationPoints.count = 0;
        g.verificationPoints.count = 0;
        SetState(kEngCycleBegins);
        return kEngNothing;
    case kEngCycleBegins:
        SetState(kEngCollecting);
        return Collect(sample);
    case kEngCollecting:
    case kEngCollectingVerification:
        return Collect(sample);
    case kEngFirstFit:
    case kEngFitting:
    case kEngFittingVerification:
        return RunFit();
    case kEngComputed:
        ResetCycle();
        SetState(kEngCollectingVerification);
        return Collect(sample);
    default:
        SetState(kEngIdle);
        return kEngNothing;
    }
}

} // namespace

void CellOf(float heading, float pitch, uint16_t& column, uint16_t& row) {
    float c = heading / kColumnWidth;
    float r = (pitch + kRowOrigin) / kRowHeight + 0.5f;
    // Out-of-range angles land in the edge cells instead of outside the grid.
    column = !(c > 0.0f) ? 0 : c >= kColumns - 1 ? kColumns - 1 : static_cast<uint16_t>(c);
    row = !(r > 0.0f) ? 0 : r >= kRows - 1 ? kRows - 1 : static_cast<uint16_t>(r);
}

uint8_t ScoreSample(float heading, float pitch, float roll, const float aux[3],
                    const float accelRate[3], uint16_t column, uint16_t row) {
    int sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += Term(std::fabs(accelRate[i]) / 0.002f, 10.0f);
    for (int i = 0; i < 3; ++i)
        sum += aux[i] > 0.4f ? 1 : 0;
    const float hc = column * kColumnWidth;
    const float pc = row * kRowHeight - kRowOrigin;
    const float targetRoll =
        30.0f * std::sin(row * (kPi / 4.0f) / 8.0f + column * 2.0f * kPi / 12.0f);
    sum += Term(std::fabs((heading - hc) * 2.0f / kColumnWidth), 50.0f);
    sum += Term(std::fabs((pitch - pc) * 2.0f / kRowHeight), 50.0f);
    sum += Term(std::fabs((roll - targetRoll) / 30.0f), 50.0f);
    sum += 1;
    return sum > 255 ? 0 : static_cast<uint8_t>(sum);
}

int8_t MagCalStep(int command, const EngineSample& sample, const float instrumentMatrix[9],
                  const float instrumentOffset[3], bool allCells, uint32_t& filledCount,
                  uint8_t& pairPhase, EngineOutputs& out) {
    int8_t result = kEngNothing;
    if (g.state == kEngIdle) {
        std::memcpy(g.cal.C, instrumentMatrix, sizeof g.cal.C);
        std::memcpy(g.cal.o, instrumentOffset, sizeof g.cal.o);
    }
    g.allCells = allCells;
    if (command == kCmdAbort) {
        ToIdle();
        result = kEngAborted;
    } else {
        // Only a collecting cycle can be ended: elsewhere the grid may hold another cycle's data.
        if (command == kCmdEndCycle &&
            (g.state == kEngCollecting || g.state == kEngCollectingVerification) &&
            EveryColumnOccupied()) {
            FitClearAccumulators(g.fit);
            SetState(g.state == kEngCollecting ? kEngFirstFit : kEngFittingVerification);
        }
        result = RunState(command, sample);
    }
    g.result = result;

    const bool fitting =
        g.state == kEngFirstFit || g.state == kEngFitting || g.state == kEngFittingVerification;
    filledCount = fitting ? g.fit.n : g.filled;
    pairPhase = g.pairPhase;
    std::memcpy(out.C, g.cal.C, sizeof out.C);
    std::memcpy(out.o, g.cal.o, sizeof out.o);
    out.columns = g.grid.columns;
    out.rows = g.grid.rows;
    out.column = g.column;
    out.row = g.row;
    out.cellScore = g.cellScore;
    out.state = g.state;
    out.result = result;
    out.evaluation = g.evaluation;
    return result;
}

void ResetEngine() {
    g = EngineModule();
}

const CalGrid& EngineGrid() {
    return g.grid;
}
const FitState& EngineFit() {
    return g.fit;
}
const CalRecord& EngineCalibration() {
    return g.cal;
}
uint8_t EngineState() {
    return g.state;
}
const HeadingErrorPoints& EngineCalibrationPoints() {
    return g.calibrationPoints;
}
const HeadingErrorPoints& EngineVerificationPoints() {
    return g.verificationPoints;
}

} // namespace azimbra

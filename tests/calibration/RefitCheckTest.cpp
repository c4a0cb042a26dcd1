// The check by a converged refit against the simulator's truth: noise-free samples seen through a
// calibration with a known fault must give that calibration's true heading error, level and
// tilted; level turns must not claim the offset or the tilted error; noisy whole runs must not
// claim less error than there is.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/RefitCheck.h"
#include "sim/Physics.h"
#include "tests/calibration/Scenario.h"

namespace azimbra {
namespace {

struct Fault {
    const char* name;
    double matrix[9]; // applied to the ideal calibration's output: I + this
    double offset[3]; // added to the ideal offset, in gauss
};

// An instrument with iron, its ideal field calibration spoilt by fault, and a grid of noise-free
// samples (pitch rows of +-11 and +-34 degrees, or level turns only) taken with it.
struct FaultyInstrument {
    PhysicsConfig config;
    CalGrid grid;
    CalRecord cal;
    HeadingErrorStats truth;
};

FaultyInstrument Make(const Fault& fault, bool levelOnly) {
    FaultyInstrument s;
    const double soft[9] = {1.1, 0.05, -0.03, 0.02, 0.92, 0.04, -0.04, 0.03, 1.05};
    const double hard[3] = {0.06, -0.04, 0.03};
    std::copy(soft, soft + 9, s.config.softIron);
    std::copy(hard, hard + 3, s.config.hardIron);
    s.config.countsPerGauss = 1e6; // whole counts stay far below the errors looked for
    CPhysics physics(s.config, COperator());
    float ideal[9], idealOffset[3];
    physics.IdealFieldCalibration(ideal, idealOffset);
    // C' = (I + F) C and o' = o - C^-1 (t): the field comes out as (I + F) h + t'.
    double product[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += ((i == k ? 1.0 : 0.0) + fault.matrix[i * 3 + k]) * ideal[k * 3 + j];
            product[i * 3 + j] = sum;
        }
    for (int i = 0; i < 9; ++i)
        s.cal.C[i] = static_cast<float>(product[i]);
    // An offset in gauss, taken back to counts through the ideal matrix's diagonal.
    for (int i = 0; i < 3; ++i)
        s.cal.o[i] = static_cast<float>(idealOffset[i] - fault.offset[i] / ideal[i * 4]);
    s.truth = physics.TrueHeadingError(s.cal.C, s.cal.o);

    const int rows[4] = {2, 3, 4, 5};
    for (int r : rows)
        for (int c = 0; c < 12; ++c) {
            Attitude a;
            a.heading = c * 30.0 + 15.0;
            a.pitch = levelOnly ? 0.0 : r * 22.5 - 78.75;
            a.roll = levelOnly ? 0.0 : 15.0 * std::sin(c * 0.9 + r);
            double counts[3], accel[3];
            physics.Truth(a, counts, accel);
            const int index = (levelOnly ? 4 : r) * 12 + c;
            for (int i = 0; i < 3; ++i) {
                s.grid.mag[index][i] = static_cast<int32_t>(std::lround(counts[i]));
                s.grid.accel[index][i] = static_cast<float>(accel[i]);
            }
            s.grid.score[index] = 1;
        }
    return s;
}

const Fault kFaults[] = {
    {"none", {}, {}},
    {"hard iron left", {}, {0.004, -0.003, 0.002}},
    {"stretch", {0.01, 0, 0, 0, -0.008, 0, 0, 0, 0.005}, {}},
    {"cross-axis", {0, 0.006, -0.004, 0.006, 0, 0.005, -0.004, 0.005, 0}, {}},
    {"rotation about the vertical", {0, 0.01, 0, -0.01, 0, 0, 0, 0, 0}, {}},
    {"vertical axis into horizontal", {0, 0, 0.02, 0, 0, -0.015, 0, 0, 0}, {0.001, 0, 0.003}},
};

TEST(RefitCheck, TiltedSamplesGiveTheCalibrationsTrueError) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        const FaultyInstrument s = Make(fault, false);
        const RefitCheck check = CheckByRefit(s.grid, s.cal, true);
        ASSERT_TRUE(check.computed);
        EXPECT_FALSE(check.levelOnly);
        EXPECT_EQ(check.samples, 48u);
        EXPECT_NEAR(check.levelRms, s.truth.levelRms, 0.02 * s.truth.levelRms + 0.002);
        EXPECT_NEAR(check.levelMax, s.truth.levelMax, 0.02 * s.truth.levelMax + 0.003);
        EXPECT_NEAR(check.tiltedRms, s.truth.tiltedRms, 0.02 * s.truth.tiltedRms + 0.002);
        EXPECT_NEAR(check.tiltedMax, s.truth.tiltedMax, 0.02 * s.truth.tiltedMax + 0.003);
        EXPECT_NEAR(std::fabs(check.levelMean), std::fabs(s.truth.levelMean), 0.003);
        EXPECT_EQ(check.Figure(), check.tiltedRms);
        // Without noise there is nothing to allow for.
        EXPECT_LT(check.Allowance(), 0.002);
    }
}

TEST(RefitCheck, LevelTurnsMeasureTheLevelErrorAboutItsMeanOnly) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        const FaultyInstrument s = Make(fault, true);
        const RefitCheck check = CheckByRefit(s.grid, s.cal, false);
        ASSERT_TRUE(check.computed);
        EXPECT_TRUE(check.levelOnly);
        EXPECT_EQ(check.samples, 12u);
        EXPECT_NEAR(check.levelRms, s.truth.levelRmsAboutMean,
                    0.02 * s.truth.levelRmsAboutMean + 0.002);
        EXPECT_EQ(check.tiltedRms, 0.0) << "not measured";
        EXPECT_EQ(check.Figure(), check.levelRms);
    }
}

TEST(RefitCheck, TooFewSamplesOrNoFieldIsNotComputed) {
    FaultyInstrument s = Make(kFaults[0], false);
    CalGrid few = s.grid;
    int kept = 0;
    for (uint8_t& score : few.score)
        if (score != 0 && ++kept > 7)
            score = 0;
    EXPECT_FALSE(CheckByRefit(few, s.cal, true).computed);
    CalRecord dead = s.cal;
    std::fill(std::begin(dead.C), std::end(dead.C), 0.0f);
    EXPECT_FALSE(CheckByRefit(s.grid, dead, true).computed);
}

TEST(RefitCheck, WarnsOnlyWhenFarAboveTheTypicalError) {
    RefitCheck check;
    check.computed = true;
    check.tiltedRms = 0.2;
    EXPECT_TRUE(RefitCheckWarns(check, 0.05));
    EXPECT_FALSE(RefitCheckWarns(check, 0.1)) << "not more than twice";
    check.tiltedRms = 0.04;
    EXPECT_FALSE(RefitCheckWarns(check, 0.01)) << "below 0.05 degrees";
    check.computed = false;
    check.tiltedRms = 0.2;
    EXPECT_FALSE(RefitCheckWarns(check, 0.05));
}

// Whole noisy runs in every unit: the check plus its allowance never claims less error than the
// stored calibration truly leaves (the accuracy table shows the same over many seeds).
TEST(RefitCheck, NoisyRunsAreNotClaimedBetterThanTheyAre) {
    for (uint32_t seed : {4u, 5u})
        for (const scenario::Case& c : scenario::UnitCases(seed)) {
            SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
            const scenario::Outcome r = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
            ASSERT_EQ(r.verificationResult, kEngVerified);
            const RefitCheck& check = r.evaluation.refit;
            ASSERT_TRUE(check.computed);
            EXPECT_EQ(check.levelOnly, !c.allCells);
            const double truth =
                check.levelOnly ? r.after.levelRmsAboutMean : r.after.tiltedRms;
            EXPECT_GE(check.Figure() + check.Allowance(), truth);
            EXPECT_LT(check.Figure(), 4.0 * truth + 0.02) << "nor much more";
        }
}

} // namespace
} // namespace azimbra

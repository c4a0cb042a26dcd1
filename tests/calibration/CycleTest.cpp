// Whole calibration and verification cycles on the simulator's physics, judged by the truth.
#include <gtest/gtest.h>

#include "tests/calibration/Scenario.h"

namespace azimbra {
namespace {

using scenario::Case;
using scenario::Outcome;

class CycleTest : public ::testing::TestWithParam<Case> {};

TEST_P(CycleTest, CalibrationRemovesTheIronAndVerifies) {
    const Case& c = GetParam();
    const Outcome r = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
    std::printf("%s: result %d/%d passes %u/%u level rms %.3f->%.3f max %.3f->%.3f tilted rms "
                "%.3f->%.3f offset %.3f rms about it %.3f new error %.3f curve %.3f\n",
                c.name.c_str(), r.calibrationResult, r.verificationResult, r.calibrationPasses,
                r.verificationPasses, r.before.levelRms, r.after.levelRms, r.before.levelMax,
                r.after.levelMax, r.before.tiltedRms, r.after.tiltedRms, r.after.levelMean,
                r.after.levelRmsAboutMean, r.newError, r.curveMax);
    ASSERT_EQ(r.calibrationResult, 0);
    ASSERT_GT(r.calibrationPasses, 0u) << "the calibration cycle never fitted";
    ASSERT_EQ(r.verificationResult, kEngVerified);
    EXPECT_EQ(r.state, kEngDone);
    if (c.levelRmsBound > 0) {
        EXPECT_LE(r.after.levelRms, c.levelRmsBound);
    }
    if (c.levelRmsAboutMeanBound > 0) {
        EXPECT_LE(r.after.levelRmsAboutMean, c.levelRmsAboutMeanBound);
    }
    if (c.tiltedRmsBound > 0) {
        EXPECT_LE(r.after.tiltedRms, c.tiltedRmsBound);
    }
    EXPECT_LT(r.after.levelRmsAboutMean, r.before.levelRmsAboutMean / 5.0);
    // The program's own verdict agrees with the truth within a small multiple.
    EXPECT_LT(r.curveMax, 3.0 * r.after.levelMax + 0.1);
}

INSTANTIATE_TEST_SUITE_P(Physics, CycleTest, ::testing::ValuesIn(scenario::Cases()));

} // namespace
} // namespace azimbra

namespace azimbra {
namespace {

// Every calibration unit, level and pitched turns, mild and strong iron, a few noise seeds: what
// is stored must be right or asked about, and a failure must leave nothing stored.
class UnitCycleTest : public ::testing::TestWithParam<scenario::Case> {};

TEST_P(UnitCycleTest, WhatIsStoredIsRightOrAskedAbout) {
    const scenario::Case& c = GetParam();
    const scenario::Outcome r = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
    const bool pitched = c.allCells;
    if (r.calibrationResult < 0 || r.verificationResult < 0) {
        // In raw counts the convergence test sits below float32 noise: the run may end without
        // a calibration, never with one that could be stored.
        EXPECT_EQ(c.physics.unit, FieldUnit::Counts);
        EXPECT_EQ(r.calibrationResult < 0 ? r.calibrationResult : r.verificationResult,
                  kEngNoConvergence);
        EXPECT_NE(r.state, kEngDone);
        return;
    }
    ASSERT_EQ(r.verificationResult, kEngVerified);
    const RotationCheck check = CheckRotation(r.evaluation);
    // The calibration fit's Offset is the rotation the new calibration applies to the old one:
    // the guard's signal where nothing else shows it.
    if (!pitched) {
        EXPECT_NEAR(check.rotation, r.after.levelMean - r.before.levelMean, 0.3);
    }
    EXPECT_EQ(check.levelOnly, !pitched) << "tilt span " << r.evaluation.calibrationTiltSpan;
    if (pitched) {
        // The whole level error, constant part included.
        EXPECT_LE(r.after.levelRms, 0.3);
        EXPECT_FALSE(check.unobserved);
    } else {
        EXPECT_EQ(check.unobserved, std::fabs(check.rotation) > kRotationLimit);
        if (c.physics.unit == FieldUnit::Gauss) {
            EXPECT_LE(std::fabs(check.rotation), kRotationLimit) << "gauss level runs complete";
        }
    }
}

std::vector<scenario::Case> SeededUnitCases() {
    std::vector<scenario::Case> all;
    for (uint32_t seed = 1; seed <= 3; ++seed)
        for (scenario::Case c : scenario::UnitCases(seed)) {
            c.name += ", seed " + std::to_string(seed);
            all.push_back(c);
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Units, UnitCycleTest, ::testing::ValuesIn(SeededUnitCases()));

} // namespace
} // namespace azimbra

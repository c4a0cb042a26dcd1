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

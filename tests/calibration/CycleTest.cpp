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
    // Every unit calibrates: the fit works on the field scaled to one size whatever the unit.
    ASSERT_EQ(r.calibrationResult, 0);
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

namespace azimbra {
namespace {

// One instrument calibrated in each unit its field calibration may give. The raw counts, the
// noise and the turns are the same, so the stored calibrations must be equally right.
TEST(UnitCycles, EveryUnitStoresAnEquallyRightCalibration) {
    for (bool strongIron : {false, true}) {
        const std::vector<scenario::Case> cases = scenario::UnitCases(1);
        double tilted[3] = {}, level[3] = {};
        int k = 0;
        for (const scenario::Case& c : cases) {
            if (!c.allCells || (c.name.find("strong") != std::string::npos) != strongIron)
                continue;
            SCOPED_TRACE(c.name);
            const scenario::Outcome r = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
            ASSERT_EQ(r.verificationResult, kEngVerified);
            ASSERT_LT(k, 3);
            tilted[k] = r.after.tiltedRms;
            level[k] = r.after.levelRms;
            ++k;
        }
        ASSERT_EQ(k, 3);
        for (int i = 1; i < 3; ++i) {
            EXPECT_NEAR(tilted[i], tilted[0], 0.25 * tilted[0] + 0.005) << i;
            EXPECT_NEAR(level[i], level[0], 0.25 * level[0] + 0.005) << i;
        }
        // And right: pitched turns pin the whole calibration down.
        EXPECT_LT(tilted[0], strongIron ? 0.15 : 0.06);
    }
}

// Where the field is already about 50 (uT) the fit's scale is 1 and the calibration is bit for
// bit what the fit gave before it worked on a scaled field (values recorded from that fit).
TEST(UnitCycles, MicroteslaCalibrationIsUnchangedBitForBit) {
    struct Golden {
        const char* name;
        float C[9], o[3], verification[kCoefCount];
    };
    const Golden golden[] = {
        {"uT, pitched, strong iron",
         {0x1.0a194ap-7f, -0x1.3f735ep-10f, 0x1.2656bap-11f, 0x1.d3bc6p-12f, 0x1.9b93c8p-7f,
          -0x1.10da48p-10f, -0x1.6f6e56p-11f, 0x1.460c82p-11f, 0x1.2ae01ap-7f},
         {0x1.d866dcp+9f, -0x1.683be4p+9f, 0x1.03ca0cp+9f},
         {-0x1.4e511ep-11f, 0x1.a86836p-6f, 0x1.f9a78p-5f, -0x1.6693f2p+7f, 0x1.6d9118p+4f}},
        {"uT, level, mild iron",
         {0x1.3c4da2p-7f, -0x1.04491cp-12f, -0x1.47d20ap-12f, -0x1.d1241ep-14f, 0x1.51612ap-7f,
          0x1.2e00d8p-13f, 0x1.bf44cap-13f, -0x1.60e908p-13f, 0x1.417b66p-7f},
         {0x1.48a66ep+5f, -0x1.b0ab5p+4f, 0x1.1fd7f4p+4f},
         {0x1.cc2242p-1f, 0x1.598686p-5f, 0x1.b7659ep-5f, 0x1.a65c22p+4f, -0x1.f7469p+6f}},
    };
    const std::vector<scenario::Case> cases = scenario::UnitCases(1);
    for (const Golden& g : golden) {
        SCOPED_TRACE(g.name);
        const auto c = std::find_if(cases.begin(), cases.end(),
                                    [&](const scenario::Case& x) { return x.name == g.name; });
        ASSERT_NE(c, cases.end());
        const scenario::Outcome r = scenario::Run(c->physics, c->op, c->allCells, c->cycleSeconds);
        ASSERT_EQ(r.verificationResult, kEngVerified);
        EXPECT_EQ(std::memcmp(r.C, g.C, sizeof g.C), 0);
        EXPECT_EQ(std::memcmp(r.o, g.o, sizeof g.o), 0);
        EXPECT_EQ(std::memcmp(r.evaluation.verification, g.verification, sizeof g.verification), 0);
    }
}

} // namespace
} // namespace azimbra

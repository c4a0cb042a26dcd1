// The points behind the certificate's error plot: the heading error of each fitted sample must
// lie on the curve of the coefficients the same fit produced, at the instrument's heading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "calibration/HeadingErrorPoints.h"
#include "calibration/Scenario.h"

using namespace azimbra;

namespace {

struct Spread {
    double aboutCurve = 0; // rms of error - curve(heading)
    double aboutZero = 0;  // rms of error
};

Spread SpreadOf(const HeadingErrorPoints& p, const float coefficients[kCoefCount]) {
    Spread s;
    for (uint32_t i = 0; i < p.count; ++i) {
        const double e = p.points[i].error;
        const double d = e - HeadingErrorCurve(coefficients, p.points[i].heading);
        s.aboutCurve += d * d;
        s.aboutZero += e * e;
    }
    if (p.count) {
        s.aboutCurve = std::sqrt(s.aboutCurve / p.count);
        s.aboutZero = std::sqrt(s.aboutZero / p.count);
    }
    return s;
}

double HeadingDistance(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

TEST(HeadingErrorPoints, LieOnTheirFittedCurveAtTheInstrumentsHeading) {
    for (const scenario::Case& c : scenario::Cases()) {
        SCOPED_TRACE(c.name);
        const scenario::Outcome o = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
        ASSERT_EQ(o.state, kEngDone);
        const HeadingErrorPoints& prior = EngineCalibrationPoints();
        const HeadingErrorPoints& verification = EngineVerificationPoints();
        // One point per fitted sample: every occupied cell, or the best cell of each column.
        EXPECT_EQ(prior.count, c.allCells ? 48u : 12u);
        EXPECT_EQ(verification.count, c.allCells ? 48u : 12u);

        // The prior calibration's error is large; its points follow their curve, which a wrong
        // sign, a mirrored or shifted heading would turn into a spread larger than the error.
        const Spread cal = SpreadOf(prior, o.evaluation.calibration);
        std::printf("%s: prior %.3f about the curve, %.3f about 0\n", c.name.c_str(),
                    cal.aboutCurve, cal.aboutZero);
        EXPECT_GT(cal.aboutZero, 2.0);
        EXPECT_LT(cal.aboutCurve, 0.5 * cal.aboutZero);
        if (c.name.find("mild") != std::string::npos) {
            EXPECT_LT(cal.aboutCurve, 0.2 * cal.aboutZero);
        }

        // Verification samples were placed in their cells by the heading the instrument reported
        // under its unchanged calibration: with mild iron the points' headings agree with that.
        const float* curve = o.evaluation.verification;
        for (uint32_t i = 0; i < verification.count; ++i) {
            const HeadingErrorPoint& p = verification.points[i];
            EXPECT_LT(std::fabs(p.error - HeadingErrorCurve(curve, p.heading)), 1.0);
        }
    }
}

TEST(HeadingErrorPoints, HeadingsFallInTheirCellsColumns) {
    const scenario::Case c = scenario::Cases().front(); // pitched, mild iron
    const scenario::Outcome o = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
    ASSERT_EQ(o.state, kEngDone);
    // Every occupied cell of the verification grid, column by column, gave one point in order.
    const CalGrid& grid = EngineGrid();
    const HeadingErrorPoints& points = EngineVerificationPoints();
    uint32_t k = 0;
    for (uint32_t column = 0; column < grid.columns; ++column)
        for (uint32_t row = 0; row < grid.rows; ++row)
            if (grid.score[row * grid.columns + column] != 0) {
                ASSERT_LT(k, points.count);
                // Half a column, the prior calibration's error (below 8 degrees here) and the
                // wobble of the turn.
                EXPECT_LT(HeadingDistance(points.points[k++].heading, 30.0 * column + 15.0), 25.0)
                    << "column " << column << " row " << row;
            }
    EXPECT_EQ(k, points.count);
}

TEST(HeadingErrorPoints, CurveOfKnownCoefficients) {
    // Offset only; one cycle peaking where the coefficients' angle is 0 (heading 90).
    const float offset[kCoefCount] = {1.5f, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(HeadingErrorCurve(offset, 123.0), 1.5);
    const float oneCycle[kCoefCount] = {0, 2.0f, 0, 0, 0};
    EXPECT_NEAR(HeadingErrorCurve(oneCycle, 90.0), 2.0, 1e-12);
    EXPECT_NEAR(HeadingErrorCurve(oneCycle, 270.0), -2.0, 1e-12);
    const float twoCycle[kCoefCount] = {0, 0, 1.0f, 0, 90.0f};
    EXPECT_NEAR(HeadingErrorCurve(twoCycle, 90.0), 0.0, 1e-12);
    EXPECT_NEAR(HeadingErrorCurve(twoCycle, 45.0), -1.0, 1e-12);
}

} // namespace

// Heading-error coefficients, error figures, percents and the result texts.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/Evaluation.h"
#include "text/Strings.h"

namespace azimbra {
namespace {

// Degrees per radian as a float: coefficients are in degrees, so a small rotation of e radians
// reads e * kDeg.
constexpr float kDeg = 57.2957763671875f;

TEST(Coefficients, IdentitySmallRotationAndNoHorizontalField) {
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float zero[3] = {0, 0, 0};
    // F's horizontal part is 0.25 and its vertical part 0.43; the next test takes 0.0025 as 1 % of
    // that 0.25.
    const float F[3] = {0, 0.25f, 0.43f};
    float c[kCoefCount];
    CoefficientsFromFit(I, zero, F, c);
    for (float v : c)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(TypicalError(c), 0.0f);
    EXPECT_EQ(CurveMaximum(c), 0.0);

    const float e = 0.01f;
    // R turns x and y into each other by e radians, which shows only as an offset, 0.01 * kDeg =
    // 0.573 degrees.
    const float R[9] = {1, e, 0, -e, 1, 0, 0, 0, 1};
    CoefficientsFromFit(R, zero, F, c);
    EXPECT_FLOAT_EQ(c[kCoefOffset], e * kDeg);
    EXPECT_EQ(c[kCoefOneCycle], 0.0f);
    EXPECT_EQ(c[kCoefTwoCycle], 0.0f);

    const float noHorizontal[3] = {0, 0, 0.5f};
    const float b[3] = {0.01f, 0, 0};
    // With no horizontal field the one-cycle term still comes out large but finite, and the dip is
    // exactly 90.
    CoefficientsFromFit(I, b, noHorizontal, c);
    EXPECT_NEAR(c[kCoefOneCycle], 20626.48f, 0.01f);
    EXPECT_EQ(DipAngle(noHorizontal), 90.0f);
}

TEST(Coefficients, HardIronGivesOneCycleAndStretchGivesTwoCycle) {
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float F[3] = {0, 0.25f, 0.0f};
    const float b[3] = {0, 0.0025f, 0}; // 1 % of the horizontal field across the instrument
    float c[kCoefCount];
    CoefficientsFromFit(I, b, F, c);
    // Hard iron of 1 % of the horizontal field reads as a one-cycle error of 0.573 degrees at
    // phase 90; x shrunk and y stretched by 1 % give the same size as a two-cycle error at phase
    // -90.
    EXPECT_NEAR(c[kCoefOneCycle], 0.01f * kDeg, 1e-4f);
    EXPECT_NEAR(c[kCoefOneCyclePhase], 90.0f, 1e-4f);
    const float stretch[9] = {0.99f, 0, 0, 0, 1.01f, 0, 0, 0, 1};
    const float zero[3] = {0, 0, 0};
    CoefficientsFromFit(stretch, zero, F, c);
    EXPECT_NEAR(c[kCoefTwoCycle], 0.01f * kDeg, 1e-4f);
    EXPECT_NEAR(c[kCoefTwoCyclePhase], -90.0f, 1e-4f);
    EXPECT_NEAR(DipAngle(F), 0.0f, 1e-6f);
}

TEST(ErrorFigures, CurveMaximumAndTypicalError) {
    struct Case {
        float b1, p1, b2, p2;
        double curve, typical;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1.0, 1.0},
        {0, 0, 2, 37, 2.0 * std::cos(3.141592653589793 / 180.0), 2.0}, // t = 162 is closest
        {3, 0, 4, 0, 7.0, 5.0},                                        // both peak at t = 0
        {1, 1, 0, 0, std::cos(3.141592653589793 / 180.0), 1.0},        // peak at 359 not sampled
    };
    for (const Case& c : cases) {
        // The offset of 5 is left out of both figures: one cycle of 1 gives 1, not 6. The typical
        // error is sqrt(b1² + b2²), 3 and 4 giving 5, while the curve maximum adds them when they
        // peak together, 7.
        const float k[kCoefCount] = {5.0f, c.b1, c.b2, c.p1, c.p2};
        EXPECT_NEAR(CurveMaximum(k), c.curve, 1e-6) << c.b1 << " " << c.p1;
        EXPECT_NEAR(TypicalError(k), c.typical, 1e-6);
    }
}

TEST(Percents, RoundedShareAndSampleGroups) {
    // Shares of 96 cells are rounded: 12 is 12.5 % and comes out 13, 48 is 50. SampleGroups goes
    // back from a percent: 13 % of 96 is 12.48, so 12.
    EXPECT_EQ(CalibrationPercent(96), 100);
    EXPECT_EQ(VerificationPercent(96), 100);
    EXPECT_EQ(SampleGroups(100), 96);
    EXPECT_EQ(SampleGroups(13), 12);
    EXPECT_EQ(CalibrationPercent(12), 13);
    EXPECT_EQ(VerificationPercent(48), 50);
    EXPECT_EQ(CalibrationPercent(0), 0);
}

TEST(FormatNumber, FormatsTheFirstFittingConversionOnly) {
    EXPECT_EQ(FormatNumber(u"\tOffset: %.4f", 1.23456), u"\tOffset: 1.2346");
    EXPECT_EQ(FormatNumber(u"No. %d", 12), u"No. 12");
    EXPECT_EQ(FormatNumber(u"Error: < %.3f°", 0.5), u"Error: < 0.500°");
    // %s cannot take the number, so %.1lf is the first fitting conversion; 2.25 prints as 2.2, the
    // exact tie going to the even digit.
    EXPECT_EQ(FormatNumber(u"%s and %.1lf", 2.25), u"%s and 2.2");
    EXPECT_EQ(FormatNumber(u"%d", 1.5), u"%d") << "a real never goes into an integer slot";
    // Only the first %.2f is filled; the second stays as written, while %% still becomes a single
    // %.
    EXPECT_EQ(FormatNumber(u"%.2f %.2f 100%%", 1.0), u"1.00 %.2f 100%");
    EXPECT_EQ(FormatNumber(u"%999999f", 1.0), u"%999999f");
    EXPECT_EQ(FormatNumber(u"ends in %", 1.0), u"ends in %");
}

class ResultTexts : public ::testing::Test {
protected:
    void SetUp() override {
        SetThreadLocale(0x0409);
        // The texts turn percents back into groups: 50 gives 48 and 13 gives 12.
        r.calibrationPercent = 50;
        const float cal[kCoefCount] = {0.5f, 2.0f, 1.0f, 10.0f, 20.0f};
        const float ver[kCoefCount] = {0.05f, 0.2f, 0.1f, 30.0f, 40.0f};
        std::copy(cal, cal + kCoefCount, r.calibration);
        std::copy(ver, ver + kCoefCount, r.verification);
        r.verificationPercent = 13;
        r.dipAngle = 61.25f;
    }
    EvaluationResults r;
};

TEST_F(ResultTexts, CalibrationTextSavedAndNotSaved) {
    // Saved: the text uses the calibration set, 48 groups and the first error 2.236, which is
    // sqrt(2² + 1²); the vector sum is 2 + 1 = 3, and the closing line carries the second error.
    const std::u16string saved = GetCalibrationResultString(r, true, 2.236, 0.224);
    EXPECT_EQ(saved, u"Data From Prior Calibration:\r\n"
                     u"No. Sample Groups: 48\r\n"
                     u"Level Hdg Error Coeffs\r\n"
                     u"\tOffset: 0.5000\r\n"
                     u"\tOne Cycle: 2.000\r\n"
                     u"\tTwo Cycle: 1.000\r\n"
                     u"\tOne Cycle Phase: 10.000\r\n"
                     u"\tTwo Cycle Phase: 20.000\r\n"
                     u"\r\n"
                     u"Dip Angle: 61.250\r\n"
                     u"\r\n"
                     u"Typical Heading Error: < 2.236°\r\n"
                     u"Vector Addition Of Single And Double Cycle Errors: 3.000°\r\n"
                     u"\r\n"
                     u"New Calibration with Typical Error 0.224° Saved\r\n");
    // Not saved: the same layout comes from the verification set, 12 groups, offset 0.05 and error
    // 0.224 = sqrt(0.2² + 0.1²), ending in a blank line and the NOT Saved line.
    const std::u16string notSaved = GetCalibrationResultString(r, false, 2.236, 0.224);
    EXPECT_EQ(
        notSaved.rfind(u"Data From This Calibration Attempt:\r\nNo. Sample Groups: 12\r\n", 0), 0u);
    EXPECT_NE(notSaved.find(u"\tOffset: 0.0500\r\n"), std::u16string::npos);
    EXPECT_NE(notSaved.find(u"Typical Heading Error: < 0.224°\r\n"), std::u16string::npos);
    EXPECT_TRUE(notSaved.ends_with(u"\r\n\r\nThis Calibration NOT Saved\r\n"));
}

TEST_F(ResultTexts, EvaluationTextUsesTheCalibrationInUse) {
    // true picks the verification set and its error and ends on the degree line with no blank
    // line; false picks the calibration set, 48 groups and the dip, and ends in a blank line.
    const std::u16string inUse = GetEvaluationResultString(r, true, 2.236, 0.224);
    EXPECT_EQ(inUse.rfind(u"Data for Calibration Used:\r\nNo. Sample Groups: 12\r\n", 0), 0u);
    EXPECT_NE(inUse.find(u"Typical Heading Error: < 0.224°"), std::u16string::npos);
    EXPECT_TRUE(inUse.ends_with(u"°\r\n"));
    EXPECT_FALSE(inUse.ends_with(u"\r\n\r\n"));
    const std::u16string old = GetEvaluationResultString(r, false, 2.236, 0.224);
    EXPECT_NE(old.find(u"No. Sample Groups: 48\r\n"), std::u16string::npos);
    EXPECT_NE(old.find(u"Dip Angle: 61.250\r\n"), std::u16string::npos);
    EXPECT_TRUE(old.ends_with(u"3.000°\r\n\r\n"));
}

} // namespace
} // namespace azimbra

// Heading-error evaluation: coefficients, dip angle, percents, error figures and result texts.
#include "calibration/Evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {

namespace {

// A single-precision radians-to-degrees factor, applied to every coefficient in
// CoefficientsFromFit and to the dip angle.
constexpr float kDegreesPerRadian = 57.2957763671875f;
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;
// The 12 x 8 heading x pitch grid; the denominator of both percent functions.
constexpr int kGridCells = 12 * 8;

// One conversion of a format: the narrow directive to hand to snprintf and its conversion letter.
struct Conversion {
    std::string directive;
    char letter = 0;
    size_t end = 0; // index after the conversion in the UTF-16 format
};

// Parses the conversion whose '%' is at start. Flags are copied, width is capped at 64 and
// precision at 32, and length modifiers are dropped. It returns false when a cap is exceeded, the
// format ends, or the letter is not ASCII. The caller then copies the text literally.
bool ParseConversion(const std::u16string& format, size_t start, Conversion& out) {
    size_t i = start + 1;
    std::string directive = "%";
    // Stops as soon as the running value passes the limit. For example, width "65" reads 6, then
    // 65 > 64, so the conversion is rejected. Leading zeros were already taken as flags by the
    // loop below.
    auto digits = [&](int limit) {
        int value = 0;
        std::string text;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
            value = value * 10 + (format[i] - u'0');
            if (value > limit)
                return false;
            text += static_cast<char>(format[i]);
            ++i;
        }
        directive += text;
        return true;
    };
    while (i < format.size() && (format[i] == u'-' || format[i] == u'+' || format[i] == u' ' ||
                                 format[i] == u'#' || format[i] == u'0'))
        directive += static_cast<char>(format[i++]);
    if (!digits(64))
        return false;
    if (i < format.size() && format[i] == u'.') {
        directive += '.';
        ++i;
        if (!digits(32))
            return false;
    }
    // The directive later gets its own letter ("lld" or the real letter), so modifiers from the
    // translation never reach snprintf.
    while (i < format.size() && (format[i] == u'l' || format[i] == u'h' || format[i] == u'L'))
        ++i; // length modifiers: the value's own type decides
    if (i >= format.size())
        return false;
    const char16_t c = format[i];
    if (c > 0x7F)
        return false;
    out.letter = static_cast<char>(c);
    out.directive = directive;
    out.end = i + 1;
    return true;
}

// Only the first conversion that parses and that render accepts takes the value. A rejected
// conversion is copied character by character, and used stays false so the next conversion may
// still take it. For example, "%s and %.1f" with 3.14 gives "%s and 3.1". "%%" becomes '%' at any
// position.
template <class Render> std::u16string FormatWith(const std::u16string& format, Render render) {
    std::u16string out;
    bool used = false;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        Conversion conv;
        std::string rendered;
        if (!used && ParseConversion(format, i, conv) && render(conv, rendered)) {
            out += Utf8ToUtf16(rendered);
            used = true;
            i = conv.end;
            continue;
        }
        out += format[i++];
    }
    return out;
}

// snprintf returns the untruncated length, so the copy is clamped to the buffer's size minus 1. A
// negative return (encoding error) yields an empty string.
std::string Snprintf(const std::string& directive, auto value) {
    char buffer[160];
    const int n = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
    if (n < 0)
        return std::string();
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

bool RenderReal(const Conversion& conv, double value, std::string& out) {
    switch (conv.letter) {
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        // A failed fit must not read as a figure ("nan", "inf") in a result text or file.
        out = std::isfinite(value) ? Snprintf(conv.directive + conv.letter, value) : "---";
        return true;
    default:
        return false;
    }
}

// The value is always formatted as long long via "lld", whatever modifier the format had. 'u' is
// printed signed, so a negative value shows its minus sign.
bool RenderInteger(const Conversion& conv, long long value, std::string& out) {
    switch (conv.letter) {
    case 'd':
    case 'i':
    case 'u':
        out = Snprintf(conv.directive + "lld", value);
        return true;
    default:
        return false;
    }
}

// Every line ends in CR LF, as the result texts require.
void AppendLine(std::u16string& text, const std::u16string& line) {
    text += line;
    text += u"\r\n";
}

// Lines 2 to 7 shared by every result text.
void AppendFigures(std::u16string& text, uint8_t percent, const float coefficients[kCoefCount],
                   float dip, double error) {
    // The sample-group count is derived from the rounded percent, not from the cell count, so it
    // can come out lower. For example, 5 cells round to 5 percent, which SampleGroups turns into
    // 4.
    AppendLine(text,
               FormatNumber(LoadLocalizedString(ids::kResSampleGroups), SampleGroups(percent)));
    AppendLine(text, LoadLocalizedString(ids::kResLevelHdgErrorCoeffs));
    const uint32_t coefficientIds[kCoefCount] = {ids::kResOffset, ids::kResOneCycle,
                                                 ids::kResTwoCycle, ids::kResOneCyclePhase,
                                                 ids::kResTwoCyclePhase};
    for (int i = 0; i < kCoefCount; ++i)
        AppendLine(text, FormatNumber(LoadLocalizedString(coefficientIds[i]),
                                      static_cast<double>(coefficients[i])));
    // A blank line separates the coefficients from the dip angle.
    text += u"\r\n";
    AppendLine(text,
               FormatNumber(LoadLocalizedString(ids::kResDipAngle), static_cast<double>(dip)));
    text += u"\r\n";
    AppendLine(text, FormatNumber(LoadLocalizedString(ids::kResTypicalHeadingError), error));
    // This figure is the peak of the sampled error curve, not the root-sum-square given by
    // TypicalError.
    AppendLine(text, FormatNumber(LoadLocalizedString(ids::kResVectorAddition),
                                  CurveMaximum(coefficients)));
}

} // namespace

std::u16string FormatNumber(const std::u16string& format, double value) {
    return FormatWith(
        format, [&](const Conversion& c, std::string& out) { return RenderReal(c, value, out); });
}

// With an int, only d/i/u are accepted, so "%.1f" stays literal in the output.
std::u16string FormatNumber(const std::u16string& format, int value) {
    return FormatWith(format, [&](const Conversion& c, std::string& out) {
        return RenderInteger(c, value, out);
    });
}

void CoefficientsFromFit(const float M[9], const float b[3], const float F[3],
                         float out[kCoefCount]) {
    float q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = M[i * 3 + 0] * b[0] + M[i * 3 + 1] * b[1] + M[i * 3 + 2] * b[2];
    const float hbar = F[1], zbar = F[2];
    const float offset = (M[1] - M[3]) / 2.0f;
    const float g = zbar * M[2] - q[0];
    const float k = zbar * M[5] - q[1];
    const float oneCycle =
        hbar == 0.0f ? 360.0f
                     : static_cast<float>(std::sqrt(static_cast<double>(g * g + k * k)) / hbar);
    const float c2 = (M[4] - M[0]) / 2.0f;
    const float s2 = (M[1] + M[3]) / 2.0f;
    const float twoCycle = static_cast<float>(std::sqrt(static_cast<double>(c2 * c2 + s2 * s2)));
    const float onePhase = static_cast<float>(-std::atan2(static_cast<double>(k), g));
    const float twoPhase = static_cast<float>(-std::atan2(static_cast<double>(c2), s2));
    out[kCoefOffset] = offset * kDegreesPerRadian;
    out[kCoefOneCycle] = oneCycle * kDegreesPerRadian;
    out[kCoefTwoCycle] = twoCycle * kDegreesPerRadian;
    out[kCoefOneCyclePhase] = onePhase * kDegreesPerRadian;
    out[kCoefTwoCyclePhase] = twoPhase * kDegreesPerRadian;
}

float DipAngle(const float F[3]) {
    // A zero horizontal field would divide by zero, so the vertical case is returned directly. For
    // example, F[1] = F[2] gives 45.
    if (F[1] == 0.0f)
        return 90.0f;
    return static_cast<float>(std::atan(static_cast<double>(F[2] / F[1]))) * kDegreesPerRadian;
}

uint8_t CalibrationPercent(uint32_t n) {
    // Adding 0.5 before truncation rounds halves up. For example, n = 48 gives 50, n = 1 gives 1,
    // and n = 96 gives 100.
    return static_cast<uint8_t>(static_cast<float>(n) * 100.0f / kGridCells + 0.5f);
}

uint8_t VerificationPercent(uint32_t n) {
    return static_cast<uint8_t>(static_cast<double>(n) * 100.0 / kGridCells + 0.5);
}

int SampleGroups(uint8_t percent) {
    // Truncates rather than rounds. For example, 50 percent gives 48.
    return static_cast<int>(percent * 12.0 * 8.0 / 100.0);
}

RotationCheck CheckRotation(const EvaluationResults& results) {
    RotationCheck check;
    check.rotation = results.calibration[kCoefOffset];
    // Each test is written as a negated comparison, so a NaN span or offset counts as level-only
    // or unsure. A NaN rotation counts as beyond kRotationLimit.
    check.levelOnly = !(results.calibrationTiltSpan >= kLevelTiltSpan);
    const bool verificationUnsure =
        !(std::fabs(results.verification[kCoefOffset]) <= kVerificationOffsetLimit);
    // For example, a rotation of 3 degrees with a tilt span of 2.2 is unobserved. The same
    // rotation with a span of 36.5 and a verification Offset of 0.05 is not.
    check.unobserved =
        !(std::fabs(check.rotation) <= kRotationLimit) && (check.levelOnly || verificationUnsure);
    return check;
}

float TypicalError(const float c[kCoefCount]) {
    // For example, One Cycle 3 and Two Cycle 4 give 5.
    const float sum = c[kCoefOneCycle] * c[kCoefOneCycle] + c[kCoefTwoCycle] * c[kCoefTwoCycle];
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

double CurveMaximum(const float c[kCoefCount]) {
    const double b1 = c[kCoefOneCycle], b2 = c[kCoefTwoCycle];
    const double p1 = c[kCoefOneCyclePhase], p2 = c[kCoefTwoCyclePhase];
    double best = 0;
    // Samples 180 headings 2 degrees apart, so a peak lying between samples can be slightly
    // underestimated. best starts at 0, so the result is never negative. For example, B1 = 1, B2 =
    // 0, p1 = 0 gives 1 at t = 0.
    for (double t = 0; t < 360.0; t += 2.0) {
        const double value = std::fabs(std::cos((2.0 * t + p2) * kRadiansPerDegree) * b2 +
                                       std::cos((t + p1) * kRadiansPerDegree) * b1);
        if (value > best)
            best = value;
    }
    return best;
}

std::u16string GetCalibrationResultString(const EvaluationResults& r, bool saved, double priorError,
                                          double newError) {
    // Any std::exception raised while building the text, from string loading or allocation, yields
    // an empty text.
    try {
        std::u16string text;
        if (saved) {
            AppendLine(text, LoadLocalizedString(ids::kResDataFromPriorCalibration));
            // When saved, the figures are the calibration fit's: the prior calibration's error on
            // the calibration samples.
            AppendFigures(text, r.calibrationPercent, r.calibration, r.dipAngle, priorError);
            text += u"\r\n";
            AppendLine(text,
                       FormatNumber(LoadLocalizedString(ids::kResNewCalibrationSaved), newError));
        } else {
            AppendLine(text, LoadLocalizedString(ids::kResDataFromThisAttempt));
            AppendFigures(text, r.verificationPercent, r.verification, r.dipAngle, newError);
            text += u"\r\n";
            AppendLine(text, LoadLocalizedString(ids::kResCalibrationNotSaved));
        }
        return text;
    } catch (const std::exception&) {
        return std::u16string();
    }
}

std::u16string GetEvaluationResultString(const EvaluationResults& r, bool newInUse,
                                         double priorError, double newError) {
    try {
        std::u16string text;
        AppendLine(text, LoadLocalizedString(ids::kResDataForCalibrationUsed));
        if (newInUse) {
            // The new calibration is described by the verification fit's figures. Otherwise the
            // calibration fit's figures are used, followed by a trailing blank line.
            AppendFigures(text, r.verificationPercent, r.verification, r.dipAngle, newError);
        } else {
            AppendFigures(text, r.calibrationPercent, r.calibration, r.dipAngle, priorError);
            text += u"\r\n";
        }
        return text;
    } catch (const std::exception&) {
        return std::u16string();
    }
}

} // namespace azimbra

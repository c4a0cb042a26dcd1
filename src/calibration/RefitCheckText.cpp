// The check by a converged refit in words, localised for the operator and plain for summaries.
#include "calibration/RefitCheckText.h"

#include <cstdio>

#include "calibration/CalibrationStep.h"
#include "text/StringIds.h"
#include "text/Strings.h"

namespace azimbra {

std::u16string RefitCheckText(const RefitCheck& check, double typicalError) {
    // This test comes first, so a check with zero samples gives an empty string even though it is
    // also not computed.
    if (check.samples == 0)
        return {};
    if (!check.computed)
        return LoadLocalizedString(ids::kRefitCheckNotComputed);
    // The two numbers are the stated figure and its upper bound, the figure plus 1.5 sigma. For a
    // figure of 0.018 with sigma 0.009, the bound is 0.018 + 0.0135 = 0.0315.
    std::u16string text = FormatTwoNumbers(
        LoadLocalizedString(check.levelOnly ? ids::kRefitCheckLevelOnly : ids::kRefitCheckTilted),
        check.Figure(), check.Figure() + check.Allowance());
    if (RefitCheckWarns(check, typicalError))
        text.append(1, u'\n').append(LoadLocalizedString(ids::kRefitCheckWarning));
    return text;
}

std::string RefitCheckSummary(const RefitCheck& check, double typicalError) {
    // snprintf cuts off any line longer than this buffer instead of writing past it. The buffer is
    // reused for the warning once its text has been copied out.
    char line[320];
    if (!check.computed) {
        std::snprintf(line, sizeof line, "check: not computed (%u usable verification samples)",
                      check.samples);
        return line;
    }
    // The level-only line gives the RMS about the mean and leaves out the mean, because after
    // level turns the offset and the tilted error were not measured.
    if (check.levelOnly)
        std::snprintf(line, sizeof line,
                      "check: level %.3f deg RMS about its mean, max %.3f; sigma %.3f, at most "
                      "%.3f deg allowing %.1f sigma; level turns: offset and tilted error not "
                      "measured (%u samples, %u iterations)",
                      check.levelRms, check.levelMax, check.levelSigma,
                      check.Figure() + check.Allowance(), kRefitAllowanceSigmas, check.samples,
                      check.iterations);
    else
        std::snprintf(line, sizeof line,
                      "check: tilted %.3f deg RMS, max %.3f; level %.3f deg RMS, max %.3f, mean "
                      "%.3f; sigma %.3f, at most %.3f deg allowing %.1f sigma (%u samples, %u "
                      "iterations)",
                      check.tiltedRms, check.tiltedMax, check.levelRms, check.levelMax,
                      check.levelMean, check.tiltedSigma, check.Figure() + check.Allowance(),
                      kRefitAllowanceSigmas, check.samples, check.iterations);
    std::string out = line;
    if (RefitCheckWarns(check, typicalError)) {
        std::snprintf(line, sizeof line,
                      " WARNING: more than twice the Typical Error (%.3f deg)", typicalError);
        out += line;
    }
    return out;
}

} // namespace azimbra

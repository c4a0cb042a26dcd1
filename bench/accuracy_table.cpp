// Accuracy of whole calibrations on the simulator, judged by its truth. The first table runs the
// named scenarios once; the second runs every calibration unit with level and pitched turns and
// mild and strong iron over many noise seeds, and sets beside the truth of the stored calibration
// what the program reported (the Typical Error) and the check by a converged refit, with their
// ratios to the truth. Usage: accuracy_table [SEEDS] (default 30)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/calibration/Scenario.h"

namespace {

using namespace azimbra;

// Keeps every value so that the mean, minimum and maximum can be taken when the row is printed;
// with no values all three give 0, so a row whose runs all failed prints zeros and not NaN.
struct Stat {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Mean() const {
        double s = 0;
        for (double v : values)
            s += v;
        return values.empty() ? 0.0 : s / static_cast<double>(values.size());
    }
    double Max() const {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    }
    double Min() const {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    }
};

struct Row {
    // runs counts every seed of this case and failed counts the runs without a verified
    // calibration; only the other runs feed the Stat fields, and the check fields take only those
    // runs whose refit was computed, so they can hold fewer values.
    int runs = 0, failed = 0, asks = 0;
    // Raised before the failure test, so failed runs count toward it too.
    uint32_t passesMax = 0;
    Stat levelRms, tiltedRms, tiltedMax, aboutMean;
    Stat typical, typicalRatio;
    Stat check, checkRatio, checkSigma, checkBoundRatio;
    int boundBelowTruth = 0;
};

// What the check's figure is to be held against: the tilted RMS after pitched turns, the level
// RMS about its mean after level turns (the offset and the tilted error were not measured).
double TruthForCheck(const scenario::Outcome& r) {
    return r.evaluation.refit.levelOnly ? r.after.levelRmsAboutMean : r.after.tiltedRms;
}

} // namespace

int main(int argc, char** argv) {
    // A non-numeric or negative argument makes atoi give 0 or less, and std::max turns that into 1
    // seed; for example "abc" gives 1.
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("%-48s %9s %7s %15s %15s %13s %13s %7s %7s %7s\n", "scenario", "passes", "results",
                "level rms b/a", "level max b/a", "about mean a", "tilted rms a", "new err",
                "curve", "check");
    // First table: one run per named scenario, with "b/a" columns showing before and after
    // calibration.
    for (const scenario::Case& c : scenario::Cases()) {
        const scenario::Outcome r = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
        std::printf(
            "%-48s %4u/%-4u %3d/%-3d %7.3f/%-7.3f %7.3f/%-7.3f %13.3f %13.3f %7.3f %7.3f %7.3f\n",
            c.name.c_str(), r.calibrationPasses, r.verificationPasses, r.calibrationResult,
            r.verificationResult, r.before.levelRms, r.after.levelRms, r.before.levelMax,
            r.after.levelMax, r.after.levelRmsAboutMean, r.after.tiltedRms, r.newError, r.curveMax,
            r.evaluation.refit.Figure());
    }

    // std::map would print the rows in alphabetical order, so order keeps each name in the order
    // UnitCases first yields it.
    std::vector<std::string> order;
    std::map<std::string, Row> rows;
    // Each seed passes its number to UnitCases, and cases of the same name from different seeds
    // gather into one Row.
    for (int seed = 1; seed <= seeds; ++seed)
        for (const scenario::Case& c : scenario::UnitCases(static_cast<uint32_t>(seed))) {
            if (!rows.count(c.name))
                order.push_back(c.name);
            // operator[] default-constructs the Row the first time a name is seen.
            Row& row = rows[c.name];
            const scenario::Outcome r =
                scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
            ++row.runs;
            row.passesMax = std::max(row.passesMax, r.calibrationPasses);
            // A run fails when calibration returns a negative result or verification does not end
            // at kEngVerified.
            if (r.calibrationResult < 0 || r.verificationResult != kEngVerified) {
                ++row.failed;
                continue;
            }
            // Counts verified runs whose evaluation CheckRotation marks unobserved.
            row.asks += CheckRotation(r.evaluation).unobserved ? 1 : 0;
            row.levelRms.Add(r.after.levelRms);
            row.tiltedRms.Add(r.after.tiltedRms);
            row.tiltedMax.Add(r.after.tiltedMax);
            row.aboutMean.Add(r.after.levelRmsAboutMean);
            row.typical.Add(r.newError);
            // Reported against true error: a newError of 0.4 with a true level RMS of 0.5 gives
            // 0.8, meaning the program reported less than the truth.
            row.typicalRatio.Add(r.newError / r.after.levelRms);
            const RefitCheck& check = r.evaluation.refit;
            if (check.computed) {
                // The truth is chosen per run, because level-only runs are judged about the mean
                // and pitched runs by their tilted RMS.
                const double truth = TruthForCheck(r);
                row.check.Add(check.Figure());
                row.checkSigma.Add(check.Sigma());
                row.checkRatio.Add(check.Figure() / truth);
                // Example: figure 0.30, allowance 0.15 and truth 0.50 give a bound of 0.45, so the
                // ratio is 0.90 and the run counts below the truth on the next line.
                row.checkBoundRatio.Add((check.Figure() + check.Allowance()) / truth);
                row.boundBelowTruth += check.Figure() + check.Allowance() < truth ? 1 : 0;
            }
        }

    std::printf("\nOver %d noise seeds: means of the truth of the stored calibration and of what the "
                "program says, ratios to the truth as mean (min-max).\n", seeds);
    std::printf("%-26s %5s %6s %7s %7s %7s %7s | %7s %17s | %7s %6s %17s %17s %5s\n",
                "units and turns", "fail", "passes", "level", "tilted", "t.max", "l.about",
                "typical", "typical/level", "check", "sigma", "check/truth", "bound/truth",
                "below");
    // Walks order, not the map, so this table follows the case order of the runs.
    for (const std::string& name : order) {
        const Row& row = rows[name];
        // A text such as "0.85 (0.61-1.20)" fits well within 32 bytes and the 17-wide column;
        // snprintf truncates anything longer.
        char typicalRatio[32], checkRatio[32], boundRatio[32];
        std::snprintf(typicalRatio, sizeof typicalRatio, "%.2f (%.2f-%.2f)",
                      row.typicalRatio.Mean(), row.typicalRatio.Min(), row.typicalRatio.Max());
        std::snprintf(checkRatio, sizeof checkRatio, "%.2f (%.2f-%.2f)", row.checkRatio.Mean(),
                      row.checkRatio.Min(), row.checkRatio.Max());
        std::snprintf(boundRatio, sizeof boundRatio, "%.2f (%.2f-%.2f)",
                      row.checkBoundRatio.Mean(), row.checkBoundRatio.Min(),
                      row.checkBoundRatio.Max());
        // The fail column shows failed runs over all runs, for example 2/30.
        std::printf("%-26s %2d/%-2d %6u %7.3f %7.3f %7.3f %7.3f | %7.3f %17s | %7.3f %6.3f %17s "
                    "%17s %5d\n",
                    name.c_str(), row.failed, row.runs, row.passesMax, row.levelRms.Mean(),
                    row.tiltedRms.Mean(), row.tiltedMax.Mean(), row.aboutMean.Mean(),
                    row.typical.Mean(), typicalRatio, row.check.Mean(), row.checkSigma.Mean(),
                    checkRatio, boundRatio, row.boundBelowTruth);
    }
    std::printf(
        "\nlevel/tilted/t.max/l.about: the stored calibration's true level RMS, tilted RMS, tilted "
        "maximum and level RMS about its mean (degrees);\ntypical: the reported Typical Error; "
        "check: the converged refit's figure (tilted RMS after pitched turns, level RMS about the "
        "mean after level turns),\nheld against the matching truth; sigma: its standard error; "
        "bound: check + 1.5 sigma; below: runs whose bound was below the truth;\npasses: the "
        "most calibration-fit passes of any seed; fail: runs without a verified calibration.\n");
    return 0;
}

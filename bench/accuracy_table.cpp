// Accuracy of whole calibrations on the simulator: for each scenario, passes, result codes, the
// true heading error before and after, and the program's own new error and curve maximum. The
// second table runs every calibration unit with level and pitched turns and shows the constant
// heading offset the new calibration really applies, what the program reported, and whether the
// guard against an unobserved rotation would ask before storing. Usage: accuracy_table [SEEDS]
#include <cstdio>
#include <cstdlib>

#include "tests/calibration/Scenario.h"

int main(int argc, char** argv) {
    using namespace azimbra;
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::printf("%-48s %9s %7s %15s %15s %13s %13s %7s %7s\n", "scenario", "passes", "results",
                "level rms b/a", "level max b/a", "about mean a", "tilted rms a", "new err",
                "curve");
    for (const scenario::Case& c : scenario::Cases()) {
        const scenario::Outcome r = scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
        std::printf("%-48s %4u/%-4u %3d/%-3d %7.3f/%-7.3f %7.3f/%-7.3f %13.3f %13.3f %7.3f %7.3f\n",
                    c.name.c_str(), r.calibrationPasses, r.verificationPasses, r.calibrationResult,
                    r.verificationResult, r.before.levelRms, r.after.levelRms, r.before.levelMax,
                    r.after.levelMax, r.after.levelRmsAboutMean, r.after.tiltedRms, r.newError,
                    r.curveMax);
    }
    std::printf("\n%-30s %4s %7s %8s %8s %8s %8s %8s %8s %8s %8s %6s\n", "units and turns", "seed",
                "results", "true off", "level", "tilted", "typical", "cal off", "ver off",
                "tilt", "curve", "guard");
    for (int seed = 1; seed <= seeds; ++seed)
        for (const scenario::Case& c : scenario::UnitCases(static_cast<uint32_t>(seed))) {
            const scenario::Outcome r =
                scenario::Run(c.physics, c.op, c.allCells, c.cycleSeconds);
            const bool computed = r.calibrationResult >= 0 && r.calibrationPasses > 0;
            const RotationCheck check = CheckRotation(r.evaluation);
            std::printf("%-30s %4d %3d/%-3d %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.2f %8.3f %6s\n",
                        c.name.c_str(), seed, r.calibrationResult, r.verificationResult,
                        r.after.levelMean, r.after.levelRms, r.after.tiltedRms, r.newError,
                        r.evaluation.calibration[kCoefOffset],
                        r.evaluation.verification[kCoefOffset],
                        r.evaluation.calibrationTiltSpan, r.curveMax,
                        !computed                ? "-"
                        : check.unobserved       ? "asks"
                        : check.levelOnly        ? "note"
                                                 : "no");
        }
    std::printf("\ntrue off: the constant heading offset the new calibration applies (truth, "
                "level); level/tilted: true RMS error; typical: the reported Typical Error;\n"
                "cal off/ver off: the calibration and verification fits' Offset; tilt: the tilt "
                "span of the calibration samples; guard: asks = the question before storing,\n"
                "note = level-only note only, no = stored without either. A run that ends with\n"
                "-4 stores nothing: its figures are those of the calibration left in force.\n");
    return 0;
}

// Accuracy of whole calibrations on the simulator: for each scenario, passes, result codes, the
// true heading error before and after, and the program's own new error and curve maximum.
#include <cstdio>

#include "tests/calibration/Scenario.h"

int main() {
    using namespace azimbra;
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
    return 0;
}

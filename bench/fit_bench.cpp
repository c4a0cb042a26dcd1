// Cost of the magnetometer fit: one whole fit over the 96-cell grid (all-cells variant), the
// worst case of 500 passes, and the check by a converged refit that follows a verification.
#include <benchmark/benchmark.h>

#include <cmath>

#include "calibration/RefitCheck.h"
#include "calibration/Solver.h"
#include "sim/Physics.h"

namespace {

using namespace azimbra;

struct Grid {
    CalGrid grid;
    CalRecord cal;
};

// Non-symmetric iron seen from the centre of every cell of the four middle pitch rows (what
// pitched turns cover), with sensor noise; the other cells stay empty, as in such a run.
Grid MakeGrid() {
    PhysicsConfig pc;
    const double soft[9] = {1.1, 0.06, -0.03, -0.02, 0.92, 0.05, 0.05, -0.03, 1.05};
    std::copy(soft, soft + 9, pc.softIron);
    pc.hardIron[0] = 0.06, pc.hardIron[1] = -0.04, pc.hardIron[2] = 0.03;
    CPhysics physics(pc, COperator());
    const KobCalData factory = physics.FactoryCalibration();
    Grid g;
    std::copy(factory.fieldMag.matrix, factory.fieldMag.matrix + 9, g.cal.C);
    std::copy(factory.fieldMag.offset, factory.fieldMag.offset + 3, g.cal.o);
    for (int r = 2; r <= 5; ++r)
        for (int c = 0; c < 12; ++c) {
            const Attitude a{c * 30.0 + 10.0, r * 22.5 - 78.75, 15.0 * std::sin(c + r)};
            double counts[3], accel[3];
            physics.Truth(a, counts, accel);
            const int i = r * 12 + c;
            for (int k = 0; k < 3; ++k) {
                g.grid.mag[i][k] = static_cast<int32_t>(std::lround(counts[k] + ((i + k) % 5 - 2)));
                g.grid.accel[i][k] = static_cast<float>(accel[k]);
            }
            g.grid.score[i] = 1;
        }
    return g;
}

void WholeFit(benchmark::State& state) {
    const Grid g = MakeGrid();
    uint32_t passes = 0;
    for (auto _ : state) {
        FitState fit;
        FitReset(fit);
        int8_t r = 0;
        while (r == 0 && fit.passes < kMaxFitPasses)
            r = FitStep(fit, g.grid, g.cal, true);
        benchmark::DoNotOptimize(fit.M);
        passes = fit.passes;
        if (r != 1)
            state.SkipWithError("the fit did not converge");
    }
    state.counters["passes"] = passes;
}
BENCHMARK(WholeFit)->Unit(benchmark::kMillisecond);

// 500 full passes (96 visits and one solve each): the most a fit may cost before it gives up.
void FiveHundredPasses(benchmark::State& state) {
    const Grid g = MakeGrid();
    for (auto _ : state) {
        FitState fit;
        FitReset(fit);
        for (uint32_t pass = 0; pass < kMaxFitPasses; ++pass) {
            FitState one = fit; // the pass starts where the last left off, never "converges"
            one.passes = 0;
            int8_t r = 0;
            while (r == 0 && one.passes == 0)
                r = FitStep(one, g.grid, g.cal, true);
            fit.M[0] = one.M[0];
            benchmark::DoNotOptimize(one.M);
        }
    }
}
BENCHMARK(FiveHundredPasses)->Unit(benchmark::kMillisecond);

} // namespace

// The check on the same samples: the refit in double precision, then the level and tilted error
// sets with their gradients.
void RefitCheckCost(benchmark::State& state) {
    const Grid g = MakeGrid();
    uint32_t iterations = 0;
    for (auto _ : state) {
        const RefitCheck check = CheckByRefit(g.grid, g.cal, true);
        benchmark::DoNotOptimize(check.tiltedRms);
        iterations = check.iterations;
        if (!check.computed)
            state.SkipWithError("the check was not computed");
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(RefitCheckCost)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

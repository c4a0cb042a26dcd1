// The magnetometer fit: an iterative, regularised least-squares fit of a soft-iron matrix M and a
// hard-iron offset b over the engine's cell grid, its linear algebra, and the fold into C and o.
#pragma once
#include <cstdint>

namespace azimbra {

constexpr int kGridCapacity = 200;
constexpr uint32_t kMaxFitPasses = 500;
constexpr float kConvergedChange = 0.0001f;

// Fit results besides 0 (keep calling) and 1 (converged).
constexpr int8_t kFitSingularM = -1;
constexpr int8_t kFitSingularCombined = -2;
// The decomposition gave up or the numbers stopped being finite: nothing usable came out.
constexpr int8_t kFitNumericFailure = -5;

// The engine's cell grid: geometry and, per cell (row-major, row x columns + column), the score
// of the sample held and the sample itself.
struct CalGrid {
    uint8_t columns = 12;
    uint8_t rows = 8;
    float columnWidth = 30.0f;
    float rowHeight = 22.5f;
    uint32_t maxCells = 96;
    uint8_t score[kGridCapacity] = {};
    int32_t mag[kGridCapacity][3] = {};
    float accel[kGridCapacity][3] = {};
};

// The field magnetic calibration the fit works on: corrected = C (raw - o), C row-major.
struct CalRecord {
    float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float o[3] = {};
};

struct FitState {
    uint32_t n = 0;
    float E[3] = {}, N[3] = {}, D[3] = {};
    float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float b[3] = {};
    float Mprev[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float bprev[3] = {};
    float F[3] = {};
    float sN[12] = {};
    float sD[12] = {};
    float A[12][12] = {};
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t passes = 0;
    float change = 0;
    // The fit works on the corrected field times this exact power of two (see FitScale); b and F
    // are in that scale, M has no unit. Chosen at the first cell visit of a fit.
    float scale = 1;
    bool scaleChosen = false;
};

void FitReset(FitState& fit);
void FitClearAccumulators(FitState& fit);

// The power of two that brings the mean magnitude of the corrected field C (r - o) over the
// samples a fit uses (see ForEachFitCell) nearest to 50: 2^round(log2(50 / mean)), 1 when there is
// no field. The fit's regulariser (an absolute threshold on A's singular values) and its absolute
// stop rule behave only where the field is about that size: one pass removes w^2 / (1 + w^2) of
// the error along a direction of singular value w, so at a field of 0.5 (gauss) the fit crawls and
// stops far from its optimum, and at 5000 (raw counts) the offset never settles below float32
// noise. Multiplying by a power of two is exact, so where the field is already about 50 (uT) the
// fit is bit for bit the same as without it.
float FitScale(const CalGrid& grid, const CalRecord& cal, bool allCells);

// The row of the lowest non-zero score in a column (the lower row on a tie), -1 when the column
// holds no sample: the cell the best-cell variant uses.
int BestRow(const CalGrid& grid, uint32_t column);

// Calls visit(cell index) for every cell whose sample a fit of the variant uses, column by column:
// every occupied cell, or the best cell of each column.
template <class Visit> void ForEachFitCell(const CalGrid& grid, bool allCells, Visit visit) {
    const uint32_t columns = grid.columns;
    if (columns == 0)
        return;
    const uint32_t rows = grid.rows < kGridCapacity / columns ? grid.rows : kGridCapacity / columns;
    for (uint32_t c = 0; c < columns; ++c) {
        if (!allCells) {
            const int best = BestRow(grid, c);
            if (best >= 0)
                visit(static_cast<uint32_t>(best) * columns + c);
            continue;
        }
        for (uint32_t r = 0; r < rows; ++r)
            if (grid.score[r * columns + c] != 0)
                visit(r * columns + c);
    }
}

// Largest angle (degrees) between the gravity direction of a sample the fit of the variant uses
// and the mean direction of them all: small after level turns, about 36 after turns at +-35.
float FitTiltSpan(const CalGrid& grid, bool allCells);

// Adds one cell sample (raw counts r, acceleration a) to the pass's normal equations.
void FitProcessSample(FitState& fit, const CalRecord& cal, const int32_t r[3], const float a[3]);

// The solve at the end of a pass: updates M and b from the accumulated equations.
// 0, kFitSingularM (b unchanged) or kFitNumericFailure (M and b unchanged).
int8_t FitSolve(FitState& fit);

// Computes change from M, b against Mprev, bprev, then moves M, b into Mprev, bprev.
// True when the pass counts as converged.
bool FitMeasure(FitState& fit);

// One cell visit. allCells selects the variant: every grid position in turn, or the best cell of
// each column. 1 converged, 0 keep calling, negative: the pass failed.
int8_t FitStep(FitState& fit, const CalGrid& grid, const CalRecord& cal, bool allCells);

// Folds M and b into cal: C' = M C, o' = o + C'^-1 (b / scale). 0, or kFitSingularCombined with C already
// replaced and o unchanged.
int8_t Combine(const FitState& fit, CalRecord& cal);

// Gauss-Jordan inversion of an n x n single-precision matrix (row-major), n from 1 to 16.
// 0 success, 1 bad size, 2 singular. inv is written only on success.
int InvertMatrix(const float* a, float* inv, int n);

// Golub-Reinsch singular-value decomposition of an m x n matrix (m >= n, n <= 12) held 1-based:
// a[i * stride + j] for i in 1..m, j in 1..n. On return a holds U, w[1..n] the singular values
// (non-negative, unsorted) and v (same layout, n x n) holds V, with A = U diag(w) V^T.
// 0 success, 1 no convergence within 30 iterations, 2 bad arguments.
int SvdDecompose(double* a, int m, int n, int stride, double* w, double* v);

} // namespace azimbra

// The fit's linear algebra and passes: inversion, decomposition, one pass against an independent
// double-precision computation, convergence to the known distortion, and the pass bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "calibration/Solver.h"
#include "sim/Physics.h"

namespace azimbra {
namespace {

// ---- Gauss-Jordan ----------------------------------------------------------------------------

TEST(InvertMatrix, InvertsAndChecksItsArguments) {
    // Each case gives a row-major n x n input, the return code expected from InvertMatrix and, on
    // success, the expected inverse; in this table 1 goes with n = 0 and n = 17, and 2 with a
    // singular or vanishing matrix.
    struct Case {
        std::vector<float> a;
        int n;
        int error;
        std::vector<float> inverse;
    };
    // The 1e-36 entry is treated like a zero pivot and reports 2. The anti-diagonal and 3x3 cases
    // start with a zero in the pivot position, so they only succeed if a lower row is swapped in.
    // The {0,0,0,1} case has no nonzero entry in column 0 to swap up.
    const Case cases[] = {
        {{4.0f}, 1, 0, {0.25f}},
        {{1e-36f}, 1, 2, {}},
        {{0, 1, 1, 0}, 2, 0, {0, 1, 1, 0}}, // zero pivot: rows swapped
        {{0, 2, 0, 3, 0, 0, 0, 0, 4}, 3, 0, {0, 1.0f / 3, 0, 0.5f, 0, 0, 0, 0, 0.25f}},
        {{1, 2, 2, 4}, 2, 2, {}}, // singular
        {{0, 0, 0, 1}, 2, 2, {}}, // no row to swap in
        {{}, 0, 1, {}},
        {std::vector<float>(17 * 17, 1.0f), 17, 1, {}},
    };
    for (const Case& c : cases) {
        // The output is one element longer than the input and prefilled with -7, so even the n = 0
        // case (empty input) has an inv[0] that a failing call must leave untouched.
        std::vector<float> inv(c.a.size() + 1, -7.0f);
        EXPECT_EQ(InvertMatrix(c.a.data(), inv.data(), c.n), c.error) << "n=" << c.n;
        if (c.error == 0) {
            // Failing cases carry an empty expected inverse, so this loop runs only where an
            // inverse was specified.
            for (size_t i = 0; i < c.inverse.size(); ++i)
                EXPECT_NEAR(inv[i], c.inverse[i], 1e-6f) << i;
        } else {
            // Only the first element is checked; a failed call must not have written it.
            EXPECT_EQ(inv[0], -7.0f) << "output written on failure";
        }
    }
}

// Every diagonal entry is 8 plus a value in (-1, 1), so it is above 7 while every off-diagonal
// entry is below 1 in magnitude. The fixed seed makes the matrix the same on every run.
TEST(InvertMatrix, SixteenBySixteenTimesItsInverseIsIdentity) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> a(256), inv(256);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            a[i * 16 + j] = u(random) + (i == j ? 8.0f : 0.0f);
    // ASSERT rather than EXPECT: the product check below would be meaningless if the inversion
    // failed.
    ASSERT_EQ(InvertMatrix(a.data(), inv.data(), 16), 0);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // s is entry (i, j) of A times its inverse. Float accumulation over 16 terms is why
            // the tolerance is 1e-5 rather than exact.
            float s = 0;
            for (int k = 0; k < 16; ++k)
                s += a[i * 16 + k] * inv[k * 16 + j];
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-5f);
        }
}

// A NaN makes no pivot usable, and the call returns the same code 2 as a singular matrix.
TEST(InvertMatrix, NonFiniteInputIsNotAnInverse) {
    const float a[4] = {std::numeric_limits<float>::quiet_NaN(), 1, 1, 2};
    float inv[4];
    EXPECT_EQ(InvertMatrix(a, inv, 2), 2);
}

// ---- Singular-value decomposition -----------------------------------------------------------

constexpr int kS = 13;

// Checks A = U diag(w) V^T, U^T U = I and V^T V = I for an m x n matrix given row-major.
void CheckSvd(const std::vector<double>& rows, int m, int n, std::vector<double>* values) {
    // SvdDecompose uses 1-based indexing with row stride kS: row 0, column 0 and w[0] are never
    // read. That limits m and n to 12.
    std::vector<double> a(kS * kS, 0.0), v(kS * kS, 0.0), w(kS, 0.0);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j)
            a[i * kS + j] = rows[(i - 1) * n + (j - 1)];
    // The decomposition overwrites a with U in place; everything below reads U from a.
    ASSERT_EQ(SvdDecompose(a.data(), m, n, kS, w.data(), v.data()), 0);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            // Rebuilds entry (i, j) as the sum over k of U[i][k] w[k] V[j][k], which must equal
            // the original to 1e-9.
            double s = 0;
            for (int k = 1; k <= n; ++k)
                s += a[i * kS + k] * w[k] * v[j * kS + k];
            EXPECT_NEAR(s, rows[(i - 1) * n + (j - 1)], 1e-9) << i << "," << j;
        }
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) {
            double uu = 0, vv = 0;
            for (int i = 1; i <= m; ++i)
                uu += a[i * kS + p] * a[i * kS + q];
            for (int i = 1; i <= n; ++i)
                vv += v[i * kS + p] * v[i * kS + q];
            // Columns of U belonging to a zero singular value are not fixed by A (rank-deficient
            // cases), so U's orthonormality is only required between columns with nonzero singular
            // values. V must be orthonormal throughout.
            if (w[p] > 1e-12 && w[q] > 1e-12) {
                EXPECT_NEAR(uu, p == q ? 1.0 : 0.0, 1e-9);
            }
            EXPECT_NEAR(vv, p == q ? 1.0 : 0.0, 1e-9);
        }
    for (int k = 1; k <= n; ++k)
        EXPECT_GE(w[k], 0.0);
    // Copies w[1..n] out, dropping the unused w[0].
    if (values)
        values->assign(w.begin() + 1, w.begin() + 1 + n);
}

TEST(Svd, KnownSingularValues) {
    struct Case {
        std::vector<double> a;
        int m, n;
        // Expected values are in ascending order. The decomposition's own order is not relied on,
        // so the result is sorted before comparing.
        std::vector<double> expected; // sorted
    };
    // Rows (3,0),(0,-4),(0,0) have singular values 3 and 4: the negative sign must end up in U or
    // V, never in w. The symmetric {3,2,2,3} has eigenvalues 1 and 5, which are also its singular
    // values.
    const Case cases[] = {
        {{3, 0, 0, -4, 0, 0}, 3, 2, {3, 4}},            // sign moved into V
        {{2, 0, 0, 0, 0, 0, 0, 0, 5}, 3, 3, {0, 2, 5}}, // rank deficient
        {{1, 1, 1, 1}, 2, 2, {0, 2}},
        {{3, 2, 2, 3}, 2, 2, {1, 5}},
    };
    for (const Case& c : cases) {
        std::vector<double> w;
        CheckSvd(c.a, c.m, c.n, &w);
        std::sort(w.begin(), w.end());
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_NEAR(w[i], c.expected[i], 1e-12);
    }
}

// 12 x 12 is the largest size the stride of 13 admits. The symmetric matrix is G^T G, positive
// semi-definite, built from the same random G.
TEST(Svd, TwelveByTwelveSymmetricAndGeneral) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> general(144), symmetric(144, 0.0);
    for (double& x : general)
        x = u(random);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            for (int k = 0; k < 12; ++k)
                symmetric[i * 12 + j] += general[k * 12 + i] * general[k * 12 + j];
    CheckSvd(general, 12, 12, nullptr);
    CheckSvd(symmetric, 12, 12, nullptr);
}

TEST(Svd, NonFiniteInputReportsFailure) {
    std::vector<double> a(kS * kS, 0.0), v(kS * kS), w(kS);
    for (int i = 1; i <= 3; ++i)
        a[i * kS + i] = 1.0;
    // A NaN below the diagonal of an otherwise identity 3x3 matrix makes the decomposition report
    // 1.
    a[2 * kS + 1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(SvdDecompose(a.data(), 3, 3, kS, w.data(), v.data()), 1);
    // n = 13 does not fit the 1-based layout with stride 13, and the call reports 2.
    EXPECT_EQ(SvdDecompose(a.data(), 3, 13, kS, w.data(), v.data()), 2);
}

// ---- Passes --------------------------------------------------------------------------------

// A grid with one noise-free sample at the centre of every cell (or of rows [rowFirst, rowLast]),
// seen through soft iron S and hard iron t (gauss); C maps counts to gauss, o = 0.
struct SyntheticGrid {
    // grid holds the 96 samples, cal the calibration in force when they were taken, and S and t
    // keep the distortion for computing expected results.
    CalGrid grid;
    CalRecord cal;
    double S[9];
    double t[3];
};

SyntheticGrid MakeGrid(std::initializer_list<double> soft, std::initializer_list<double> hard,
                       int rowFirst = 0, int rowLast = 7, bool levelOnly = false) {
    SyntheticGrid s;
    PhysicsConfig pc;
    std::copy(soft.begin(), soft.end(), pc.softIron);
    std::copy(hard.begin(), hard.end(), pc.hardIron);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, pc.sensorMatrix);
    std::fill(pc.sensorOffset, pc.sensorOffset + 3, 0.0);
    // 100000 counts per gauss pairs with the 1e-5 diagonal of cal.C below, so cal maps the
    // simulated counts back to gauss.
    pc.countsPerGauss = 100000.0;
    std::copy(soft.begin(), soft.end(), s.S);
    std::copy(hard.begin(), hard.end(), s.t);
    CPhysics physics(pc, COperator());
    for (int i = 0; i < 9; ++i)
        s.cal.C[i] = identity[i] == 1.0 ? 1e-5f : 0.0f;
    // Cells are laid out 8 rows by 12 columns, index r * 12 + c, 96 in all.
    for (int r = rowFirst; r <= rowLast; ++r)
        for (int c = 0; c < 12; ++c) {
            Attitude a;
            // Each column spans 30 degrees of heading and the sample sits at its centre: column 0
            // is at 15, column 11 at 345.
            a.heading = c * 30.0 + 15.0;
            // Rows are 22.5-degree pitch bands from -90 to 90, centred from -78.75 (row 0) to
            // 78.75 (row 7). The roll varies from cell to cell within plus or minus 20 degrees, so
            // the samples are not all level unless levelOnly is set.
            a.pitch = levelOnly ? 0.0 : r * 22.5 - 78.75;
            a.roll = levelOnly ? 0.0 : 20.0 * std::sin(c * 0.7 + r);
            double counts[3], accel[3];
            physics.Truth(a, counts, accel);
            const int index = r * 12 + c;
            for (int i = 0; i < 3; ++i) {
                // Counts are rounded to integers, as a raw sensor reading would be.
                s.grid.mag[index][i] = static_cast<int32_t>(std::lround(counts[i]));
                s.grid.accel[index][i] = static_cast<float>(accel[i]);
            }
            // A nonzero score marks the cell as filled. The tests below set a score to 0 to empty
            // a cell.
            s.grid.score[index] = 1;
        }
    return s;
}

// Runs FitStep until it reports something; returns that and counts the calls.
int8_t RunPass(FitState& fit, const SyntheticGrid& s, bool allCells, int* calls = nullptr) {
    // A pass has ended once FitStep returns nonzero or the pass counter moves past this value. The
    // 1000-call limit keeps a stuck fit from looping forever.
    const uint32_t passes = fit.passes;
    int n = 0;
    int8_t r = 0;
    do {
        r = FitStep(fit, s.grid, s.cal, allCells);
        ++n;
    } while (r == 0 && fit.passes == passes && n < 1000);
    if (calls)
        *calls = n;
    return r;
}

// Solves a dense n x n system in double by Gaussian elimination with partial pivoting.
std::vector<double> SolveDense(std::vector<double> a, std::vector<double> b, int n) {
    for (int i = 0; i < n; ++i) {
        // Partial pivoting: the row with the largest magnitude in column i, at or below i, is
        // swapped into place before eliminating.
        int p = i;
        for (int k = i + 1; k < n; ++k)
            if (std::fabs(a[k * n + i]) > std::fabs(a[p * n + i]))
                p = k;
        for (int j = 0; j < n; ++j)
            std::swap(a[i * n + j], a[p * n + j]);
        std::swap(b[i], b[p]);
        for (int k = i + 1; k < n; ++k) {
            const double f = a[k * n + i] / a[i * n + i];
            for (int j = i; j < n; ++j)
                a[k * n + j] -= f * a[i * n + j];
            b[k] -= f * b[i];
        }
    }
    std::vector<double> x(n);
    // Back substitution on the upper-triangular system that elimination left.
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= a[i * n + j] * x[j];
        x[i] = s / a[i * n + i];
    }
    return x;
}

// Column j of the inverse is the solution of A x = e_j. Because SolveDense copies A, each solve
// starts from the original matrix.
std::vector<double> Inverse(const std::vector<double>& a, int n) {
    std::vector<double> inv(n * n);
    for (int j = 0; j < n; ++j) {
        std::vector<double> e(n, 0.0);
        e[j] = 1.0;
        const std::vector<double> col = SolveDense(a, e, n);
        for (int i = 0; i < n; ++i)
            inv[i * n + j] = col[i];
    }
    return inv;
}

TEST(FitPass, FirstPassMatchesAnIndependentDoublePrecisionSolve) {
    const SyntheticGrid s =
        MakeGrid({1.1, 0.05, -0.02, 0.03, 0.92, 0.04, -0.05, 0.02, 1.04}, {0.04, -0.03, 0.02});
    // The same pass in double: with every singular value of A above the threshold the
    // regulariser is A^-1, so x solves (A + A^-1) x = A^-1 x0 + sN Hbar + sD Zbar.
    // The fit works on the field (0.5 gauss here) times 128, the power of two nearest to 50.
    const double k = 128.0;
    // A is the 12 x 12 normal matrix, and sN and sD sum the residual rows for the horizontal and
    // vertical conditions.
    std::vector<double> A(144, 0.0), sN(12, 0.0), sD(12, 0.0);
    double F[3] = {};
    int n = 0;
    for (int cell = 0; cell < 96; ++cell) {
        double h[3], a[3];
        for (int i = 0; i < 3; ++i) {
            // Counts times 1e-5 give gauss, and times k the scaled field the fit works on.
            h[i] = s.grid.mag[cell][i] * 1e-5 * k;
            a[i] = s.grid.accel[cell][i];
        }
        const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double g[3] = {a[0] / al, a[1] / al, a[2] / al};
        // e = g x h is perpendicular to gravity and to the field. N = e x g then lies along the
        // field's horizontal part, and D = -g points down.
        double e[3] = {g[1] * h[2] - g[2] * h[1], g[2] * h[0] - g[0] * h[2],
                       g[0] * h[1] - g[1] * h[0]};
        const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        for (double& x : e)
            x /= el;
        const double N[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2],
                             e[0] * g[1] - e[1] * g[0]};
        const double D[3] = {-g[0], -g[1], -g[2]};
        // The unknowns are M row-major followed by three offset terms. N . (M h - y) is linear in
        // them, with coefficient h[j] N[i] for M[i][j] and -N[i] for y[i]; the same holds for D.
        double rN[12], rD[12];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                rN[i * 3 + j] = h[j] * N[i];
                rD[i * 3 + j] = h[j] * D[i];
            }
        for (int i = 0; i < 3; ++i) {
            rN[9 + i] = -N[i];
            rD[9 + i] = -D[i];
        }
        for (int i = 0; i < 12; ++i) {
            sN[i] += rN[i];
            sD[i] += rD[i];
            // Each sample adds rN rN^T + rD rD^T to A.
            for (int j = 0; j < 12; ++j)
                A[i * 12 + j] += rN[i] * rN[j] + rD[i] * rD[j];
        }
        // F sums the field's components along e, N and D. The N and D means become the common
        // horizontal and vertical targets.
        F[0] += e[0] * h[0] + e[1] * h[1] + e[2] * h[2];
        F[1] += N[0] * h[0] + N[1] * h[1] + N[2] * h[2];
        F[2] += D[0] * h[0] + D[1] * h[1] + D[2] * h[2];
        ++n;
    }
    const double hbar = F[1] / n, zbar = F[2] / n;
    const std::vector<double> P = Inverse(A, 12);
    std::vector<double> B(144), rhs(12);
    for (int i = 0; i < 144; ++i)
        B[i] = A[i] + P[i];
    for (int i = 0; i < 12; ++i)
        rhs[i] = P[i * 12 + 0] + P[i * 12 + 4] + P[i * 12 + 8] + sN[i] * hbar + sD[i] * zbar;
    const std::vector<double> x = SolveDense(B, rhs, 12);
    // M is normalised to trace 3: each entry is 3 x[i] / trace.
    const double trace = x[0] + x[4] + x[8];
    std::vector<double> M(9);
    for (int i = 0; i < 9; ++i)
        M[i] = 3.0 * x[i] / trace;
    const std::vector<double> Minv = Inverse(M, 3);
    // The offset is M^-1 applied to the last three unknowns, with M already normalised.
    double b[3];
    for (int i = 0; i < 3; ++i)
        b[i] = Minv[i * 3] * x[9] + Minv[i * 3 + 1] * x[10] + Minv[i * 3 + 2] * x[11];

    FitState fit;
    FitReset(fit);
    int calls = 0;
    // One all-cells pass takes one FitStep call per cell, 96 in all. The first pass does not
    // converge, so it returns 0 and clears the accumulators.
    EXPECT_EQ(RunPass(fit, s, true, &calls), 0);
    EXPECT_EQ(calls, 96);
    EXPECT_EQ(fit.passes, 1u);
    EXPECT_EQ(fit.n, 0u) << "accumulators cleared after an unconverged pass";
    EXPECT_EQ(fit.scale, static_cast<float>(k));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fit.M[i], M[i], 2e-5) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(fit.b[i], b[i], 2e-5 * k) << i;
}

struct Distortion {
    const char* name;
    // S is the soft-iron matrix and t the hard-iron offset in gauss, both handed to MakeGrid.
    std::initializer_list<double> S;
    std::initializer_list<double> t;
};

TEST(FitConvergence, KnownDistortionIsRecoveredWithTraceThreeEveryPass) {
    const Distortion cases[] = {
        {"symmetric",
         {1.08, 0.03, -0.02, 0.03, 0.95, 0.04, -0.02, 0.04, 1.02},
         {0.05, -0.03, 0.02}},
        {"non-symmetric",
         {1.2, 0.1, -0.05, -0.06, 0.85, 0.08, 0.09, -0.04, 1.1},
         {-0.2, 0.15, 0.1}},
    };
    for (const Distortion& d : cases) {
        SCOPED_TRACE(d.name);
        const SyntheticGrid s = MakeGrid(d.S, d.t);
        FitState fit;
        FitReset(fit);
        int8_t r = 0;
        // Runs passes until the fit reports a result or the pass limit is reached, checking after
        // every pass that M's trace is held at 3.
        while (r == 0 && fit.passes < kMaxFitPasses) {
            r = RunPass(fit, s, true);
            EXPECT_NEAR(fit.M[0] + fit.M[4] + fit.M[8], 3.0f, 1e-5f) << "pass " << fit.passes;
        }
        // 1 is the converged result.
        ASSERT_EQ(r, 1);
        EXPECT_LT(fit.passes, 60u);
        // Soft iron S is undone by S^-1; normalised to trace 3 this is 3 S^-1 / tr(S^-1), the M
        // the fit should reach.
        std::vector<double> S(d.S), Sinv = Inverse(S, 3);
        const double tr = Sinv[0] + Sinv[4] + Sinv[8];
        double expectedM[9];
        for (int i = 0; i < 9; ++i) {
            expectedM[i] = 3.0 * Sinv[i] / tr;
            EXPECT_NEAR(fit.M[i], expectedM[i], 5e-4) << i;
        }
        const std::vector<double> t(d.t);
        for (int i = 0; i < 3; ++i) {
            // The expected offset is M t in gauss. fit.b is divided by the fit's scale to compare
            // in gauss.
            const double bi =
                expectedM[i * 3] * t[0] + expectedM[i * 3 + 1] * t[1] + expectedM[i * 3 + 2] * t[2];
            EXPECT_NEAR(fit.b[i] / fit.scale, bi, 5e-4) << i;
        }
        // The corrected field now has one horizontal magnitude and one vertical component.
        FitState check = fit;
        FitClearAccumulators(check);
        float minN = 1e9f, maxN = -1e9f, minD = 1e9f, maxD = -1e9f;
        for (int cell = 0; cell < 96; ++cell) {
            const float before[3] = {check.F[0], check.F[1], check.F[2]};
            FitProcessSample(check, s.cal, s.grid.mag[cell], s.grid.accel[cell]);
            const float nh = check.F[1] - before[1], dh = check.F[2] - before[2];
            minN = std::min(minN, nh), maxN = std::max(maxN, nh);
            minD = std::min(minD, dh), maxD = std::max(maxD, dh);
        }
        // The spreads are divided by the scale, giving them in gauss.
        EXPECT_LT((maxN - minN) / fit.scale, 5e-4f);
        EXPECT_LT((maxD - minD) / fit.scale, 5e-4f);
    }
}

TEST(FitConvergence, LevelTurnsConvergeToAConstantHorizontalMagnitude) {
    // Only row 4 is filled and level: twelve samples in cells 48 to 59.
    const SyntheticGrid s = MakeGrid({1.06, 0.04, 0.0, 0.02, 0.93, 0.0, 0.0, 0.0, 1.0},
                                     {0.05, -0.04, 0.03}, 4, 4, true);
    for (bool allCells : {true, false}) {
        SCOPED_TRACE(allCells ? "all cells" : "best cell");
        FitState fit;
        FitReset(fit);
        // Feeds the twelve samples through a copy of the state and returns the range of their
        // horizontal-component increments.
        auto spread = [&](const FitState& f) {
            FitState check = f;
            float minN = 1e9f, maxN = -1e9f;
            for (int c = 0; c < 12; ++c) {
                const float before = check.F[1];
                FitProcessSample(check, s.cal, s.grid.mag[48 + c], s.grid.accel[48 + c]);
                minN = std::min(minN, check.F[1] - before);
                maxN = std::max(maxN, check.F[1] - before);
            }
            return maxN - minN;
        };
        // Measured on a freshly reset fit, before any pass.
        const float initial = spread(fit);
        int8_t r = 0;
        while (r == 0 && fit.passes < kMaxFitPasses)
            r = RunPass(fit, s, allCells);
        ASSERT_EQ(r, 1);
        // After the converging pass the accumulators still hold its twelve samples; an unconverged
        // pass clears them.
        EXPECT_EQ(fit.n, 12u);
        // Twelve samples determine the fit weakly, so the regulariser makes the last passes
        // short and the per-pass stop comes before the exact optimum: the spread of the
        // horizontal magnitude falls by more than ten times, not to zero.
        EXPECT_LT(spread(fit), initial / 10.0f);
    }
}

TEST(FitStep, BestCellTakesTheLowestScoreAndTheLowerRowOnATie) {
    SyntheticGrid s = MakeGrid({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    // Column 0: rows 2 and 5 tie at the lowest score 2; everything else scores worse.
    for (int r = 0; r < 8; ++r)
        s.grid.score[r * 12] = 7;
    s.grid.score[2 * 12] = 2;
    s.grid.score[5 * 12] = 2;
    FitState fit;
    FitReset(fit);
    // In best-cell mode one FitStep call processes one column's best cell and moves on to the next
    // column.
    EXPECT_EQ(FitStep(fit, s.grid, s.cal, false), 0);
    EXPECT_EQ(fit.n, 1u);
    EXPECT_EQ(fit.column, 1u);
    // D is minus the normalised acceleration of the processed sample; matching row 2 shows the tie
    // went to the lower row.
    const float* a = s.grid.accel[2 * 12];
    const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(fit.D[i], -a[i] / len) << "row 2's sample processed";
}

TEST(FitStep, BestCellPassEndsAtAnEmptyColumn) {
    SyntheticGrid s = MakeGrid({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 4, 4);
    for (int r = 0; r < 8; ++r)
        s.grid.score[r * 12 + 5] = 0;
    FitState fit;
    FitReset(fit);
    int calls = 0;
    RunPass(fit, s, false, &calls);
    // Five calls process columns 0 to 4. The sixth finds column 5 empty and ends the pass,
    // resetting the column to 0.
    EXPECT_EQ(calls, 6); // columns 0-4, then the empty column 5 ends the pass
    EXPECT_EQ(fit.passes, 1u);
    EXPECT_EQ(fit.column, 0u);
}

TEST(FitStep, NoWorkAfterFiveHundredPasses) {
    const SyntheticGrid s = MakeGrid({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.1, 0, 0});
    FitState fit;
    FitReset(fit);
    // The state is put at kMaxFitPasses; from there FitStep must return 0 and leave every byte of
    // the state unchanged, as the memcmp checks.
    fit.passes = kMaxFitPasses;
    const FitState before = fit;
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(FitStep(fit, s.grid, s.cal, true), 0);
    EXPECT_EQ(std::memcmp(&before, &fit, sizeof fit), 0);
}

TEST(FitMeasure, OffsetChangeIsNotScaledAndZeroScaleNeverConverges) {
    FitState fit;
    FitReset(fit);
    // From reset, only b[1] moves, by 1e-4. The change is that step's root mean square over three
    // components, 1e-4 / sqrt(3), and is not divided by the scale.
    fit.b[1] = 0.0001f;
    EXPECT_TRUE(FitMeasure(fit));
    EXPECT_NEAR(fit.change, 0.0001f / std::sqrt(3.0f), 1e-9f);
    // The previous offset advances to the current one on each measurement.
    EXPECT_EQ(fit.bprev[1], 0.0001f);

    // The next step is 2e-4, twice the first, and no longer counts as converged.
    fit.b[1] = 0.0001f + 0.0002f;
    EXPECT_FALSE(FitMeasure(fit));

    FitState zero;
    FitReset(zero);
    // A zero previous M never lets the fit converge, yet the previous values still take on the
    // current M.
    std::fill(zero.Mprev, zero.Mprev + 9, 0.0f);
    EXPECT_FALSE(FitMeasure(zero));
    EXPECT_EQ(zero.Mprev[0], 1.0f) << "previous values always advance";
}

TEST(FitSolve, NonFiniteNumbersFailInsteadOfConverging) {
    SyntheticGrid s = MakeGrid({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    // A NaN in the calibration makes the pass return kFitNumericFailure, and M keeps finite values
    // rather than taking on NaNs.
    s.cal.C[4] = std::numeric_limits<float>::quiet_NaN();
    FitState fit;
    FitReset(fit);
    EXPECT_EQ(RunPass(fit, s, true), kFitNumericFailure);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(std::isfinite(fit.M[i]));
}

TEST(FitSolve, UndeterminedDirectionsStayNearNoChange) {
    // No samples at all: every singular value is 0, the regulariser holds M and b where they are.
    FitState fit;
    FitReset(fit);
    // With no samples, solving keeps M at identity and b at zero.
    EXPECT_EQ(FitSolve(fit), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fit.M[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f);
    for (float b : fit.b)
        EXPECT_NEAR(b, 0.0f, 1e-6f);
}

TEST(Combine, FoldsTheFitIntoTheCalibrationOrReportsASingularProduct) {
    // b is in the fit's scale; the combined calibration gives the field in the instrument's unit.
    for (float scale : {1.0f, 128.0f, 1.0f / 1024.0f}) {
        SCOPED_TRACE(scale);
        FitState fit;
        FitReset(fit);
        const float M[9] = {1.1f, 0.05f, 0, -0.02f, 0.9f, 0.01f, 0, 0.03f, 1.0f};
        std::copy(M, M + 9, fit.M);
        fit.scale = scale;
        // b is stored in the fit's scale, so each value is multiplied by the scale here and
        // divided by it in the check below.
        fit.b[0] = 0.02f * scale, fit.b[1] = -0.01f * scale, fit.b[2] = 0.005f * scale;
        CalRecord cal;
        const float C[9] = {1e-4f, 0, 0, 0, 1.1e-4f, 0, 0, 0, 0.9e-4f};
        std::copy(C, C + 9, cal.C);
        cal.o[0] = 30, cal.o[1] = -20, cal.o[2] = 10;
        const CalRecord before = cal;
        // Combine rewrites cal in place; before keeps the original for the expected value.
        ASSERT_EQ(Combine(fit, cal), 0);
        // C' (r - o') must equal M C (r - o) - b / scale for any raw reading.
        const float r[3] = {4000, -2500, 3500};
        float m[3], expect[3], got[3];
        for (int i = 0; i < 3; ++i)
            m[i] = before.C[i * 3] * (r[0] - before.o[0]) +
                   before.C[i * 3 + 1] * (r[1] - before.o[1]) +
                   before.C[i * 3 + 2] * (r[2] - before.o[2]);
        for (int i = 0; i < 3; ++i) {
            expect[i] =
                M[i * 3] * m[0] + M[i * 3 + 1] * m[1] + M[i * 3 + 2] * m[2] - fit.b[i] / scale;
            got[i] = cal.C[i * 3] * (r[0] - cal.o[0]) + cal.C[i * 3 + 1] * (r[1] - cal.o[1]) +
                     cal.C[i * 3 + 2] * (r[2] - cal.o[2]);
            EXPECT_NEAR(got[i], expect[i], 1e-5f);
        }

        // A zero M makes the product M C singular.
        std::fill(fit.M, fit.M + 9, 0.0f);
        CalRecord singular = before;
        EXPECT_EQ(Combine(fit, singular), kFitSingularCombined);
        // C is already overwritten with the zero product when the singular result is reported,
        // while o is left as it was.
        EXPECT_EQ(singular.C[0], 0.0f) << "the product is in place";
        EXPECT_EQ(singular.o[0], before.o[0]) << "the offset is not";
    }
}

// ---- The fit's scale ------------------------------------------------------------------------

TEST(FitScale, PowerOfTwoNearestToAFieldOfFifty) {
    // The synthetic grid's field is 0.5 gauss with C = 1e-5 gauss per count; other units follow
    // from another C. An empty grid or a dead calibration leaves the field as it is.
    struct Case {
        const char* name;
        // Each case gives the diagonal of C, whether the grid is emptied, and the scale FitScale
        // must choose.
        float countsToUnit; // C's diagonal
        bool empty;
        float scale;
    };
    const Case cases[] = {
        {"gauss", 1e-5f, false, 128.0f},          // 50 / 0.5 = 100 -> 2^7
        {"microtesla", 1e-3f, false, 1.0f},       // 50 / 50 -> 2^0
        {"raw counts", 1.0f, false, 1.0f / 1024}, // 50 / 50000 -> 2^-10
        {"empty grid", 1e-5f, true, 1.0f},
        {"no field", 0.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticGrid s = MakeGrid({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
        // Only C's diagonal is set; the off-diagonals stay 0 from MakeGrid.
        for (int i : {0, 4, 8})
            s.cal.C[i] = c.countsToUnit;
        if (c.empty)
            std::fill(std::begin(s.grid.score), std::end(s.grid.score), uint8_t{0});
        // The all-cells and best-cell variants must agree on the scale.
        for (bool allCells : {true, false})
            EXPECT_EQ(FitScale(s.grid, s.cal, allCells), c.scale);
        FitState fit;
        FitReset(fit);
        // One FitStep is enough for the fit to pick its scale.
        FitStep(fit, s.grid, s.cal, true);
        EXPECT_EQ(fit.scale, c.scale) << "chosen at the fit's first visit";
    }
}

TEST(FitScale, AUnitAPowerOfTwoApartGivesTheSameFitBitForBit) {
    // The same samples with the calibration in force giving the field in a unit 2^7 smaller: every
    // number the fit makes is the same, and the combined calibration is the same in its own unit.
    const SyntheticGrid big = MakeGrid({1.2, 0.1, -0.05, -0.06, 0.85, 0.08, 0.09, -0.04, 1.1},
                                       {-0.2, 0.15, 0.1});
    SyntheticGrid small = big;
    // ldexp by -7 divides exactly by 128, so the field in the small unit is the big one over 128
    // with no rounding. A scale 128 times larger then brings both to the same scaled numbers.
    for (float& c : small.cal.C)
        c = std::ldexp(c, -7);
    FitState a, b;
    FitReset(a);
    FitReset(b);
    int8_t ra = 0, rb = 0;
    while (ra == 0 && a.passes < kMaxFitPasses)
        ra = RunPass(a, big, true);
    while (rb == 0 && b.passes < kMaxFitPasses)
        rb = RunPass(b, small, true);
    ASSERT_EQ(ra, 1);
    ASSERT_EQ(rb, 1);
    EXPECT_EQ(a.passes, b.passes);
    EXPECT_EQ(b.scale, std::ldexp(a.scale, 7));
    EXPECT_EQ(std::memcmp(a.M, b.M, sizeof a.M), 0);
    EXPECT_EQ(std::memcmp(a.b, b.b, sizeof a.b), 0);
    EXPECT_EQ(std::memcmp(a.F, b.F, sizeof a.F), 0);
    CalRecord ca = big.cal, cb = small.cal;
    ASSERT_EQ(Combine(a, ca), 0);
    ASSERT_EQ(Combine(b, cb), 0);
    // The combined matrices differ by exactly 2^-7 and the offsets are equal, as offsets are in
    // raw counts.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cb.C[i], std::ldexp(ca.C[i], -7)) << i;
    EXPECT_EQ(std::memcmp(ca.o, cb.o, sizeof ca.o), 0);
}

} // namespace
} // namespace azimbra

// The magnetometer fit: cell visits, the normal equations of one pass, the regularised solve by
// singular-value decomposition, the convergence measure, and the small matrix kernels it uses.
#include "calibration/Solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace azimbra {

namespace {

// The unknown vector x holds X row-major in x[0..8] and y in x[9..11]; FitProcessSample's rows and
// FitSolve's use of x + 9 both rely on this order.
constexpr int kN = 12;          // unknowns of a pass: X (3 x 3) and y
// Index 0 of every decomposition array is unused, so a 12 x 12 matrix needs 13 x 13 storage and
// SvdDecompose is passed kStride as its row stride.
constexpr int kStride = kN + 1; // 1-based rows of the decomposition arrays
// Bounds the size of SvdDecompose's stack work vector, so n above this is rejected as a bad
// argument.
constexpr int kMaxSvd = 12;
constexpr float kInvertEps = 1.0e-35f;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Row-major 3 x 3 product. out must not alias a or b, because entries of out are written while
// rows of a are still being read.
void MatMul3(const float* a, const float* b, float* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k)
                s += a[i * 3 + k] * b[k * 3 + j];
            out[i * 3 + j] = s;
        }
}

void MatVec3(const float* m, const float* v, float* out) {
    for (int i = 0; i < 3; ++i) {
        float s = 0;
        for (int k = 0; k < 3; ++k)
            s += m[i * 3 + k] * v[k];
        out[i] = s;
    }
}

// out must be distinct from u and v: out[0] is written before u[0] and v[0] are read for out[1].
void Cross(const float* u, const float* v, float* out) {
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

float Dot3(const float* u, const float* v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// Unit vector of v, or zero when v has no length.
void Normalise(const float* v, float* out) {
    // A NaN length also fails len > 0, so it too gives the zero vector.
    const float len = std::sqrt(Dot3(v, v));
    for (int i = 0; i < 3; ++i)
        out[i] = len > 0 ? v[i] / len : 0.0f;
}

bool AllFinite(const float* v, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Returns sqrt(a^2 + b^2) without squaring the larger magnitude, so it does not overflow. For a =
// 3, b = 4: 4 * sqrt(1 + 0.75^2) = 4 * 1.25 = 5. When both are zero it returns 0 rather than
// dividing by zero.
double Pythag(double a, double b) {
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb)
        return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
    return absb == 0.0 ? 0.0 : absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}

// Returns |a| with the sign of b, and b = 0 counts as positive, so SignOf(-2, 0) = 2.
double SignOf(double a, double b) {
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// U diag(d) V^T summed in single precision, each double product rounded before it is added.
void Recompose(const double (&u)[kStride][kStride], const double* d,
               const double (&v)[kStride][kStride], float (&out)[kN][kN]) {
    // Reads the 1-based decomposition arrays and writes the 0-based result, so out[0][0] comes
    // from u[1][*] and v[1][*].
    for (int i = 1; i <= kN; ++i)
        for (int j = 1; j <= kN; ++j) {
            float s = 0;
            for (int k = 1; k <= kN; ++k)
                s += static_cast<float>(u[i][k] * d[k] * v[j][k]);
            out[i - 1][j - 1] = s;
        }
}

} // namespace

// The size limit matches the 16 x 16 local buffers below; a and inv must each hold n * n floats.
int InvertMatrix(const float* a, float* inv, int n) {
    if (n < 1 || n > 16)
        return 1;
    if (n == 1) {
        if (std::fabs(a[0]) < kInvertEps)
            return 2;
        inv[0] = 1.0f / a[0];
        return 0;
    }
    // Works on a copy so a is left untouched. r starts as the identity and receives every row
    // operation applied to m, so it ends as the inverse once m has become the identity.
    float m[16 * 16], r[16 * 16];
    std::memcpy(m, a, sizeof(float) * n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            r[i * n + j] = i == j ? 1.0f : 0.0f;
    for (int i = 0; i < n; ++i) {
        // A pivot below kInvertEps is replaced by swapping in the first lower row with a usable
        // entry in this column. For [[0,1],[1,0]] the rows swap, m becomes the identity and r
        // becomes [[0,1],[1,0]], which is its own inverse.
        if (std::fabs(m[i * n + i]) < kInvertEps) {
            int k = i + 1;
            while (k < n && !(std::fabs(m[k * n + i]) > kInvertEps))
                ++k;
            if (k == n)
                return 2;
            for (int j = 0; j < n; ++j) {
                std::swap(m[i * n + j], m[k * n + j]);
                std::swap(r[i * n + j], r[k * n + j]);
            }
        }
        // Scaling the pivot row makes the pivot 1, so the multiplier below is just the negated
        // entry.
        const float pivot = m[i * n + i];
        for (int j = 0; j < n; ++j) {
            m[i * n + j] /= pivot;
            r[i * n + j] /= pivot;
        }
        // Eliminates column i from the rows both above and below the pivot (Gauss-Jordan). Rows
        // whose entry is already below the threshold, or is NaN, are skipped.
        for (int j = 0; j < n; ++j) {
            if (j == i || !(std::fabs(m[j * n + i]) > kInvertEps))
                continue;
            const float c = -m[j * n + i] / m[i * n + i];
            for (int k = 0; k < n; ++k) {
                m[j * n + k] += c * m[i * n + k];
                r[j * n + k] += c * r[i * n + k];
            }
        }
    }
    // A NaN pivot passes every threshold test above; it must not come out as an inverse.
    if (!AllFinite(r, n * n))
        return 2;
    // inv is written only here, so every failure return leaves it as it was.
    std::memcpy(inv, r, sizeof(float) * n * n);
    return 0;
}

int SvdDecompose(double* a, int m, int n, int stride, double* w, double* v) {
    // stride must exceed n because column index n is used directly. a needs m + 1 rows of stride,
    // and v needs n + 1 rows.
    if (n < 1 || n > kMaxSvd || m < n || stride <= n)
        return 2;
    // 1-based views of a and v, matching the indices used throughout the decomposition.
    auto A = [&](int i, int j) -> double& { return a[i * stride + j]; };
    auto V = [&](int i, int j) -> double& { return v[i * stride + j]; };
    // The work vector: n is bounded, so it lives on the stack and cannot fail to allocate.
    double rv1[kMaxSvd + 1] = {};
    // l and g carry values from one loop to the next: the right-hand loop starts from the g left
    // by the reduction, and each iteration reads the l set by the previous one.
    int l = 0, nm = 0;
    double anorm = 0, c, f, g = 0, h, s, scale = 0, x, y, z;

    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        // rv1[i] receives the superdiagonal element produced by the previous iteration's row
        // transformation; rv1[1] is always 0.
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            // Scaling the column by the sum of its magnitudes keeps s from overflowing or
            // underflowing; the scale is multiplied back in at the end.
            for (int k = i; k <= m; ++k)
                scale += std::fabs(A(k, i));
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes and loses nothing to
                // cancellation.
                g = -SignOf(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = i; k <= m; ++k)
                        s += A(k, i) * A(k, j);
                    f = s / h;
                    for (int k = i; k <= m; ++k)
                        A(k, j) += f * A(k, i);
                }
                for (int k = i; k <= m; ++k)
                    A(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        // The row transformation zeroes the entries right of the superdiagonal; the last column
        // has none.
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k)
                scale += std::fabs(A(i, k));
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                f = A(i, l);
                g = -SignOf(std::sqrt(s), f);
                h = f * g - s;
                A(i, l) = f - g;
                for (int k = l; k <= n; ++k)
                    rv1[k] = A(i, k) / h;
                for (int j = l; j <= m; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += A(j, k) * A(i, k);
                    for (int k = l; k <= n; ++k)
                        A(j, k) += s * rv1[k];
                }
                for (int k = l; k <= n; ++k)
                    A(i, k) *= scale;
            }
        }
        // anorm is the largest |diagonal| + |superdiagonal|. The tests x + anorm == anorm below
        // treat a value as zero when it is negligible at that scale.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Right-hand transformations.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                for (int j = l; j <= n; ++j)
                    V(j, i) = (A(i, j) / A(i, l)) / g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += A(i, k) * V(k, j);
                    for (int k = l; k <= n; ++k)
                        V(k, j) += s * V(k, i);
                }
            }
            for (int j = l; j <= n; ++j)
                V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }
    // Left-hand transformations.
    for (int i = std::min(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; ++j)
            A(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                s = 0.0;
                for (int k = l; k <= m; ++k)
                    s += A(k, i) * A(k, j);
                f = (s / A(i, i)) * g;
                for (int k = i; k <= m; ++k)
                    A(k, j) += f * A(k, i);
            }
            for (int j = i; j <= m; ++j)
                A(j, i) *= g;
        } else {
            for (int j = i; j <= m; ++j)
                A(j, i) = 0.0;
        }
        A(i, i) += 1.0;
    }
    // Implicit-shift QR on the bidiagonal form, one singular value at a time.
    for (int k = n; k >= 1; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool split = true;
            // Searches down from k for a negligible superdiagonal. Since rv1[1] is always 0 the
            // search stops at l = 1 at the latest, so w[0] is never read there. A negligible w[nm]
            // instead leads into the cancellation below.
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    split = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            // Givens rotations from the left zero rv1[l..k], updating columns nm and i of U.
            if (split) {
                c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    h = Pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        y = A(j, nm);
                        z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            z = w[k];
            // w[k] has converged; a negative value is made positive by negating column k of V, so
            // A = U diag(w) V^T still holds.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j)
                        V(j, k) = -V(j, k);
                }
                break;
            }
            // After 30 iterations on one value it gives up, leaving a, w and v partly transformed.
            if (its == 30)
                return 1;
            // The shift comes from the trailing 2 x 2 block formed by w[nm], rv1[k] and w[k].
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
            c = s = 1.0;
            // One QR sweep from l to k. Each step applies a rotation to columns j and i of V, then
            // one to the same columns of U.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = Pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    x = V(jj, j);
                    z = V(jj, i);
                    V(jj, j) = x * c + z * s;
                    V(jj, i) = z * c - x * s;
                }
                z = Pythag(f, h);
                w[j] = z;
                // For a zero z the rotation keeps the previous c and s.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    y = A(jj, j);
                    z = A(jj, i);
                    A(jj, j) = y * c + z * s;
                    A(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return 0;
}

// Clears only the per-pass sums and the sample count. M, b, Mprev, bprev, scale and the row and
// column position are kept; EndPass resets the position itself.
void FitClearAccumulators(FitState& fit) {
    std::memset(fit.A, 0, sizeof fit.A);
    std::memset(fit.sN, 0, sizeof fit.sN);
    std::memset(fit.sD, 0, sizeof fit.sD);
    std::memset(fit.F, 0, sizeof fit.F);
    fit.n = 0;
}

// Restarts the fit from identity and zero offset; scaleChosen is cleared, so the next FitStep
// chooses the scale afresh.
void FitReset(FitState& fit) {
    std::memcpy(fit.M, kIdentity, sizeof fit.M);
    std::memcpy(fit.Mprev, kIdentity, sizeof fit.Mprev);
    std::memset(fit.b, 0, sizeof fit.b);
    std::memset(fit.bprev, 0, sizeof fit.bprev);
    std::memset(fit.E, 0, sizeof fit.E);
    std::memset(fit.N, 0, sizeof fit.N);
    std::memset(fit.D, 0, sizeof fit.D);
    FitClearAccumulators(fit);
    fit.column = fit.row = 0;
    fit.passes = 0;
    fit.change = 0;
    fit.scale = 1;
    fit.scaleChosen = false;
}

int BestRow(const CalGrid& grid, uint32_t column) {
    const uint32_t columns = grid.columns;
    if (columns == 0 || column >= columns)
        return -1;
    // Rows are clamped so that every index stays within the kGridCapacity arrays: 30 columns by 8
    // rows uses only 200 / 30 = 6 rows.
    const uint32_t rows = std::min<uint32_t>(grid.rows, kGridCapacity / columns);
    int best = -1;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t score = grid.score[r * columns + column];
        // A score of 0 marks an empty cell. The strict < keeps the first, lower row on a tie.
        if (score != 0 && (best < 0 || score < grid.score[best * columns + column]))
            best = static_cast<int>(r);
    }
    return best;
}

// Each cell's corrected magnitude |C (r - o)| is computed in double. For a mean of 0.5 the
// exponent is round(log2 100) = 7, giving a scale of 128; for 5000 it is -7, giving 1/128; for 50
// it is 0, giving 1.
float FitScale(const CalGrid& grid, const CalRecord& cal, bool allCells) {
    double sum = 0;
    uint32_t count = 0;
    ForEachFitCell(grid, allCells, [&](uint32_t index) {
        double m2 = 0;
        for (int i = 0; i < 3; ++i) {
            double mi = 0;
            for (int j = 0; j < 3; ++j)
                mi += static_cast<double>(cal.C[i * 3 + j]) *
                      (static_cast<double>(grid.mag[index][j]) - cal.o[j]);
            m2 += mi * mi;
        }
        sum += std::sqrt(m2);
        ++count;
    });
    const double mean = count > 0 ? sum / count : 0.0;
    // Covers no cells (mean 0) as well as a NaN or infinite mean, since NaN fails mean > 0.
    if (!(mean > 0) || !std::isfinite(mean))
        return 1.0f;
    // Bounded so that the scaled field and its squares stay far inside float range.
    const int exponent = std::clamp(static_cast<int>(std::lround(std::log2(50.0 / mean))), -60, 60);
    return std::ldexp(1.0f, exponent);
}

float FitTiltSpan(const CalGrid& grid, bool allCells) {
    // count never exceeds kGridCapacity, because ForEachFitCell visits only clamped grid indices,
    // each at most once.
    double unit[kGridCapacity][3];
    uint32_t count = 0;
    double mean[3] = {};
    ForEachFitCell(grid, allCells, [&](uint32_t index) {
        const float* a = grid.accel[index];
        const double n =
            std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
        // A zero or non-finite acceleration is left out of both the mean and the span.
        if (!(n > 0) || !std::isfinite(n))
            return;
        for (int i = 0; i < 3; ++i) {
            unit[count][i] = a[i] / n;
            mean[i] += unit[count][i];
        }
        ++count;
    });
    const double m = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
    // Zero when no sample was kept, or when the unit vectors cancel out.
    if (!(m > 0))
        return 0.0f;
    double widest = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const double cosine =
            (unit[k][0] * mean[0] + unit[k][1] * mean[1] + unit[k][2] * mean[2]) / m;
        // The clamp stops rounding from pushing the cosine past plus or minus 1, where acos would
        // give NaN.
        widest = std::max(widest, std::acos(std::clamp(cosine, -1.0, 1.0)));
    }
    return static_cast<float>(widest * 180.0 / 3.141592653589793);
}

// The field estimate is h = M (scale * C (r - o)) - b. The frame stored in fit is E = unit(g x h),
// N = E x g and D = -g, where g is unit gravity; fit keeps the frame of the last sample. When h is
// zero or parallel to g, E and N are zero and only the D row adds anything.
void FitProcessSample(FitState& fit, const CalRecord& cal, const int32_t r[3], const float a[3]) {
    const float rd[3] = {static_cast<float>(r[0]) - cal.o[0], static_cast<float>(r[1]) - cal.o[1],
                         static_cast<float>(r[2]) - cal.o[2]};
    float m[3], h[3], g[3], gxh[3];
    MatVec3(cal.C, rd, m);
    for (float& v : m)
        v *= fit.scale;
    MatVec3(fit.M, m, h);
    for (int i = 0; i < 3; ++i)
        h[i] -= fit.b[i];
    Normalise(a, g);
    Cross(g, h, gxh);
    Normalise(gxh, fit.E);
    Cross(fit.E, g, fit.N);
    for (int i = 0; i < 3; ++i)
        fit.D[i] = -g[i];

    // The rows are built so that rN . x = N . (X h) - N . y, and likewise for D. A accumulates the
    // sum of r r^T over both rows, while sN and sD accumulate their plain sums.
    float rN[kN], rD[kN];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            rN[i * 3 + j] = h[j] * fit.N[i];
            rD[i * 3 + j] = h[j] * fit.D[i];
        }
    for (int i = 0; i < 3; ++i) {
        rN[9 + i] = -fit.N[i];
        rD[9 + i] = -fit.D[i];
    }
    for (int i = 0; i < kN; ++i) {
        fit.sN[i] += rN[i];
        fit.sD[i] += rD[i];
        for (int j = 0; j < kN; ++j)
            fit.A[i][j] += rN[i] * rN[j] + rD[i] * rD[j];
    }
    // F sums the frame components of h; FitSolve averages them and uses the N and D means.
    fit.F[0] += Dot3(fit.E, h);
    fit.F[1] += Dot3(fit.N, h);
    fit.F[2] += Dot3(fit.D, h);
}

int8_t FitSolve(FitState& fit) {
    static_assert(kN <= kMaxSvd);
    double u[kStride][kStride] = {}, v[kStride][kStride] = {}, w[kStride] = {};
    for (int i = 1; i <= kN; ++i)
        for (int j = 1; j <= kN; ++j)
            u[i][j] = fit.A[i - 1][j - 1];
    // Either decomposition failing leaves M and b untouched.
    if (SvdDecompose(&u[0][0], kN, kN, kStride, w, &v[0][0]) != 0)
        return kFitNumericFailure;

    // The regulariser pulls towards no change, hardest where the samples say least.
    double wr[kStride] = {};
    // For example, w = 2 gives a weight of 0.5, while w = 0.0005 gives the cap of 1000, so
    // directions the samples barely fix are held near no change.
    for (int j = 1; j <= kN; ++j)
        wr[j] = std::fabs(w[j]) > 0.001 ? 1.0 / w[j] : 1000.0;
    float P[kN][kN];
    Recompose(u, wr, v, P);

    double ub[kStride][kStride] = {}, vb[kStride][kStride] = {}, wb[kStride] = {};
    for (int i = 1; i <= kN; ++i)
        for (int j = 1; j <= kN; ++j)
            ub[i][j] = static_cast<double>(fit.A[i - 1][j - 1]) + P[i - 1][j - 1];
    if (SvdDecompose(&ub[0][0], kN, kN, kStride, wb, &vb[0][0]) != 0)
        return kFitNumericFailure;
    double wbInv[kStride] = {};
    for (int j = 1; j <= kN; ++j)
        wbInv[j] = 1.0 / wb[j];
    float S[kN][kN];
    Recompose(ub, wbInv, vb, S);

    // Turns the sums into means; with no samples F is still zero.
    if (fit.n > 0)
        for (float& f : fit.F)
            f /= static_cast<float>(fit.n);
    const double hbar = fit.F[1], zbar = fit.F[2];

    double rhs[kN];
    for (int i = 0; i < kN; ++i)
        rhs[i] =
            static_cast<double>(P[i][0]) + P[i][4] + P[i][8] + fit.sN[i] * hbar + fit.sD[i] * zbar;
    float x[kN];
    for (int i = 0; i < kN; ++i) {
        float s = 0;
        for (int j = 0; j < kN; ++j)
            s += static_cast<float>(S[i][j] * rhs[j]);
        x[i] = s;
    }
    if (!AllFinite(x, kN))
        return kFitNumericFailure;

    float Mn[9];
    for (int i = 0; i < 9; ++i)
        Mn[i] = fit.M[i] + x[i] - kIdentity[i];
    const float t = Mn[0] + Mn[4] + Mn[8];
    for (float& e : Mn)
        e = 3.0f * e / t;
    if (!AllFinite(Mn, 9))
        return kFitNumericFailure;
    // M is committed before it is inverted, so kFitSingularM returns with the new M and the old b.
    std::memcpy(fit.M, Mn, sizeof Mn);

    float Minv[9];
    if (InvertMatrix(fit.M, Minv, 3) != 0)
        return kFitSingularM;
    float db[3];
    // x + 9 is y; the offset change is M^-1 y, in the fit's scale.
    MatVec3(Minv, x + 9, db);
    for (int i = 0; i < 3; ++i)
        fit.b[i] += db[i];
    if (!AllFinite(fit.b, 3))
        return kFitNumericFailure;
    return 0;
}

bool FitMeasure(FitState& fit) {
    // s = sqrt(|Mprev|^2 / 3), which is 1 for the identity, so the M change is relative while the
    // b change stays in the fit's scale. If only each b component moves by 0.0001, change comes
    // out at exactly 0.0001, which is not below kConvergedChange.
    const float* P = fit.Mprev;
    float diag = 0;
    for (int j = 0; j < 3; ++j)
        diag += P[j] * P[j] + P[3 + j] * P[3 + j] + P[6 + j] * P[6 + j];
    const float s = std::sqrt(diag / 3.0f);
    bool converged = false;
    // With s zero, change keeps its old value and the pass does not count as converged.
    if (s != 0.0f) {
        float dM = 0, dB = 0;
        for (int i = 0; i < 9; ++i) {
            const float d = (fit.M[i] - fit.Mprev[i]) / s;
            dM += d * d;
        }
        for (int i = 0; i < 3; ++i) {
            const float d = fit.b[i] - fit.bprev[i];
            dB += d * d;
        }
        const float rb = std::sqrt(dB / 3.0f), rm = std::sqrt(dM / 9.0f);
        fit.change = std::sqrt(rb * rb + rm * rm);
        converged = fit.change < kConvergedChange;
    }
    // The copy happens in every case, so the next pass is measured against this one.
    std::memcpy(fit.Mprev, fit.M, sizeof fit.M);
    std::memcpy(fit.bprev, fit.b, sizeof fit.b);
    return converged;
}

namespace {

// Passes are counted and the position reset even when the solve fails. A numeric failure returns
// before FitMeasure, so Mprev still holds the previous pass. kFitSingularM is measured first,
// because M has changed.
int8_t EndPass(FitState& fit) {
    fit.passes += 1;
    fit.column = fit.row = 0;
    const int8_t solved = FitSolve(fit);
    if (solved == kFitNumericFailure)
        return solved;
    const bool converged = FitMeasure(fit);
    if (solved < 0)
        return solved;
    if (converged)
        return 1;
    // At the pass limit the accumulators are left as they are; later FitStep calls return 0
    // without doing anything.
    if (fit.passes >= kMaxFitPasses)
        return 0;
    FitClearAccumulators(fit);
    return 0;
}

} // namespace

// Each call makes one visit. In the all-cells variant a call goes to the next grid position row by
// row, empty positions included, which add nothing. In the best-cell variant a call takes one
// column, and a column with no sample ends the pass there.
int8_t FitStep(FitState& fit, const CalGrid& grid, const CalRecord& cal, bool allCells) {
    if (fit.passes >= kMaxFitPasses)
        return 0;
    const uint32_t columns = grid.columns;
    uint32_t rows = grid.rows;
    if (columns == 0 || rows == 0)
        return 0;
    rows = std::min<uint32_t>(rows, kGridCapacity / columns);
    if (!fit.scaleChosen) {
        fit.scale = FitScale(grid, cal, allCells);
        fit.scaleChosen = true;
    }
    if (allCells) {
        // A position outside the clamped grid adds nothing; the counters still move on, so the
        // pass still ends.
        if (fit.row < rows && fit.column < columns) {
            const uint32_t index = fit.row * columns + fit.column;
            if (grid.score[index] != 0) {
                FitProcessSample(fit, cal, grid.mag[index], grid.accel[index]);
                ++fit.n;
            }
        }
        if (++fit.column >= columns) {
            fit.column = 0;
            if (++fit.row >= rows)
                return EndPass(fit);
        }
        return 0;
    }
    // A column already past the end, for example after the grid narrowed, ends the pass.
    if (fit.column >= columns)
        return EndPass(fit);
    const int best = BestRow(grid, fit.column);
    if (best < 0)
        return EndPass(fit);
    const uint32_t index = static_cast<uint32_t>(best) * columns + fit.column;
    FitProcessSample(fit, cal, grid.mag[index], grid.accel[index]);
    ++fit.n;
    if (++fit.column >= columns)
        return EndPass(fit);
    return 0;
}

// The fit's field is h = M scale C (r - o) - b. Dividing by scale gives M C (r - o) - b / scale =
// C'(r - o - C'^-1 b / scale), which is where C' and o' come from.
int8_t Combine(const FitState& fit, CalRecord& cal) {
    float Cn[9], Cinv[9], d[3];
    MatMul3(fit.M, cal.C, Cn);
    // C is replaced before the inversion is checked, so a singular C' leaves C replaced and o as
    // it was.
    std::memcpy(cal.C, Cn, sizeof Cn);
    if (InvertMatrix(Cn, Cinv, 3) != 0)
        return kFitSingularCombined;
    // b is in the fit's scale; the offset is in the instrument's own unit.
    const float b[3] = {fit.b[0] / fit.scale, fit.b[1] / fit.scale, fit.b[2] / fit.scale};
    MatVec3(Cinv, b, d);
    for (int i = 0; i < 3; ++i)
        cal.o[i] += d[i];
    return 0;
}

} // namespace azimbra

// The check by a converged refit: Gauss-Newton in double precision on the same model as the fit
// (a soft-iron matrix and an offset that give every sample one horizontal magnitude and one
// vertical component), solved through a singular-value decomposition that holds fixed the
// directions the samples cannot see, then the heading error it implies on two sets of attitudes.
#include "calibration/RefitCheck.h"

#include "calibration/HeadingErrorPoints.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace azimbra {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 180.0 / kPi;
// M (9) and b (3). The vertical component is projected out (its best value is the mean for any M
// and b), and the horizontal magnitude is held at the samples' own mean: that fixes the scale,
// which the model cannot tell.
constexpr int kParams = 12;
constexpr int kStride = kParams + 1;
constexpr uint32_t kMinSamples = 8;
constexpr int kMaxIterations = 100;
// Directions whose singular value is below this share of the largest are held where they are.
constexpr double kHeldShare = 0.01;

struct Sample {
    double m[3]; // the field through the new calibration, in units of its mean magnitude
    double d[3]; // down, unit
};

struct Model {
    double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double b[3] = {};
    double H = 0, Z = 0;
};

double Dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void CrossInto(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool Invert3(const double* m, double* inv) {
    const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8],
                 c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return false;
    const double adj[9] = {c00,
                           m[2] * m[7] - m[1] * m[8],
                           m[1] * m[5] - m[2] * m[4],
                           c01,
                           m[0] * m[8] - m[2] * m[6],
                           m[2] * m[3] - m[0] * m[5],
                           c02,
                           m[1] * m[6] - m[0] * m[7],
                           m[0] * m[4] - m[1] * m[3]};
    for (int i = 0; i < 9; ++i)
        inv[i] = adj[i] / det;
    return true;
}

// Residuals (horizontal magnitude less H, vertical component less its mean) and, when jacobian is
// given, their derivatives by M (row-major) and b. Z receives the mean vertical component.
bool Evaluate(const std::vector<Sample>& samples, const Model& model, std::vector<double>& r,
              std::vector<double>* jacobian, double& Z) {
    const size_t n = samples.size();
    r.assign(2 * n, 0.0);
    if (jacobian)
        jacobian->assign(2 * n * kParams, 0.0);
    double vSum = 0;
    double vRowSum[kParams] = {};
    for (size_t i = 0; i < n; ++i) {
        const Sample& s = samples[i];
        double h[3];
        for (int j = 0; j < 3; ++j)
            h[j] = Dot(model.M + 3 * j, s.m) - model.b[j];
        const double v = Dot(s.d, h);
        double hor[3] = {h[0] - v * s.d[0], h[1] - v * s.d[1], h[2] - v * s.d[2]};
        const double len = std::sqrt(Dot(hor, hor));
        if (!(len > 0) || !std::isfinite(len))
            return false;
        r[2 * i] = len - model.H;
        r[2 * i + 1] = v;
        vSum += v;
        if (!jacobian)
            continue;
        double* rowH = jacobian->data() + (2 * i) * kParams;
        double* rowV = rowH + kParams;
        for (int j = 0; j < 3; ++j) {
            const double north = hor[j] / len;
            for (int k = 0; k < 3; ++k) {
                rowH[3 * j + k] = north * s.m[k];
                rowV[3 * j + k] = s.d[j] * s.m[k];
            }
            rowH[9 + j] = -north;
            rowV[9 + j] = -s.d[j];
        }
        for (int p = 0; p < kParams; ++p)
            vRowSum[p] += rowV[p];
    }
    Z = vSum / static_cast<double>(n);
    for (size_t i = 0; i < n; ++i) {
        r[2 * i + 1] -= Z;
        if (jacobian)
            for (int p = 0; p < kParams; ++p)
                (*jacobian)[(2 * i + 1) * kParams + p] -= vRowSum[p] / static_cast<double>(n);
    }
    return true;
}

double SumOfSquares(const std::vector<double>& r) {
    double s = 0;
    for (double x : r)
        s += x * x;
    return s;
}

void Apply(Model& model, const double* step, double factor) {
    for (int i = 0; i < 9; ++i)
        model.M[i] += factor * step[i];
    for (int i = 0; i < 3; ++i)
        model.b[i] += factor * step[9 + i];
}

// The decomposition of a Jacobian and the directions it can see.
struct Decomposed {
    std::vector<double> u;
    double w[kStride] = {};
    double v[kStride * kStride] = {};
    bool kept[kStride] = {};
    int rank = 0;
};

bool Decompose(const std::vector<double>& jacobian, size_t rows, Decomposed& out) {
    out.u.assign((rows + 1) * kStride, 0.0);
    for (size_t i = 0; i < rows; ++i)
        for (int p = 0; p < kParams; ++p)
            out.u[(i + 1) * kStride + p + 1] = jacobian[i * kParams + p];
    if (SvdDecompose(out.u.data(), static_cast<int>(rows), kParams, kStride, out.w, out.v) != 0)
        return false;
    double largest = 0;
    for (int j = 1; j <= kParams; ++j)
        largest = std::max(largest, out.w[j]);
    if (!(largest > 0) || !std::isfinite(largest))
        return false;
    out.rank = 0;
    for (int j = 1; j <= kParams; ++j) {
        out.kept[j] = out.w[j] >= kHeldShare * largest;
        out.rank += out.kept[j] ? 1 : 0;
    }
    return true;
}

// The Gauss-Newton step -J+ r over the directions kept.
void Step(const Decomposed& d, const std::vector<double>& r, double* step) {
    std::fill(step, step + kParams, 0.0);
    const size_t rows = r.size();
    for (int j = 1; j <= kParams; ++j) {
        if (!d.kept[j])
            continue;
        double ur = 0;
        for (size_t i = 0; i < rows; ++i)
            ur += d.u[(i + 1) * kStride + j] * r[i];
        const double c = -ur / d.w[j];
        for (int p = 0; p < kParams; ++p)
            step[p] += c * d.v[(p + 1) * kStride + j];
    }
}

// Heading of the forward (x) axis from a field and the down direction, degrees.
double HeadingOf(const double* field, const double* down) {
    const double v = Dot(field, down);
    double north[3] = {field[0] - v * down[0], field[1] - v * down[1], field[2] - v * down[2]};
    double east[3];
    CrossInto(down, north, east);
    return std::atan2(east[0], north[0]) * kDegrees;
}

struct Attitude {
    double heading, pitch, roll; // degrees
};

std::vector<Attitude> LevelAttitudes() {
    std::vector<Attitude> out;
    for (int h = 0; h < 360; h += 2)
        out.push_back({double(h), 0.0, 0.0});
    return out;
}

std::vector<Attitude> TiltedAttitudes() {
    std::vector<Attitude> out;
    for (int h = 0; h < 360; h += 10)
        for (int p = -30; p <= 30; p += 15)
            for (int r = -30; r <= 30; r += 15)
                out.push_back({double(h), double(p), double(r)});
    return out;
}

// The heading error the new calibration makes at each attitude if the refit is the truth: the
// true field there, taken back through the refit to what the new calibration gives, and the
// heading of that against the true heading.
bool Errors(const Model& model, const std::vector<Attitude>& attitudes, std::vector<double>& out) {
    double inverse[9];
    if (!Invert3(model.M, inverse))
        return false;
    out.resize(attitudes.size());
    for (size_t k = 0; k < attitudes.size(); ++k) {
        const Attitude& a = attitudes[k];
        const double st = std::sin(a.pitch / kDegrees), ct = std::cos(a.pitch / kDegrees);
        const double sf = std::sin(a.roll / kDegrees), cf = std::cos(a.roll / kDegrees);
        const double down[3] = {-st, sf * ct, cf * ct};
        // Horizontal axes of the body: forward levelled, and its right-hand neighbour.
        double forward[3] = {1.0 - down[0] * down[0], -down[0] * down[1], -down[0] * down[2]};
        const double len = std::sqrt(Dot(forward, forward));
        for (double& x : forward)
            x /= len;
        double right[3];
        CrossInto(down, forward, right);
        const double c = std::cos(a.heading / kDegrees), s = std::sin(a.heading / kDegrees);
        double field[3], seen[3], shifted[3];
        for (int i = 0; i < 3; ++i) {
            field[i] = model.H * (c * forward[i] - s * right[i]) + model.Z * down[i];
            shifted[i] = field[i] + model.b[i];
        }
        for (int i = 0; i < 3; ++i)
            seen[i] = Dot(inverse + 3 * i, shifted);
        out[k] = Wrap180(HeadingOf(seen, down) - HeadingOf(field, down));
        if (!std::isfinite(out[k]))
            return false;
    }
    return true;
}

struct SetFigures {
    double rms = 0, max = 0, mean = 0, sigma = 0;
};

// RMS (about the mean when aboutMean), maximum and mean of the errors, and the standard error of
// one attitude's error from the parameters' covariance (gradients by central differences).
bool Figures(const Model& model, const std::vector<Attitude>& attitudes, const double* covariance,
             bool aboutMean, SetFigures& out) {
    std::vector<double> e;
    if (!Errors(model, attitudes, e))
        return false;
    const double n = static_cast<double>(e.size());
    double sum = 0;
    for (double x : e)
        sum += x;
    out.mean = sum / n;
    const double centre = aboutMean ? out.mean : 0.0;
    double squares = 0;
    out.max = 0;
    for (double x : e) {
        squares += (x - centre) * (x - centre);
        out.max = std::max(out.max, std::fabs(x - centre));
    }
    out.rms = std::sqrt(squares / n);

    constexpr double kDelta = 1e-6;
    std::vector<std::vector<double>> gradient(kParams);
    for (int p = 0; p < kParams; ++p) {
        double unit[kParams] = {};
        unit[p] = 1.0;
        Model plus = model, minus = model;
        Apply(plus, unit, kDelta);
        Apply(minus, unit, -kDelta);
        std::vector<double> ep, em;
        if (!Errors(plus, attitudes, ep) || !Errors(minus, attitudes, em))
            return false;
        double meanShift = 0;
        gradient[p].resize(e.size());
        for (size_t k = 0; k < e.size(); ++k) {
            gradient[p][k] = Wrap180(ep[k] - em[k]) / (2 * kDelta);
            meanShift += gradient[p][k] / n;
        }
        if (aboutMean)
            for (double& g : gradient[p])
                g -= meanShift;
    }
    double variance = 0;
    for (size_t k = 0; k < e.size(); ++k)
        for (int p = 0; p < kParams; ++p)
            for (int q = 0; q < kParams; ++q)
                variance += gradient[p][k] * covariance[p * kParams + q] * gradient[q][k];
    out.sigma = std::sqrt(std::max(0.0, variance / n));
    return std::isfinite(out.rms) && std::isfinite(out.sigma);
}

} // namespace

RefitCheck CheckByRefit(const CalGrid& grid, const CalRecord& newCal, bool allCells) {
    RefitCheck check;
    std::vector<Sample> samples;
    double fieldSum = 0;
    ForEachFitCell(grid, allCells, [&](uint32_t index) {
        Sample s;
        double up[3], upLength = 0;
        for (int i = 0; i < 3; ++i) {
            s.m[i] = 0;
            for (int j = 0; j < 3; ++j)
                s.m[i] += static_cast<double>(newCal.C[i * 3 + j]) *
                          (static_cast<double>(grid.mag[index][j]) - newCal.o[j]);
            up[i] = grid.accel[index][i];
            upLength += up[i] * up[i];
        }
        upLength = std::sqrt(upLength);
        const double field = std::sqrt(Dot(s.m, s.m));
        if (!(upLength > 0) || !std::isfinite(upLength) || !(field > 0) || !std::isfinite(field))
            return;
        for (int i = 0; i < 3; ++i)
            s.d[i] = -up[i] / upLength;
        fieldSum += field;
        samples.push_back(s);
    });
    check.samples = static_cast<uint32_t>(samples.size());
    if (samples.size() < kMinSamples)
        return check;
    const double field = fieldSum / static_cast<double>(samples.size());
    for (Sample& s : samples)
        for (double& x : s.m)
            x /= field;
    check.tiltSpan = FitTiltSpan(grid, allCells);
    check.levelOnly = !(check.tiltSpan >= kRefitLevelTiltSpan);

    Model model;
    std::vector<double> r, jacobian;
    double Z = 0;
    if (!Evaluate(samples, model, r, nullptr, Z))
        return check;
    for (size_t i = 0; i < samples.size(); ++i)
        model.H += r[2 * i] / static_cast<double>(samples.size());
    Decomposed d;
    double sum = 0;
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
        if (!Evaluate(samples, model, r, &jacobian, Z) || !Decompose(jacobian, r.size(), d))
            return check;
        sum = SumOfSquares(r);
        double step[kParams];
        Step(d, r, step);
        // Halve a step that makes things worse; the model is nearly linear this close.
        double factor = 1.0, trial = 0;
        std::vector<double> rt;
        double Zt = 0;
        for (int halving = 0; halving < 20; ++halving, factor /= 2) {
            Model next = model;
            Apply(next, step, factor);
            if (Evaluate(samples, next, rt, nullptr, Zt) && (trial = SumOfSquares(rt)) <= sum)
                break;
        }
        Apply(model, step, factor);
        check.iterations = static_cast<uint32_t>(iteration);
        double largest = 0;
        for (double s : step)
            largest = std::max(largest, std::fabs(factor * s));
        if (largest < 1e-12 || !(trial < sum) || sum - trial <= 1e-15 * sum)
            break;
    }
    if (!Evaluate(samples, model, r, &jacobian, Z) || !Decompose(jacobian, r.size(), d))
        return check;
    model.Z = Z;
    sum = SumOfSquares(r);
    // Two equations a sample; the kept directions and the vertical component are fitted.
    const double freedom = static_cast<double>(r.size()) - d.rank - 1;
    if (!(freedom > 0))
        return check;
    const double variance = sum / freedom;
    check.residualRms = std::sqrt(sum / static_cast<double>(r.size()));
    double covariance[kParams * kParams] = {};
    for (int j = 1; j <= kParams; ++j) {
        if (!d.kept[j])
            continue;
        const double scale = variance / (d.w[j] * d.w[j]);
        for (int p = 0; p < kParams; ++p)
            for (int q = 0; q < kParams; ++q)
                covariance[p * kParams + q] +=
                    scale * d.v[(p + 1) * kStride + j] * d.v[(q + 1) * kStride + j];
    }

    SetFigures level, tilted;
    if (!Figures(model, LevelAttitudes(), covariance, check.levelOnly, level))
        return check;
    check.levelRms = level.rms;
    check.levelMax = level.max;
    check.levelMean = level.mean;
    check.levelSigma = level.sigma;
    if (!check.levelOnly) {
        if (!Figures(model, TiltedAttitudes(), covariance, false, tilted))
            return check;
        check.tiltedRms = tilted.rms;
        check.tiltedMax = tilted.max;
        check.tiltedSigma = tilted.sigma;
    }
    check.computed = true;
    return check;
}

double RefitCheck::Allowance() const {
    return kRefitAllowanceSigmas * Sigma();
}

bool RefitCheckWarns(const RefitCheck& check, double typicalError) {
    return check.computed && check.Figure() > 2.0 * typicalError && check.Figure() > 0.05;
}

} // namespace azimbra

// Heading error at each fitted sample: the field under the calibration in force and the field the
// fit corrects it to, both reduced to the heading of the instrument's forward axis.
#include "calibration/HeadingErrorPoints.h"

#include <cmath>

namespace azimbra {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 180.0 / kPi;

struct Vec {
    double x, y, z;
};

Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
bool Normalise(Vec& v) {
    const double n = std::sqrt(Dot(v, v));
    if (!(n > 0) || !std::isfinite(n))
        return false;
    v = {v.x / n, v.y / n, v.z / n};
    return true;
}
Vec Apply(const float M[9], const Vec& v) {
    return {M[0] * v.x + M[1] * v.y + M[2] * v.z, M[3] * v.x + M[4] * v.y + M[5] * v.z,
            M[6] * v.x + M[7] * v.y + M[8] * v.z};
}

// Heading of the forward axis with respect to the horizontal part of field, degrees; false when
// the field has no horizontal part.
bool ForwardHeading(const Vec& up, const Vec& field, double& degrees) {
    Vec east = Cross(up, field);
    if (!Normalise(east))
        return false;
    const Vec north = Cross(east, up);
    const Vec forward{1, 0, 0};
    degrees = std::atan2(Dot(forward, east), Dot(forward, north)) * kDegrees;
    return std::isfinite(degrees);
}

void AddPoint(HeadingErrorPoints& out, const CalRecord& inForce, const FitState& fit,
              const int32_t raw[3], const float accel[3]) {
    const Vec r{raw[0] - static_cast<double>(inForce.o[0]),
                raw[1] - static_cast<double>(inForce.o[1]),
                raw[2] - static_cast<double>(inForce.o[2])};
    const Vec m = Apply(inForce.C, r);
    // The fit's M and b apply to the field in the fit's own scale.
    Vec h = Apply(fit.M, {m.x * fit.scale, m.y * fit.scale, m.z * fit.scale});
    h = {h.x - fit.b[0], h.y - fit.b[1], h.z - fit.b[2]};
    Vec up{accel[0], accel[1], accel[2]};
    double trueHeading = 0, heading = 0;
    if (!Normalise(up) || !ForwardHeading(up, h, trueHeading) || !ForwardHeading(up, m, heading))
        return;
    // The module's frame is north-east-down while these headings turn the other way about the
    // accelerometer's up; its mounting turns the instrument by 180 degrees more.
    const double instrument = std::fmod(180.0 - trueHeading + 720.0, 360.0);
    HeadingErrorPoint& p = out.points[out.count++];
    p.heading = static_cast<float>(instrument >= 360.0 ? 0.0 : instrument);
    p.error = static_cast<float>(Wrap180(heading - trueHeading));
}

} // namespace

HeadingErrorPoints EvaluationPoints(const CalGrid& grid, const CalRecord& inForce,
                                    const FitState& fit, bool allCells) {
    HeadingErrorPoints out;
    ForEachFitCell(grid, allCells, [&](uint32_t index) {
        AddPoint(out, inForce, fit, grid.mag[index], grid.accel[index]);
    });
    return out;
}

double Wrap180(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees > 180.0)
        degrees -= 360.0;
    else if (degrees <= -180.0)
        degrees += 360.0;
    return degrees;
}

double HeadingErrorCurve(const float coefficients[kCoefCount], double headingDegrees) {
    // The coefficients' own angle runs against the instrument's heading, a quarter turn apart.
    const double t = (90.0 - headingDegrees) * kPi / 180.0;
    return coefficients[kCoefOffset] +
           coefficients[kCoefOneCycle] *
               std::cos(t + coefficients[kCoefOneCyclePhase] * kPi / 180.0) +
           coefficients[kCoefTwoCycle] *
               std::cos(2.0 * t + coefficients[kCoefTwoCyclePhase] * kPi / 180.0);
}

} // namespace azimbra

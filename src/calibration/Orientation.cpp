// The mounting rotation: coefficients from the reference orientation, and the conversion.
#include "calibration/Orientation.h"

#include <algorithm>
#include <cmath>

namespace azimbra {

namespace {
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;
} // namespace

// Builds the nine coefficients from the reference heading, pitch and roll. The angle t and its
// sine u and cosine v mix heading, pitch and roll. ConvertOrientation reads the coefficients back
// by index, so their order must not change.
MountingRotation MakeMountingRotation(double heading, double pitch, double roll) {
    const double a = heading * kRadiansPerDegree, b = pitch * kRadiansPerDegree,
                 c = roll * kRadiansPerDegree;
    const double sA = std::sin(a), cA = std::cos(a), sB = std::sin(b), cB = std::cos(b),
                 sC = std::sin(c), cC = std::cos(c);
    // Since |cB| equals sgn times cB, both atan2 arguments carry the sign of cos(pitch). Pitches
    // beyond ±90 therefore flip the half-plane t lands in.
    const double sgn = cB < 0 ? -1.0 : 1.0;
    const double t = std::atan2((sC * cA * sB - cC * sA) * sgn, std::fabs(cB) * cA);
    const double u = std::sin(t), v = std::cos(t);
    MountingRotation r;
    r.referenceHeading = heading;
    r.k[0] = u * sC * sB + v * cB;
    r.k[1] = v * sC * sB - u * cB;
    r.k[2] = sC;
    r.k[3] = -(cC * sB);
    r.k[4] = u * cC;
    r.k[5] = v * cC;
    r.k[6] = -(v * sC * cB + u * sB);
    r.k[7] = v * sB - u * sC * cB;
    r.k[8] = cC * cB;
    return r;
}

const MountingRotation& InstrumentMounting() {
    // Built once, on the first call. With heading 180, pitch 0 and roll 0, t is pi and the
    // coefficients come out as k0 = -1, k5 = -1, k8 = 1 and every other one 0.
    static const MountingRotation rotation = MakeMountingRotation(180.0, 0.0, 0.0);
    return rotation;
}

Orientation ConvertOrientation(const MountingRotation& m, float heading, float pitch, float roll) {
    const double t = std::tan(pitch * kRadiansPerDegree);
    // s is 1/|cos pitch|, so dividing by it turns tan(pitch) back into sin(pitch), keeping its
    // sign.
    const double s = std::sqrt(t * t + 1.0);
    const double g = std::sin(roll * kRadiansPerDegree), h = std::cos(roll * kRadiansPerDegree);
    const double* k = m.k;
    // A single add or subtract of 360 brings hd into range only when it starts within one turn of
    // it. For example, heading 90 less reference 180 gives -90, which becomes 270.
    double hd = heading - m.referenceHeading;
    if (hd < 0)
        hd += 360.0;
    if (hd >= 360.0)
        hd -= 360.0;
    Orientation out;
    out.heading = static_cast<float>(hd);
    // A float can round 359.99999 up to 360, which would fall outside the range.
    if (out.heading >= 360.0f)
        out.heading = 0.0f;
    // Rounding can push the sine a hair past 1 at pitch +-90; asin would then give NaN.
    const double sine = std::clamp((k[2] * h - k[4] * g + k[5] * t) / s, -1.0, 1.0);
    // With the instrument mounting the sine is -tan(p)·|cos p| = -sin(p), so pitch changes sign.
    out.pitch = static_cast<float>(std::asin(sine) * kDegreesPerRadian);
    // With the instrument mounting this is atan2(-sin r, cos r), so roll also changes sign. The
    // result spans -180 to 180 degrees.
    out.roll = static_cast<float>(
        std::atan2(k[0] * g - k[1] * t + k[3] * h, k[8] * h - k[7] * g + k[6] * t) *
        kDegreesPerRadian);
    return out;
}

} // namespace azimbra

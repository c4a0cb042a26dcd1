// The simulator's physical model: field, iron, sensor counts, accelerometer, the module's
// attitude solution, and the truth against which a calibration is judged.
#include "sim/Physics.h"

#include "sim/SimInstrument.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace azimbra {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRad = kPi / 180.0;

// Row-major matrix times vector. out must not alias v, because every row reads all three entries
// of v.
void MatVec(const double* m, const double* v, double* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
}

// Row-major product a*b into out, which must not alias either input.
void MatMul(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}

// Inverse as adjugate over determinant, using first-row cofactors. It fails only on a determinant
// of exactly zero and then leaves inv untouched, so a nearly singular matrix still inverts.
bool Invert3(const double* m, double* inv) {
    const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8],
                 c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (det == 0.0)
        return false;
    inv[0] = c00 / det;
    inv[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    inv[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    inv[3] = c01 / det;
    inv[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    inv[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    inv[6] = c02 / det;
    inv[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    inv[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

// Body-from-earth rotation (earth axes north, east, down) for heading, pitch, roll in degrees.
void BodyFromEarth(double heading, double pitch, double roll, double* c) {
    // Heading about down, then pitch, then roll. Each row of c is a body axis expressed in
    // north-east-down.
    const double sp = std::sin(heading * kRad), cp = std::cos(heading * kRad);
    const double st = std::sin(pitch * kRad), ct = std::cos(pitch * kRad);
    const double sf = std::sin(roll * kRad), cf = std::cos(roll * kRad);
    const double m[9] = {ct * cp,
                         ct * sp,
                         -st,
                         sf * st * cp - cf * sp,
                         sf * st * sp + cf * cp,
                         sf * ct,
                         cf * st * cp + sf * sp,
                         cf * st * sp - sf * cp,
                         cf * ct};
    std::copy(m, m + 9, c);
}

// The module sits turned half round about the vertical: its heading is the instrument's plus 180,
// its pitch and roll the instrument's negated.
Attitude ModuleFromInstrument(const Attitude& a) {
    // For example, an instrument at heading 350, pitch 10 gives a module at heading 170, pitch
    // -10.
    Attitude m;
    m.heading = std::fmod(a.heading + 180.0, 360.0);
    m.pitch = -a.pitch;
    m.roll = -a.roll;
    return m;
}

// Any nonzero entry in the field matrix selects the field sub-record, otherwise the factory one is
// used. The offset comes back through the reference, so matrix and offset always come from the
// same sub-record.
const float* FieldCalInForce(const KobCalData& cal, const float*& offset) {
    bool any = false;
    for (float v : cal.fieldMag.matrix)
        any = any || v != 0.0f;
    if (any) {
        offset = cal.fieldMag.offset;
        return cal.fieldMag.matrix;
    }
    offset = cal.factoryMag.offset;
    return cal.factoryMag.matrix;
}

// out = matrix (raw - offset), with the float calibration values widened to double.
void Correct(const float* matrix, const float* offset, const double* raw, double* out) {
    for (int i = 0; i < 3; ++i) {
        out[i] = 0;
        for (int j = 0; j < 3; ++j)
            out[i] += static_cast<double>(matrix[i * 3 + j]) * (raw[j] - offset[j]);
    }
}

} // namespace

// A null text is treated as empty and rejected; on false, unit is left unchanged.
bool ParseFieldUnit(const char* text, FieldUnit& unit) {
    const std::string t = text ? text : "";
    if (t == "gauss" || t == "G")
        unit = FieldUnit::Gauss;
    else if (t == "uT" || t == "\u00B5T" || t == "microtesla")
        unit = FieldUnit::MicroTesla;
    else if (t == "counts" || t == "raw")
        unit = FieldUnit::Counts;
    else
        return false;
    return true;
}

// Gauss breaks out to the final return, so any other value also names "gauss".
const char* FieldUnitName(FieldUnit unit) {
    switch (unit) {
    case FieldUnit::MicroTesla:
        return "uT";
    case FieldUnit::Counts:
        return "counts";
    case FieldUnit::Gauss:
        break;
    }
    return "gauss";
}

// 1 gauss is 100 microtesla. Counts use the bare sensor's own scale, and Gauss and any other value
// give 1.
double UnitsPerGauss(const PhysicsConfig& config) {
    switch (config.unit) {
    case FieldUnit::MicroTesla:
        return 100.0;
    case FieldUnit::Counts:
        return config.countsPerGauss;
    case FieldUnit::Gauss:
        break;
    }
    return 1.0;
}

// Wraps into -180..180. For example, a=5, b=355: fmod gives -350, plus 360 gives 10. a=355, b=5
// gives 350, then -10.
double HeadingDifference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    return d;
}

// The generator is seeded from config.seed, so one configuration always yields the same noise
// sequence.
CPhysics::CPhysics(PhysicsConfig config, COperator op)
    : m_config(config), m_operator(std::move(op)), m_random(config.seed) {}

void CPhysics::Truth(const Attitude& instrument, double counts[3], double accel[3]) const {
    const Attitude m = ModuleFromInstrument(instrument);
    double c[9];
    BodyFromEarth(m.heading, m.pitch, m.roll, c);
    // Earth field in north-east-down: the horizontal part points north and the vertical part is
    // positive down. For example, 0.5 G at 60 degrees of dip gives (0.25, 0, 0.433).
    const double earth[3] = {m_config.fieldStrength * std::cos(m_config.dip * kRad), 0.0,
                             m_config.fieldStrength * std::sin(m_config.dip * kRad)};
    // The accelerometer senses the reaction to gravity, 1 g along up, which is minus down.
    const double up[3] = {0.0, 0.0, -1.0};
    double f[3], atSensor[3], sensed[3];
    MatVec(c, earth, f);
    MatVec(c, up, accel);
    // The soft iron acts on the body-frame field, then the hard iron adds a fixed offset in gauss.
    // Only after that come the sensor's own matrix, the counts scale and sensorOffset, which are
    // what the factory calibration undoes.
    MatVec(m_config.softIron, f, atSensor);
    for (int i = 0; i < 3; ++i)
        atSensor[i] += m_config.hardIron[i];
    MatVec(m_config.sensorMatrix, atSensor, sensed);
    for (int i = 0; i < 3; ++i)
        counts[i] = sensed[i] * m_config.countsPerGauss + m_config.sensorOffset[i];
}

void CPhysics::ModuleAttitude(const double m[3], const double a[3], double& heading, double& pitch,
                              double& roll) {
    const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // Zero acceleration gives pitch 0 instead of a division by zero. The clamp keeps asin in its
    // domain when rounding pushes the ratio past 1.
    const double sinPitch = norm > 0 ? std::clamp(a[0] / norm, -1.0, 1.0) : 0.0;
    const double theta = std::asin(sinPitch);
    // For a level module, accel is (0,0,-1), so phi = atan2(0,1) = 0.
    const double phi = std::atan2(-a[1], -a[2]);
    // Rotates the field into the horizontal plane with pitch theta and roll phi, the tilt
    // compensation of a compass.
    const double xh = m[0] * std::cos(theta) + m[1] * std::sin(phi) * std::sin(theta) +
                      m[2] * std::cos(phi) * std::sin(theta);
    const double yh = m[1] * std::cos(phi) - m[2] * std::sin(phi);
    // atan2 gives -180..180. Negative values are lifted by 360, and the second check catches a
    // tiny negative that rounds up to exactly 360.
    heading = std::atan2(-yh, xh) / kRad;
    if (heading < 0)
        heading += 360.0;
    if (heading >= 360.0)
        heading -= 360.0;
    pitch = theta / kRad;
    roll = phi / kRad;
}

KobCalData CPhysics::FactoryCalibration() const {
    // Every other sub-record as the simulated module's factory leaves it.
    KobCalData cal = SimFactoryCalibration();
    // A singular sensor matrix leaves a zero factory matrix, so corrected fields are zero.
    double inv[9];
    if (!Invert3(m_config.sensorMatrix, inv))
        std::fill(inv, inv + 9, 0.0);
    // Inverse sensor matrix rescaled from counts to calibration units. For example, in gauss with
    // 10000 counts per gauss each entry is divided by 10000, so Correct yields the iron-affected
    // field in gauss.
    for (int i = 0; i < 9; ++i)
        cal.factoryMag.matrix[i] =
            static_cast<float>(inv[i] * UnitsPerGauss(m_config) / m_config.countsPerGauss);
    for (int i = 0; i < 3; ++i)
        cal.factoryMag.offset[i] = static_cast<float>(m_config.sensorOffset[i]);
    // The field calibration starts equal to the factory one, so the instrument's iron stays
    // uncorrected until a field calibration is written.
    std::copy(cal.factoryMag.matrix, cal.factoryMag.matrix + 9, cal.fieldMag.matrix);
    std::copy(cal.factoryMag.offset, cal.factoryMag.offset + 3, cal.fieldMag.offset);
    cal.valid = 1;
    return cal;
}

// Raw counts are K S (A f + h) + o, with K = countsPerGauss, S = sensorMatrix, A = softIron, h =
// hardIron and o = sensorOffset. With F = S^-1 U / K and c = m F, c (raw - o - d) = U m A f - c d
// + U m h. Choosing d = c^-1 (U m h) leaves U (3/trace) f, the true field up to scale.
void CPhysics::IdealFieldCalibration(float matrix[9], float offset[3]) const {
    double sensorInv[9], softInv[9], factory[9], m[9], c[9], cInv[9], b[3], d[3];
    Invert3(m_config.sensorMatrix, sensorInv);
    Invert3(m_config.softIron, softInv);
    for (int i = 0; i < 9; ++i)
        factory[i] = sensorInv[i] * UnitsPerGauss(m_config) / m_config.countsPerGauss;
    // Scaling A^-1 to a trace of 3 keeps its overall size that of the identity. A uniform scale
    // leaves the heading unchanged, because ModuleAttitude takes only ratios of the field.
    const double trace = softInv[0] + softInv[4] + softInv[8];
    for (int i = 0; i < 9; ++i)
        m[i] = 3.0 * softInv[i] / trace;
    MatVec(m, m_config.hardIron, b);
    for (double& v : b)
        v *= UnitsPerGauss(m_config); // c maps counts to calibration units
    MatMul(m, factory, c);
    Invert3(c, cInv);
    MatVec(cInv, b, d);
    for (int i = 0; i < 9; ++i)
        matrix[i] = static_cast<float>(c[i]);
    for (int i = 0; i < 3; ++i)
        offset[i] = static_cast<float>(m_config.sensorOffset[i] + d[i]);
}

void CPhysics::Sample(double t, const KobCalData& calibrationInForce, KobDataElements& out) {
    const Attitude truth = m_operator.At(t);
    double counts[3], accel[3];
    Truth(truth, counts, accel);
    double raw[3], a[3];
    for (int i = 0; i < 3; ++i) {
        // Raw counts are rounded like an ADC reading. The noise draws alternate magnetometer,
        // accelerometer, axis by axis, so reordering them changes every value for a given seed.
        raw[i] = std::round(counts[i] + m_config.magNoise * m_normal(m_random));
        out.mag[i] = static_cast<int32_t>(raw[i]);
        // a holds the float-rounded value, so the attitude solution uses exactly the acceleration
        // that is reported.
        a[i] = static_cast<float>(accel[i] + m_config.accelNoise * m_normal(m_random));
        out.accel[i] = static_cast<float>(a[i]);
    }
    const float* offset = nullptr;
    // The calibration comes from the caller, so a calibration just written to the instrument
    // affects the very next sample.
    const float* matrix = FieldCalInForce(calibrationInForce, offset);
    double corrected[3];
    Correct(matrix, offset, raw, corrected);
    double heading, pitch, roll;
    ModuleAttitude(corrected, a, heading, pitch, roll);
    out.heading = static_cast<float>(heading);
    out.pitch = static_cast<float>(pitch);
    out.roll = static_cast<float>(roll);

    // Angular rates (rad/s) of the hand's motion: small while the operator turns steadily.
    const Attitude later = m_operator.At(t + 0.1);
    // Forward difference over 0.1 s. The heading goes through HeadingDifference, so 359 to 1
    // counts as +2, not -358. For example, 20 deg/s gives 2 degrees, or 0.349 rad/s; a pitch step
    // at a turn boundary shows up as a large rate.
    const double rates[3] = {(later.roll - truth.roll) * kRad / 0.1,
                             (later.pitch - truth.pitch) * kRad / 0.1,
                             HeadingDifference(later.heading, truth.heading) * kRad / 0.1};
    for (int i = 0; i < 3; ++i) {
        // aux takes the magnitudes and vec7 the signed rates, in the order roll, pitch, heading.
        out.aux[i] = static_cast<float>(std::fabs(rates[i]));
        out.vec7[i] = static_cast<float>(rates[i]);
        out.vec51[i] = out.accel[i];
        out.vec54[i] = static_cast<float>(corrected[i]);
    }
    out.vec57[0] = out.heading, out.vec57[1] = out.pitch, out.vec57[2] = out.roll;
    // The first sample, or a time not after the last one, reports samplePeriodMs. Otherwise it
    // reports the real gap: samples at 1.0 s and 1.6 s give 600 ms.
    const double dt =
        m_lastTime >= 0 && t > m_lastTime ? (t - m_lastTime) * 1000.0 : m_config.samplePeriodMs;
    m_lastTime = t;
    out.timeStep = static_cast<float>(dt); // milliseconds
    // Fixed values for the remaining elements, the same as CSimpleSampleSource reports.
    out.f38 = 21.5f;
    out.i39 = 1873;
    out.f40 = 10.13f;
    // Milliseconds wrapped at 2e9 so that the value fits an int32.
    out.i43 = static_cast<int32_t>(std::fmod(t * 1000.0, 2.0e9));
}

double CPhysics::ReportedHeading(const Attitude& instrument, const float matrix[9],
                                 const float offset[3]) const {
    // Unlike Sample, this uses the unrounded, noise-free counts and acceleration, so the result
    // depends only on the attitude and the calibration.
    double counts[3], accel[3], corrected[3];
    Truth(instrument, counts, accel);
    Correct(matrix, offset, counts, corrected);
    double heading, pitch, roll;
    ModuleAttitude(corrected, accel, heading, pitch, roll);
    (void)pitch;
    (void)roll;
    // Back through the mounting: the instrument's heading is the module's less 180.
    return std::fmod(heading + 180.0, 360.0);
}

HeadingErrorStats CPhysics::TrueHeadingError(const float matrix[9], const float offset[3]) const {
    HeadingErrorStats s;
    double sum = 0, signedSum = 0;
    int count = 0;
    // The level sweep covers 180 headings, 0 to 358 in steps of 2.
    for (int h = 0; h < 360; h += 2) {
        const Attitude a{static_cast<double>(h), 0.0, 0.0};
        const double e = HeadingDifference(ReportedHeading(a, matrix, offset), h);
        sum += e * e;
        signedSum += e;
        ++count;
        s.levelMax = std::max(s.levelMax, std::fabs(e));
    }
    s.levelRms = std::sqrt(sum / count);
    s.levelMean = signedSum / count;
    // Variance is the mean square less the squared mean, clamped at zero against rounding. For
    // example, a constant error of 0.5 gives an RMS of 0.5, a mean of 0.5 and 0 about the mean.
    s.levelRmsAboutMean = std::sqrt(std::max(0.0, sum / count - s.levelMean * s.levelMean));
    sum = 0;
    count = 0;
    // 36 headings times 5 pitches times 5 rolls, 900 attitudes. Errors are taken as absolute
    // values, so no mean is kept for the tilted case.
    for (int h = 0; h < 360; h += 10)
        for (int p = -30; p <= 30; p += 15)
            for (int r = -30; r <= 30; r += 15) {
                const Attitude a{static_cast<double>(h), static_cast<double>(p),
                                 static_cast<double>(r)};
                const double e =
                    std::fabs(HeadingDifference(ReportedHeading(a, matrix, offset), h));
                sum += e * e;
                ++count;
                s.tiltedMax = std::max(s.tiltedMax, e);
            }
    s.tiltedRms = std::sqrt(sum / count);
    return s;
}

} // namespace azimbra

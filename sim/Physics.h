// The simulator's physical model: the Earth's field seen through the instrument's soft and hard
// iron and the sensor's own imperfections, noisy raw counts, an accelerometer, the module's own
// attitude solution from the calibration in force, and the true heading error of a calibration.
#pragma once
#include <cstdint>
#include <random>

#include "link/KobRecords.h"
#include "sim/Operator.h"
#include "sim/SampleSource.h"

namespace azimbra {

// What the module's field calibration turns raw counts into. Instruments differ; the fit's
// regulariser works on absolute values, so the unit matters to what a calibration comes out as.
enum class FieldUnit { Gauss, MicroTesla, Counts };

// "gauss", "uT" (or "µT") and "counts"; false for anything else.
bool ParseFieldUnit(const char* text, FieldUnit& unit);
const char* FieldUnitName(FieldUnit unit);

// Units: the module's field calibration maps raw counts to `unit`, countsPerGauss being the bare
// sensor's scale. The factory calibration corrects the sensor's own matrix and offset; what the
// instrument's iron adds (softIron, hardIron) is left for the field calibration.
struct PhysicsConfig {
    FieldUnit unit = FieldUnit::Gauss;
    double fieldStrength = 0.5;                       // gauss
    double dip = 60.0;                                // degrees, positive down
    double softIron[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // field at the sensor = softIron f + hardIron
    double hardIron[3] = {0, 0, 0};                   // gauss
    double countsPerGauss = 10000.0;
    double sensorMatrix[9] = {1.01, 0.004, -0.003, 0.002, 0.995, 0.005, -0.002, 0.006, 1.02};
    double sensorOffset[3] = {41.0, -27.0, 18.0}; // counts
    double magNoise = 2.0;                        // counts, standard deviation per axis
    double accelNoise = 0.0005;                   // g, standard deviation per axis
    double samplePeriodMs = 600;                  // time step reported for the first sample
    uint32_t seed = 1;
};

// Calibration units per gauss: 1, 100 or countsPerGauss.
double UnitsPerGauss(const PhysicsConfig& config);

// Heading error of a calibration against the truth, degrees.
struct HeadingErrorStats {
    double levelRms = 0, levelMax = 0;   // pitch and roll 0, every 2 degrees of heading
    double levelMean = 0;                // the constant part of the level error (signed)
    double levelRmsAboutMean = 0;        // what is left of it once that constant is taken out
    double tiltedRms = 0, tiltedMax = 0; // pitch and roll up to 30 degrees, every 10 degrees
};

class CPhysics : public ISampleSource {
public:
    CPhysics(PhysicsConfig config, COperator op);

    void Sample(double timeSeconds, const KobCalData& calibrationInForce,
                KobDataElements& out) override;

    // The module's calibration record as the factory leaves it: factory and field magnetic
    // calibrations both exactly undo the sensor's own matrix and offset; the other sub-records
    // are those of SimFactoryCalibration().
    KobCalData FactoryCalibration() const;
    // The field calibration that removes the instrument's iron as well (scaled like a fit).
    void IdealFieldCalibration(float matrix[9], float offset[3]) const;

    // Noise-free raw counts and acceleration (g, pointing up) in the module's axes.
    void Truth(const Attitude& instrument, double counts[3], double accel[3]) const;
    // The module's heading, pitch and roll from corrected field and acceleration, degrees.
    static void ModuleAttitude(const double field[3], const double accel[3], double& heading,
                               double& pitch, double& roll);
    // The instrument's heading for a true attitude with (matrix, offset) as the field
    // calibration, noise-free: the module's heading taken back through the mounting.
    double ReportedHeading(const Attitude& instrument, const float matrix[9],
                           const float offset[3]) const;
    HeadingErrorStats TrueHeadingError(const float matrix[9], const float offset[3]) const;

    const PhysicsConfig& Config() const { return m_config; }
    const COperator& Operator() const { return m_operator; }
    // The operator turns the instrument another way from now on (same clock).
    void SetOperator(COperator op) { m_operator = std::move(op); }

private:
    PhysicsConfig m_config;
    COperator m_operator;
    std::mt19937 m_random;
    std::normal_distribution<double> m_normal{0.0, 1.0};
    double m_lastTime = -1.0;
};

// Heading difference a - b brought into -180..180.
double HeadingDifference(double a, double b);

} // namespace azimbra

// Where the simulated instrument gets its sensor values: one sample at a given time, computed with
// the calibration the instrument has in force.
#pragma once
#include "link/KobRecords.h"

namespace azimbra {

class ISampleSource {
public:
    virtual ~ISampleSource() = default;
    // Fills every element the instrument can report (heading, pitch and roll from the calibration
    // in force, aux 4-6, acceleration 10-12, magnetometer counts 16-18, time step 42, and plausible
    // values for the rest). The masks of out are set by the instrument, not by the source.
    virtual void Sample(double timeSeconds, const KobCalData& calibrationInForce,
                        KobDataElements& out) = 0;
};

} // namespace azimbra

// One decoded sample as the engine takes it.
#include "calibration/SampleInput.h"

namespace azimbra {

// The attitude is taken as given. The aux, mag and accel values and the time step are copied
// without change.
EngineSample EngineSampleFrom(const KobDataElements& sample, const Orientation& attitude) {
    EngineSample s;
    s.heading = attitude.heading;
    s.pitch = attitude.pitch;
    s.roll = attitude.roll;
    for (int i = 0; i < 3; ++i) {
        s.aux[i] = sample.aux[i];
        s.mag[i] = sample.mag[i];
        s.accel[i] = sample.accel[i];
    }
    s.timeStep = sample.timeStep;
    return s;
}

EngineSample EngineSampleFrom(const KobDataElements& sample) {
    // With the fixed instrument mounting, the heading moves by 180 degrees and pitch and roll
    // change sign.
    return EngineSampleFrom(sample, ConvertOrientation(InstrumentMounting(), sample.heading,
                                                       sample.pitch, sample.roll));
}

} // namespace azimbra

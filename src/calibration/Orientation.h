// The fixed mounting rotation between the sensor module and the instrument: converts the
// module's heading, pitch and roll into the instrument's.
#pragma once

namespace azimbra {

struct MountingRotation {
    double referenceHeading = 0; // degrees
    double k[9] = {};            // K1..K9
};

// The rotation for a module mounted at the reference orientation (degrees).
MountingRotation MakeMountingRotation(double heading, double pitch, double roll);
// The instrument's mounting: reference heading 180, pitch 0, roll 0.
const MountingRotation& InstrumentMounting();

struct Orientation {
    float heading = 0, pitch = 0, roll = 0;
};

// Module heading, pitch, roll (degrees) to the instrument's; heading lands in [0, 360).
Orientation ConvertOrientation(const MountingRotation& rotation, float heading, float pitch,
                               float roll);

} // namespace azimbra

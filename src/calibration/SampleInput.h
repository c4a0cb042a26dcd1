// What the engine is handed for one decoded sample: the instrument's attitude through the
// mounting rotation, and the raw values the score and the fit use.
#pragma once
#include "calibration/Engine.h"
#include "calibration/Orientation.h"
#include "link/KobRecords.h"

namespace azimbra {

// `attitude` is the sample's heading, pitch and roll already converted for the mounting.
EngineSample EngineSampleFrom(const KobDataElements& sample, const Orientation& attitude);

// The same, converting the attitude through the instrument's mounting.
EngineSample EngineSampleFrom(const KobDataElements& sample);

} // namespace azimbra

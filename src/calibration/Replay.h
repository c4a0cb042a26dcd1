// Replays a diagnostic stream through the orientation conversion and the engine, as the sampling
// thread feeds them: one sample command per recorded data response, an end-of-cycle command when
// the stream ends, and every fit driven to its end.
#pragma once
#include <cstdint>
#include <string>

#include "calibration/Engine.h"
#include "link/DiagnosticStream.h"

namespace azimbra {

struct ReplayResult {
    uint32_t records = 0;             // response records in the stream
    uint32_t samples = 0;             // valid data-element samples handed to the engine
    uint32_t undecodable = 0;         // records that did not decode into a valid sample
    int8_t result = 0;                // the first error, else 1 after a verification, else 0
    uint8_t state = 0;                // engine state at the end
    uint32_t passes = 0;              // passes of the last fit
    uint32_t calibrationPasses = 0;   // passes of the calibration fit
    float change = 0;                 // its last convergence measure
    bool calibrationComputed = false; // the calibration fit converged and was combined
    bool verified = false;            // a verification fit completed as well
    EngineOutputs outputs;
};

// fieldMatrix and fieldOffset: the field calibration in force while the stream was recorded (its
// sidecar holds it). With verify, a computed calibration is verified on the recorded samples
// again, seen through the new calibration, as the run verifies it on fresh ones.
ReplayResult ReplayStream(const StreamContents& stream, const float fieldMatrix[9],
                          const float fieldOffset[3], bool allCells, bool verify = true);

} // namespace azimbra

// Fuzzes the diagnostic stream reader and the replay behind it: any bytes as a .CMP file are
// split into records and replayed through the orientation conversion and the engine.
#include "calibration/Replay.h"
#include "link/DiagnosticStream.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const azimbra::StreamContents contents = azimbra::ParseDiagnosticStream(data, size);
    size_t accounted = contents.skippedBytes;
    for (const azimbra::StreamRecord& record : contents.records) {
        if (record.frame.size() > record.bytes.size())
            std::abort();
        accounted += record.bytes.size() + (record.hasPair ? 2 : 0);
    }
    if (contents.hasTrailer)
        accounted += azimbra::kStreamTrailerLength;
    // Without a trailer every byte is a record's or skipped, and none is counted twice (a file
    // may hold several trailers, of which the contents keep one).
    if (!contents.hasTrailer && accounted > size)
        std::abort();

    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float zero[3] = {0, 0, 0};
    const azimbra::ReplayResult r = azimbra::ReplayStream(contents, identity, zero, size % 2 == 0);
    if (r.samples + r.undecodable > r.records)
        std::abort();
    if (r.calibrationComputed && r.result >= 0)
        for (float v : r.outputs.C)
            if (!std::isfinite(v))
                std::abort();
    return 0;
}

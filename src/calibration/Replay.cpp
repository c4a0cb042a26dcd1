// Stream replay: decode each recorded data response and run it through the engine.
#include "calibration/Replay.h"

#include <algorithm>
#include <vector>

#include "calibration/Orientation.h"
#include "calibration/SampleInput.h"
#include "link/KobCodec.h"

namespace azimbra {

namespace {

bool Fitting(uint8_t state) {
    return state == kEngFirstFit || state == kEngFitting || state == kEngFittingVerification;
}

// Keeps the first error; otherwise remembers a completed verification.
void Note(ReplayResult& r, int8_t result) {
    if (result < 0 && r.result >= 0)
        r.result = result;
    else if (result == kEngVerified && r.result == 0)
        r.result = result;
}

// One engine call and, as the calibration step does, the rest of a fit it starts.
void Step(ReplayResult& r, int command, const EngineSample& sample, const float* matrix,
          const float* offset, bool allCells) {
    uint32_t filled = 0;
    uint8_t phase = 0;
    int8_t result = MagCalStep(command, sample, matrix, offset, allCells, filled, phase, r.outputs);
    Note(r, result);
    const bool wasFitting = Fitting(r.outputs.state);
    while (Fitting(r.outputs.state)) {
        result = MagCalStep(kCmdSample, sample, matrix, offset, allCells, filled, phase, r.outputs);
        Note(r, result);
    }
    if (wasFitting || result != 0) {
        r.passes = EngineFit().passes;
        r.change = EngineFit().change;
    }
    if (r.outputs.state == kEngComputed)
        r.calibrationComputed = true;
    if (r.outputs.state == kEngDone)
        r.verified = true;
}

} // namespace

// The recorded data responses as engine samples; false for a record that does not decode.
static bool SampleOf(const StreamRecord& record, EngineSample& sample) {
    if (record.frameId != KOB_FRM_RSP_DATA_ELEMENTS || record.frame.size() + 2 > kKobMaxFrame)
        return false;
    // The stream keeps frames without their CRC; give them one back to reuse the decoder.
    uint8_t frame[kKobMaxFrame];
    const uint32_t length = static_cast<uint32_t>(record.frame.size());
    std::copy(record.frame.begin(), record.frame.end(), frame);
    const uint16_t crc = Crc16(frame, length);
    frame[length] = static_cast<uint8_t>(crc & 0xFF);
    frame[length + 1] = static_cast<uint8_t>(crc >> 8);
    KobResponse response;
    if (DecodeResponse(length + 2, frame, response) != KOB_FRM_RSP_DATA_ELEMENTS ||
        !response.elements.valid)
        return false;
    sample = EngineSampleFrom(response.elements);
    return true;
}

ReplayResult ReplayStream(const StreamContents& stream, const float fieldMatrix[9],
                          const float fieldOffset[3], bool allCells, bool verify) {
    ReplayResult r;
    ResetEngine();
    std::vector<EngineSample> samples;
    for (const StreamRecord& record : stream.records) {
        ++r.records;
        EngineSample s;
        if (!SampleOf(record, s)) {
            ++r.undecodable;
            continue;
        }
        samples.push_back(s);
    }
    // The calibration cycle: the stream ends where the run ended it.
    for (const EngineSample& s : samples) {
        ++r.samples;
        Step(r, kCmdSample, s, fieldMatrix, fieldOffset, allCells);
        if (r.outputs.state == kEngComputed || r.outputs.state == kEngDone || r.result < 0)
            break; // the run would have ended its cycle here
    }
    if (r.outputs.state == kEngCollecting && r.result >= 0)
        Step(r, kCmdEndCycle, EngineSample(), fieldMatrix, fieldOffset, allCells);
    r.calibrationPasses = r.passes;
    // The run's own verification samples are not in the stream (it closes with the calibration
    // cycle): the recorded samples, seen through the new calibration, stand in for them.
    if (verify && r.outputs.state == kEngComputed && r.result >= 0) {
        for (const EngineSample& s : samples) {
            Step(r, kCmdSample, s, fieldMatrix, fieldOffset, allCells);
            if (r.outputs.state == kEngDone || r.result < 0)
                break;
        }
        if (r.outputs.state == kEngCollectingVerification && r.result >= 0)
            Step(r, kCmdEndCycle, EngineSample(), fieldMatrix, fieldOffset, allCells);
    }
    r.state = r.outputs.state;
    return r;
}

} // namespace azimbra

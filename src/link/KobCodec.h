// The sensor module's frame codec: CRC, frame and request building, frame search and response
// decoding. Pure: no port, no state, nothing allocated per frame.
#pragma once
#include <array>
#include <cstdint>

#include "link/KobRecords.h"

namespace azimbra {

constexpr uint32_t kKobFrameOverhead = 7; // sync 2, length 2, id 1, CRC 2
constexpr uint32_t kKobMaxFrame = 512;
constexpr uint32_t kKobMaxPayload = kKobMaxFrame - kKobFrameOverhead;
constexpr uint8_t kKobSync0 = 0x7F;
constexpr uint8_t kKobSync1 = 0x7D;

// Room for any frame; requests are built into one of these.
using KobFrame = std::array<uint8_t, kKobMaxFrame>;

// FindFrame statuses.
constexpr int kKobNoBytes = -3;
constexpr int kKobBadLength = -4;
constexpr int kKobBadCrc = -8;
constexpr int kKobIncomplete = -11;
constexpr int kKobNoSync = -12;

// DecodeResponse results besides the frame ids 2, 5, 24 and 27.
constexpr int kKobOutputTooSmall = 0;
constexpr int kKobNoResponse = -1;

// The two element masks of a data-element selection.
struct KobElementMasks {
    uint32_t mask1 = 0;
    uint32_t mask2 = 0;
};

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
uint16_t Crc16(const uint8_t* bytes, uint32_t count);

// Writes sync, length, id, payload and CRC into output (capacity bytes). Returns the frame length,
// or 0 (nothing written) for id 0, a missing output or payload, a payload over 505 bytes, or an
// output too small for the frame.
uint32_t BuildFrame(uint8_t frameId, const uint8_t* payload, uint32_t payloadLength,
                    uint8_t* output, uint32_t capacity);
inline uint32_t BuildFrame(uint8_t frameId, const uint8_t* payload, uint32_t payloadLength,
                           KobFrame& output) {
    return BuildFrame(frameId, payload, payloadLength, output.data(), kKobMaxFrame);
}

// The request frame for frameId with the fixed wait that follows sending it. The source overload
// must match the frame: masks for KOB_FRM_CMD_SET_DATA_ELEMENTS, a calibration record for
// KOB_FRM_CMD_SET_CAL_DATA; frames without payload ignore any source. False (length and wait 0)
// for other ids, a missing source, and a calibration record whose sub-record mask is 0.
bool BuildRequest(uint8_t frameId, KobFrame& output, uint32_t& frameLength, uint32_t& waitMs);
bool BuildRequest(uint8_t frameId, const KobElementMasks& masks, KobFrame& output,
                  uint32_t& frameLength, uint32_t& waitMs);
bool BuildRequest(uint8_t frameId, const KobCalData& calibration, KobFrame& output,
                  uint32_t& frameLength, uint32_t& waitMs);

// Searches bytes[position..count) for the first frame. Returns its id (0..255) with frameLength
// set, or a negative status. position is moved to the first sync found (to count when none).
int FindFrame(const uint8_t* bytes, uint32_t count, uint32_t& position, uint32_t& frameLength);

// Decodes the first good frame of bytes into output (capacity bytes; must be suitably aligned for
// the record). On return capacity holds the number of valid output bytes. Results: 2, 5, 24 (the
// record decoded), 27 (acknowledgement; capacity = its frame length), 0 (output too small, or a
// missing argument), -1 (no good frame, or a frame of another id).
int DecodeResponse(uint32_t count, const uint8_t* bytes, uint32_t& capacity, void* output);

// Every response record in one place: decoding into this cannot run out of room.
struct KobResponse {
    uint32_t validBytes = 0; // as capacity above: the frame length after an acknowledgement
    KobIdentity identity;
    KobDataElements elements;
    KobCalData calibration;
};
int DecodeResponse(uint32_t count, const uint8_t* bytes, KobResponse& output);

// Who is told about a too-small output area (a programming fault): the dialog layer installs a
// warning box here. Default: nobody. The texts are plain ASCII.
using KobMessageHook = void (*)(const char* text, const char* caption);
void SetKobMessageHook(KobMessageHook hook);

// Element-values and calibration payloads, shared with the module side (simulator, tests).
// Both return the payload length, or 0 when it does not fit into capacity.
uint32_t BuildElementListPayload(const KobElementMasks& masks, uint8_t* out, uint32_t capacity);
// The values of a data response: every selected element of `sample`, in ascending order.
uint32_t BuildElementValuesPayload(const KobDataElements& sample, const KobElementMasks& selection,
                                   uint8_t* out, uint32_t capacity);
uint32_t BuildCalPayload(const KobCalData& calibration, uint8_t* out, uint32_t capacity);

} // namespace azimbra

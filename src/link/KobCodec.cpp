// The sensor module's frame codec. Every reader is bounded by the frame it found, whatever the
// count bytes inside the payload claim.
#include "link/KobCodec.h"

#include <atomic>
#include <cstring>

#include "link/KobLayout.h"

namespace azimbra {
namespace {

// Builds request frames for the sensor module and decodes its responses. A frame is two sync
// bytes, a little-endian 16-bit total length, the frame id, the payload and a CRC-16 over
// everything before it, low byte first. BuildRequest picks the payload builder for an id and
// reports how long to wait for the answer; FindFrame locates and checks a frame, DecodeTyped hands
// its payload to one record decoder through a bounded Reader, and the two DecodeResponse forms
// return the record typed or copied into a caller's buffer. An atomic hook reports buffers too
// small for a record.
std::atomic<KobMessageHook> g_messageHook{nullptr};

// The hook is loaded once per report; with none set nothing is reported.
void ReportTooSmall(const char* text) {
    if (KobMessageHook hook = g_messageHook.load())
        hook(text, "Error");
}

// A bounded cursor over one frame's payload.
struct Reader {
    const uint8_t* p;
    uint32_t n;
    uint32_t at = 0;
    // Compared against the bytes left instead of adding to at, so a large request cannot wrap
    // around.
    bool Has(uint32_t bytes) const { return bytes <= n - at; }
    // Unchecked; every caller asks Has first.
    uint8_t Byte() { return p[at++]; }
};

// The payload starts with a byte that must be 3, then three tagged items; valid is set only when
// all three were read, so a short payload leaves the fields read so far and valid 0.
void DecodeIdentity(Reader r, KobIdentity& out) {
    if (!r.Has(1) || r.Byte() != 3)
        return;
    auto text = [&](char(&dest)[20]) {
        if (!r.Has(20))
            return false;
        // Keep at most 19 characters so the text always ends within the record.
        for (uint32_t i = 0; i < 19 && r.p[r.at + i] != 0; ++i)
            dest[i] = static_cast<char>(r.p[r.at + i]);
        r.at += 20;
        return true;
    };
    for (int item = 0; item < 3; ++item) {
        if (!r.Has(1))
            return;
        switch (r.Byte()) {
        case 1:
            if (!text(out.partNumber))
                return;
            break;
        case 2:
            // The firmware version is read as 4-byte little-endian values from an 8-byte item.
            if (!r.Has(8))
                return;
            for (auto& v : out.firmwareVersion) {
                LoadLe(v, 4, r.p + r.at);
                r.at += 4;
            }
            break;
        case 3:
            if (!text(out.serialNumber))
                return;
            break;
        // An unknown tag skips one byte and still counts as one of the three items.
        default:
            if (!r.Has(1))
                return;
            r.at += 1;
            break;
        }
    }
    out.valid = 1;
}

// A count byte, then id and value per element. The record is valid only when some mask bit was
// set, so a list of only unknown ids is not valid.
void DecodeElements(Reader r, KobDataElements& out) {
    if (!r.Has(1))
        return;
    const uint8_t count = r.Byte();
    for (int i = 0; i < count && r.Has(1); ++i) {
        const int id = r.Byte();
        const int size = ElementWireSize(id);
        if (size == 0) {
            r.at += r.Has(1) ? 1 : 0; // no decoder: one value byte assumed and skipped
            continue;
        }
        if (!r.Has(static_cast<uint32_t>(size)))
            break; // the list runs past the frame: keep what was complete
        VisitElement(out, id, [&](auto& field, int bytes) {
            LoadLe(field, bytes, r.p + r.at);
            r.at += static_cast<uint32_t>(bytes);
        });
        int maskIndex = 0;
        uint32_t bit = 0;
        if (ElementBit(id, maskIndex, bit))
            (maskIndex == 0 ? out.mask1 : out.mask2) |= bit;
    }
    out.valid = (out.mask1 || out.mask2) ? 1 : 0;
}

// Valid is set before anything is read: even an empty payload yields a valid calibration record.
void DecodeCal(Reader r, KobCalData& out) {
    out.valid = 1;
    if (!r.Has(1))
        return;
    const uint8_t count = r.Byte();
    for (int i = 0; i < count && r.Has(1); ++i) {
        const int id = r.Byte();
        if (id < 1 || id > 14)
            continue; // nothing more is read: the next byte is the next id
        // The size table is indexed by sub-record id 1 to 14; a sub-record running past the frame
        // ends the list.
        if (!r.Has(static_cast<uint32_t>(kKobSubRecordSize[id])))
            break;
        VisitSubRecord(out, id, [&](auto& field) {
            LoadLe(field, static_cast<int>(sizeof(field)), r.p + r.at);
            r.at += sizeof(field);
        });
    }
}

// Finds the first frame and decodes it into the typed records; validBytes as DecodeResponse.
int DecodeTyped(uint32_t count, const uint8_t* bytes, KobResponse& out, uint32_t& frameAt,
                uint32_t& frameLength) {
    frameAt = 0;
    const int id = FindFrame(bytes, count, frameAt, frameLength);
    if (id < 0)
        return kKobNoResponse;
    // The reader starts after the five header bytes and spans the frame less its overhead, so no
    // decoder reads the CRC or beyond.
    const Reader payload{bytes + frameAt + 5, frameLength - kKobFrameOverhead};
    switch (id) {
    case KOB_FRM_RSP_PN_FW_SN:
        DecodeIdentity(payload, out.identity);
        // The full record size when valid, 0 otherwise; an acknowledgement reports its frame
        // length and any other id is no response.
        out.validBytes = out.identity.valid ? sizeof(KobIdentity) : 0;
        return id;
    case KOB_FRM_RSP_DATA_ELEMENTS:
        DecodeElements(payload, out.elements);
        out.validBytes = out.elements.valid ? sizeof(KobDataElements) : 0;
        return id;
    case KOB_FRM_RSP_CAL_DATA:
        DecodeCal(payload, out.calibration);
        out.validBytes = sizeof(KobCalData);
        return id;
    case KOB_FRM_RSP_ACK:
        out.validBytes = frameLength;
        return id;
    default:
        return kKobNoResponse;
    }
}

} // namespace

void SetKobMessageHook(KobMessageHook hook) {
    g_messageHook.store(hook);
}

// Polynomial 0x1021, start value 0, most significant bit first; a null pointer gives 0.
uint16_t Crc16(const uint8_t* bytes, uint32_t count) {
    uint16_t crc = 0;
    for (uint32_t i = 0; bytes && i < count; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

uint32_t BuildFrame(uint8_t frameId, const uint8_t* payload, uint32_t payloadLength,
                    uint8_t* output, uint32_t capacity) {
    // Returns 0 for an id of 0, a missing payload, a payload over the limit or too small an
    // output.
    if (frameId == 0 || !output || (!payload && payloadLength != 0) ||
        payloadLength > kKobMaxPayload)
        return 0;
    const uint32_t length = payloadLength + kKobFrameOverhead;
    if (capacity < length)
        return 0;
    output[0] = kKobSync0;
    output[1] = kKobSync1;
    output[2] = static_cast<uint8_t>(length);
    output[3] = static_cast<uint8_t>(length >> 8);
    output[4] = frameId;
    if (payloadLength)
        std::memmove(output + 5, payload, payloadLength);
    // The CRC covers header and payload, the length less the two CRC bytes.
    const uint16_t crc = Crc16(output, length - 2);
    output[length - 2] = static_cast<uint8_t>(crc);
    output[length - 1] = static_cast<uint8_t>(crc >> 8);
    return length;
}

// A count byte, then the ids from 1 to 61 whose mask bit is set and which have a wire size:
// selecting ids 3 and 7 gives {2, 3, 7}, length 3. Returns 0 when an id does not fit.
uint32_t BuildElementListPayload(const KobElementMasks& masks, uint8_t* out, uint32_t capacity) {
    if (!out || capacity < 1)
        return 0;
    uint32_t length = 1;
    for (int id = 1; id <= 61; ++id) {
        int maskIndex = 0;
        uint32_t bit = 0;
        ElementBit(id, maskIndex, bit);
        const uint32_t mask = maskIndex == 0 ? masks.mask1 : masks.mask2;
        if (!(mask & bit) || ElementWireSize(id) == 0)
            continue; // bits without an element are never asked for
        if (length >= capacity)
            return 0;
        out[length++] = static_cast<uint8_t>(id);
    }
    out[0] = static_cast<uint8_t>(length - 1);
    return length;
}

uint32_t BuildElementValuesPayload(const KobDataElements& sample, const KobElementMasks& selection,
                                   uint8_t* out, uint32_t capacity) {
    if (!out || capacity < 1)
        return 0;
    uint32_t length = 1;
    int count = 0;
    for (int id = 1; id <= 61; ++id) {
        int maskIndex = 0;
        uint32_t bit = 0;
        ElementBit(id, maskIndex, bit);
        const uint32_t mask = maskIndex == 0 ? selection.mask1 : selection.mask2;
        const int width = ElementWireSize(id);
        if (!(mask & bit) || width == 0)
            continue;
        // Each element needs its id byte and its value width; any that does not fit makes the
        // whole payload 0.
        if (length + 1 + static_cast<uint32_t>(width) > capacity)
            return 0;
        out[length++] = static_cast<uint8_t>(id);
        VisitElement(sample, id, [&](const auto& field, int bytes) {
            StoreLe(field, bytes, out + length);
            length += static_cast<uint32_t>(bytes);
        });
        ++count;
    }
    out[0] = static_cast<uint8_t>(count);
    return length;
}

// The count comes from the mask's set bits; sub-records follow in id order, id n for bit n-1, each
// as its id and its fields little-endian: mask 0b101 gives count 2, then ids 1 and 3.
uint32_t BuildCalPayload(const KobCalData& calibration, uint8_t* out, uint32_t capacity) {
    if (!out || capacity < 1)
        return 0;
    uint32_t length = 1;
    int count = 0;
    for (uint32_t mask = calibration.subRecordMask; mask; mask &= mask - 1)
        ++count;
    out[0] = static_cast<uint8_t>(count);
    for (int n = 1; n <= 14; ++n) {
        if (!(calibration.subRecordMask & (1u << (n - 1))))
            continue;
        if (capacity - length < 1u + static_cast<uint32_t>(kKobSubRecordSize[n]))
            return 0;
        out[length++] = static_cast<uint8_t>(n);
        VisitSubRecord(calibration, n, [&](const auto& field) {
            StoreLe(field, static_cast<int>(sizeof(field)), out + length);
            length += sizeof(field);
        });
    }
    return length;
}

// Payload-free requests: 300 ms to wait for most, 3500 ms for storing the calibration; any other
// id returns false with length and wait 0.
bool BuildRequest(uint8_t frameId, KobFrame& output, uint32_t& frameLength, uint32_t& waitMs) {
    frameLength = 0;
    waitMs = 0;
    switch (frameId) {
    case KOB_FRM_CMD_GET_PN_FW_SN:
    case KOB_FRM_CMD_GET_DATA_ELEMENTS:
    case KOB_FRM_CMD_FACTORY_DEFAULT:
    case KOB_FRM_CMD_GET_CAL_DATA:
        waitMs = 300;
        break;
    case KOB_FRM_CMD_STORE_CAL:
        waitMs = 3500;
        break;
    default:
        return false; // unknown, or a frame that needs its source
    }
    frameLength = BuildFrame(frameId, nullptr, 0, output);
    return true;
}

bool BuildRequest(uint8_t frameId, const KobElementMasks& masks, KobFrame& output,
                  uint32_t& frameLength, uint32_t& waitMs) {
    // Any other id goes to the payload-free form, which refuses ids that need a source.
    if (frameId != KOB_FRM_CMD_SET_DATA_ELEMENTS)
        return BuildRequest(frameId, output, frameLength, waitMs);
    uint8_t payload[64];
    // One count byte and at most 61 ids always fit the 64 bytes.
    const uint32_t length = BuildElementListPayload(masks, payload, sizeof payload);
    frameLength = BuildFrame(frameId, payload, length, output);
    waitMs = 300;
    return true;
}

bool BuildRequest(uint8_t frameId, const KobCalData& calibration, KobFrame& output,
                  uint32_t& frameLength, uint32_t& waitMs) {
    if (frameId != KOB_FRM_CMD_SET_CAL_DATA)
        return BuildRequest(frameId, output, frameLength, waitMs);
    frameLength = 0;
    waitMs = 0;
    // An empty mask is refused, with length and wait left 0.
    if (calibration.subRecordMask == 0)
        return false;
    uint8_t payload[kKobMaxPayload];
    const uint32_t length = BuildCalPayload(calibration, payload, sizeof payload);
    waitMs = 3500;
    // A payload over the frame limit is sent as nothing (cannot happen with fourteen sub-records).
    frameLength = length ? BuildFrame(frameId, payload, length, output) : 0;
    return true;
}

// Scans from the caller's position and leaves it at the sync pair, so a caller can search again
// once more bytes arrived. Three bytes after the sync give kKobIncomplete; a length outside the
// overhead and the maximum gives kKobBadLength; a stored CRC, low byte first, that differs gives
// kKobBadCrc. On success the frame id is returned.
int FindFrame(const uint8_t* bytes, uint32_t count, uint32_t& position, uint32_t& frameLength) {
    frameLength = 0;
    if (!bytes || count == 0)
        return kKobNoBytes;
    while (position < count && !(bytes[position] == kKobSync0 && position + 1 < count &&
                                 bytes[position + 1] == kKobSync1))
        ++position;
    if (position >= count)
        return kKobNoSync;
    if (count - position < 4)
        return kKobIncomplete;
    const uint32_t length = bytes[position + 2] | (static_cast<uint32_t>(bytes[position + 3]) << 8);
    if (length < kKobFrameOverhead || length > kKobMaxFrame)
        return kKobBadLength;
    if (count - position < length)
        return kKobIncomplete;
    const uint16_t crc = Crc16(bytes + position, length - 2);
    const uint16_t wire =
        static_cast<uint16_t>(bytes[position + length - 2] | (bytes[position + length - 1] << 8));
    if (crc != wire)
        return kKobBadCrc;
    frameLength = length;
    return bytes[position + 4];
}

int DecodeResponse(uint32_t count, const uint8_t* bytes, KobResponse& output) {
    // Reset first, so a failed decode leaves every field zero and validBytes 0.
    output = KobResponse{};
    if (count == 0 || !bytes)
        return kKobOutputTooSmall;
    uint32_t at = 0;
    uint32_t length = 0;
    return DecodeTyped(count, bytes, output, at, length);
}

int DecodeResponse(uint32_t count, const uint8_t* bytes, uint32_t& capacity, void* output) {
    if (count == 0 || !bytes || capacity == 0 || !output)
        return kKobOutputTooSmall;
    // The whole buffer is zeroed before the size check, so a refused decode leaves it empty with
    // capacity 0.
    std::memset(output, 0, capacity);
    uint32_t at = 0;
    uint32_t length = 0;
    const int id = FindFrame(bytes, count, at, length);
    struct Need {
        int id;
        uint32_t size;
        const char* text;
    };
    static constexpr Need kNeeds[] = {
        {KOB_FRM_RSP_PN_FW_SN, sizeof(KobIdentity),
         "Output buffer size too small in case KOB_FRM_RSP_PN_FW_SN"},
        {KOB_FRM_RSP_DATA_ELEMENTS, sizeof(KobDataElements),
         "Output buffer size too small in case KOB_FRM_RSP_DATA_ELEMENTS"},
        {KOB_FRM_RSP_CAL_DATA, sizeof(KobCalData),
         "Output buffer size too small in case KOB_FRM_RSP_CAL_DATA"},
    };
    for (const Need& need : kNeeds) {
        if (id == need.id && capacity < need.size) {
            ReportTooSmall(need.text);
            capacity = 0;
            return kKobOutputTooSmall;
        }
    }
    KobResponse decoded;
    // DecodeTyped resets the position and finds the frame again from the start; an acknowledgement
    // is not copied, only its length returned in capacity.
    const int result = DecodeTyped(count, bytes, decoded, at, length);
    switch (result) {
    case KOB_FRM_RSP_PN_FW_SN:
        std::memcpy(output, &decoded.identity, sizeof(KobIdentity));
        break;
    case KOB_FRM_RSP_DATA_ELEMENTS:
        std::memcpy(output, &decoded.elements, sizeof(KobDataElements));
        break;
    case KOB_FRM_RSP_CAL_DATA:
        std::memcpy(output, &decoded.calibration, sizeof(KobCalData));
        break;
    default:
        break;
    }
    capacity = decoded.validBytes;
    return result;
}

} // namespace azimbra

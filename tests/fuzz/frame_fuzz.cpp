// Fuzzes the frame search and the response decoder with any bytes as a received burst, the way
// the transactions use them: first frame, then the frame behind an acknowledgement.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "link/KobCodec.h"

using namespace azimbra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t count = static_cast<uint32_t>(size > 4096 ? 4096 : size);
    // An exact-size copy: any read past the received bytes is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[count ? count : 1]);
    if (count)
        std::memcpy(bytes.get(), data, count);

    uint32_t position = 0, length = 0;
    const int id = FindFrame(bytes.get(), count, position, length);
    if (id >= 0 && (position + length > count || length < 7 || length > 512))
        std::abort();

    KobResponse response;
    const int result = DecodeResponse(count, bytes.get(), response);
    if (result == KOB_FRM_RSP_ACK && response.validBytes <= count) {
        KobResponse behind;
        DecodeResponse(count - response.validBytes, bytes.get() + response.validBytes, behind);
    }

    // The raw form with an output area of a size taken from the input, small ones included.
    alignas(8) uint8_t area[512];
    uint32_t capacity = count ? 1 + data[0] * 2u : 512;
    DecodeResponse(count, bytes.get(), capacity, area);
    if (capacity > sizeof area)
        std::abort();

    // A decoded calibration record written out and decoded again comes back unchanged.
    if (result == KOB_FRM_RSP_CAL_DATA) {
        KobCalData cal = response.calibration;
        cal.subRecordMask = 0x3FFF;
        KobFrame frame{};
        uint32_t frameLength = 0, waitMs = 0;
        if (!BuildRequest(KOB_FRM_CMD_SET_CAL_DATA, cal, frame, frameLength, waitMs))
            std::abort();
        frame[4] = KOB_FRM_RSP_CAL_DATA;
        const uint16_t crc = Crc16(frame.data(), frameLength - 2);
        frame[frameLength - 2] = static_cast<uint8_t>(crc);
        frame[frameLength - 1] = static_cast<uint8_t>(crc >> 8);
        KobResponse again;
        if (DecodeResponse(frameLength, frame.data(), again) != KOB_FRM_RSP_CAL_DATA)
            std::abort();
        again.calibration.subRecordMask = 0x3FFF;
        // Compare field bytes, not padding: re-encode both and compare the payloads.
        uint8_t a[kKobMaxPayload], b[kKobMaxPayload];
        const uint32_t na = BuildCalPayload(cal, a, sizeof a);
        const uint32_t nb = BuildCalPayload(again.calibration, b, sizeof b);
        if (na != nb || std::memcmp(a, b, na) != 0)
            std::abort();
    }
    return 0;
}

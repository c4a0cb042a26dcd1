// The transactions with the sensor module: fixed waits after each request, burst reads in 100 ms
// slices, acknowledgement checks, and the write-store-verify of the field magnetic calibration.
#include "link/KobLink.h"

#include <cstring>

#include "platform/Clock.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {
namespace {

// Whole acknowledgement and refusal frames. ReadAck compares a burst against these byte for byte,
// so a burst with any extra byte before or after counts as neither.
constexpr uint8_t kAck[7] = {0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25};
constexpr uint8_t kNak[7] = {0x7F, 0x7D, 0x07, 0x00, 0x1C, 0xA1, 0x55};
constexpr uint32_t kBurstCapacity = 512;
constexpr uint32_t kSliceMs = 100;
// Elapsed time is checked after each slice is added, so a burst that never goes quiet ends after
// 51 slices (5100 ms counted).
constexpr uint32_t kBurstLimitMs = 5000;
// The identity request is an extra the run can do without: a module that does not answer it
// costs the operator little time.
constexpr uint32_t kIdentityLimitMs = 1200;
constexpr uint32_t kFailedToStoreId = 35093;

} // namespace

std::u16string StoreResult::FailureText() const {
    // The format comes from the string table; its "%d"s are replaced one by one so a translated
    // text with other conversions cannot misread the arguments.
    std::u16string format = LoadLocalizedString(kFailedToStoreId);
    // Falls back to built-in text when the string table has no entry for this id.
    if (format.empty())
        format = u"FAILED TO STORE!! [%d,%d,%d,%d,%d,%d]";
    const int values[6] = {a, b, c, d, e, f};
    std::u16string text;
    int next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%d" beyond the sixth, or a lone trailing '%', is copied through as text.
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd' && next < 6) {
            text += Utf8ToUtf16(std::to_string(values[next++]));
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

// Looks past the first frame only when it decoded as an acknowledgement. FindFrame must then find
// that acknowledgement first, and decoding restarts just after it. Example: a 7-byte ack at offset
// 3 in a 40-byte burst leads to decoding bytes 10..39.
int DecodeBehindAck(uint32_t count, const uint8_t* bytes, KobResponse& response) {
    const int result = DecodeResponse(count, bytes, response);
    if (result != KOB_FRM_RSP_ACK)
        return result;
    uint32_t at = 0, length = 0;
    if (FindFrame(bytes, count, at, length) != KOB_FRM_RSP_ACK)
        return result;
    const uint32_t next = at + length;
    // When the acknowledgement ends the burst, nothing follows it and the caller sees 27.
    if (next >= count)
        return result;
    return DecodeResponse(count - next, bytes + next, response);
}

bool CKobLink::Send(const KobFrame& frame, uint32_t length, uint32_t waitMs) {
    if (length == 0)
        return true; // nothing to send (a calibration over the frame limit)
    const int32_t status = m_port.Write(length, frame.data());
    // The wait runs even when the write failed, so the module gets its time either way.
    if (waitMs)
        SleepMs(waitMs);
    return status == kS_OK;
}

bool CKobLink::SendRequest(uint8_t frameId) {
    KobFrame frame;
    uint32_t length = 0, waitMs = 0;
    // A request that cannot be built is never written, and there is no wait.
    return BuildRequest(frameId, frame, length, waitMs) && Send(frame, length, waitMs);
}

bool CKobLink::SendRequest(uint8_t frameId, const KobElementMasks& masks) {
    KobFrame frame;
    uint32_t length = 0, waitMs = 0;
    return BuildRequest(frameId, masks, frame, length, waitMs) && Send(frame, length, waitMs);
}

bool CKobLink::SendRequest(uint8_t frameId, const KobCalData& calibration) {
    KobFrame frame;
    uint32_t length = 0, waitMs = 0;
    return BuildRequest(frameId, calibration, frame, length, waitMs) && Send(frame, length, waitMs);
}

uint32_t CKobLink::ReadBurst(uint32_t capacity, uint8_t* buffer) {
    return ReadBurstWithin(capacity, buffer, kBurstLimitMs);
}

// Silent slices before the first data do not end the read, so a silent module costs the full
// limit. Example: data in slices 1 to 3 and silence in 4 and 5 returns after 500 ms.
uint32_t CKobLink::ReadBurstWithin(uint32_t capacity, uint8_t* buffer, uint32_t limitMs) {
    uint32_t stored = 0;
    uint32_t elapsed = 0;
    int quiet = 0;
    bool arrived = false;
    while (true) {
        PortBuffer<uint8_t> chunk;
        uint32_t count = 0;
        uint8_t found = 0;
        m_port.WaitForString(nullptr, kSliceMs, &count, chunk.Out(), &found);
        if (count && chunk) {
            // Bytes past capacity are dropped, but they still count as arrivals, so reading goes
            // on until the line is quiet. With no buffer, nothing is stored and 0 is returned.
            const uint32_t take = count < capacity - stored ? count : capacity - stored;
            if (buffer && take)
                std::memcpy(buffer + stored, chunk.get(), take);
            stored += buffer ? take : 0;
            arrived = true;
            quiet = 0;
        } else {
            ++quiet;
        }
        elapsed += kSliceMs;
        if (elapsed > limitMs || (arrived && quiet >= 2))
            return stored;
    }
}

int CKobLink::ReadAck() {
    uint8_t burst[kBurstCapacity];
    const uint32_t n = ReadBurst(sizeof burst, burst);
    if (n == sizeof kAck && std::memcmp(burst, kAck, n) == 0)
        return kAckOk;
    if (n == sizeof kNak && std::memcmp(burst, kNak, n) == 0)
        return kAckRefused;
    return kAckOther;
}

bool CKobLink::GetCalData(KobCalData& record) {
    // The record is cleared first, so a failed read leaves a default record.
    record = KobCalData{};
    // The send result is not checked; the burst is read either way and decides the outcome.
    SendRequest(KOB_FRM_CMD_GET_CAL_DATA);
    uint8_t burst[kBurstCapacity];
    const uint32_t n = ReadBurst(sizeof burst, burst);
    KobResponse response;
    // An acknowledgement that came late (of the request before) may lead the burst.
    if (DecodeBehindAck(n, burst, response) != KOB_FRM_RSP_CAL_DATA)
        return false;
    record = response.calibration;
    return true;
}

bool CKobLink::GetIdentity(KobIdentity& identity) {
    identity = KobIdentity{};
    if (!SendRequest(KOB_FRM_CMD_GET_PN_FW_SN))
        return false;
    uint8_t burst[kBurstCapacity];
    const uint32_t n = ReadBurstWithin(sizeof burst, burst, kIdentityLimitMs);
    KobResponse response;
    // The burst is decoded without skipping a leading acknowledgement, and a decoded identity must
    // also be marked valid.
    if (DecodeResponse(n, burst, response) != KOB_FRM_RSP_PN_FW_SN || !response.identity.valid)
        return false;
    identity = response.identity;
    return true;
}

bool CKobLink::GetModuleElementSet() {
    if (!SendRequest(KOB_FRM_CMD_GET_DATA_ELEMENTS))
        return false;
    uint8_t burst[kBurstCapacity];
    const uint32_t n = ReadBurst(sizeof burst, burst);
    KobResponse response;
    if (DecodeBehindAck(n, burst, response) != KOB_FRM_RSP_DATA_ELEMENTS)
        return false;
    // The saved masks come from the data response's two mask fields.
    m_savedMasks = {response.elements.mask1, response.elements.mask2};
    return true;
}

void CKobLink::Drain(uint32_t timeLimitMs) {
    PortBuffer<uint8_t> discard;
    uint32_t count = 0;
    uint8_t found = 0;
    // Discards whatever arrives within the limit so that stale bytes cannot be taken for the next
    // reply.
    m_port.WaitForString(nullptr, timeLimitMs, &count, discard.Out(), &found);
}

bool CKobLink::SetDataElements(uint32_t mask1, uint32_t mask2) {
    if (!SendRequest(KOB_FRM_CMD_SET_DATA_ELEMENTS, KobElementMasks{mask1, mask2}))
        return false;
    // No acknowledgement is read. The drain clears the line for the next request instead.
    Drain(1000);
    return true;
}

StoreResult CKobLink::StoreFieldMagCal(KobCalData& calibration, const float (&matrix)[9],
                                       const float (&offset)[3]) {
    StoreResult r;
    // Mask 4 is bit 2, which selects sub-record 3, the field magnetic calibration.
    calibration.subRecordMask = 4;
    std::memcpy(calibration.fieldMag.matrix, matrix, sizeof matrix);
    std::memcpy(calibration.fieldMag.offset, offset, sizeof offset);
    // Stale bytes are drained first so ReadAck sees only the reply to this write.
    Drain(1000);
    r.a = SendRequest(KOB_FRM_CMD_SET_CAL_DATA, calibration) ? 1 : 0;
    if (!r.a)
        return r;
    // Each step runs only if the one before succeeded. Fields of unreached steps keep their
    // defaults (a, b, c = 0; d, e, f = 2).
    r.d = ReadAck();
    if (r.d != kAckOk)
        return r;
    r.b = SendRequest(KOB_FRM_CMD_STORE_CAL) ? 1 : 0;
    if (!r.b)
        return r;
    r.e = ReadAck();
    if (r.e != kAckOk)
        return r;
    // r.c is set through the reference: 1 once any record came back.
    r.f = ReadBackFieldMagCal(calibration, r.c);
    return r;
}

int CKobLink::ReadBackFieldMagCal(const KobCalData& written, int& readBack) {
    // A noisy line can spoil one read-back of a calibration the module holds correctly: only a
    // second look decides.
    int verdict = 2;
    readBack = 0;
    // At most two reads, stopping early on a match. A failed read leaves the verdict at 2.
    // Example: the first read fails and the second matches, which gives 0 with readBack 1.
    for (int attempt = 0; attempt < 2 && verdict != 0; ++attempt) {
        KobCalData record;
        if (!GetCalData(record))
            continue;
        readBack = 1;
        verdict = SameFieldMagCal(record, written) ? 0 : 2;
    }
    return verdict;
}

bool CKobLink::RestoreFieldMagCal(KobCalData& calibration, const float (&matrix)[9],
                                  const float (&offset)[3], bool store) {
    calibration.subRecordMask = 4;
    std::memcpy(calibration.fieldMag.matrix, matrix, sizeof matrix);
    std::memcpy(calibration.fieldMag.offset, offset, sizeof offset);
    Drain(1000);
    if (!SendRequest(KOB_FRM_CMD_SET_CAL_DATA, calibration))
        return false;
    // The return value of ReadAck is ignored, so a refused write still goes on to the read-back.
    ReadAck(); // the read-back below is what counts
    if (store) {
        if (!SendRequest(KOB_FRM_CMD_STORE_CAL))
            return false;
        ReadAck();
    }
    int readBack = 0;
    return ReadBackFieldMagCal(calibration, readBack) == 0;
}

bool CKobLink::FactoryDefault() {
    // No reply is read, so true means only that the request was built and written.
    return SendRequest(KOB_FRM_CMD_FACTORY_DEFAULT);
}

} // namespace azimbra

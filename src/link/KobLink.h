// The request/response transactions with the sensor module in frame mode, on a borrowed port.
#pragma once
#include <cstdint>
#include <string>

#include "link/KobCodec.h"
#include "link/KobRecords.h"
#include "serial/IPort.h"

namespace azimbra {

// Outcome of StoreFieldMagCal. a, b, c: the write, the store and the read-back were done;
// d, e: the acknowledgement codes of write and store (0 ack, 1 refused, 2 anything else);
// f: 0 when the read-back equals what was written, else 2. Steps not reached keep 0 or 2.
struct StoreResult {
    int a = 0, b = 0, c = 0;
    int d = 2, e = 2, f = 2;
    bool Succeeded() const { return a && b && c && d == 0 && e == 0 && f == 0; }
    // "FAILED TO STORE!! [a,b,c,d,e,f]", for the operator.
    std::u16string FailureText() const;
};

// Acknowledgement codes of ReadAck.
constexpr int kAckOk = 0;
constexpr int kAckRefused = 1;
constexpr int kAckOther = 2;

// Decodes a burst: the first frame, or the response that follows a leading acknowledgement (at
// the acknowledgement's position plus its length, so noise before it does not matter). Results as
// DecodeResponse.
int DecodeBehindAck(uint32_t count, const uint8_t* bytes, KobResponse& response);

class CKobLink {
public:
    explicit CKobLink(IPort& port) : m_port(port) {}

    // Builds the request, writes it and sleeps its fixed wait (also after a failed write).
    // False when no request can be built or the write failed.
    bool SendRequest(uint8_t frameId);
    bool SendRequest(uint8_t frameId, const KobElementMasks& masks);
    bool SendRequest(uint8_t frameId, const KobCalData& calibration);

    // Reads in 100 ms slices until two quiet slices follow data, or 5000 ms have passed.
    // Returns the bytes stored (at most capacity).
    uint32_t ReadBurst(uint32_t capacity, uint8_t* buffer);

    int ReadAck();
    bool GetCalData(KobCalData& record);
    // Asks the module for its part number, firmware version and serial number. A module that does
    // not know the request may stay silent or refuse it: false, with identity cleared, after the
    // 300 ms wait and at most 1.2 s of silence; whatever did come is read off the line.
    bool GetIdentity(KobIdentity& identity);
    // Reads the module's own element selection into the saved masks; true when it answered with
    // a data response (otherwise the saved masks stay).
    bool GetModuleElementSet();
    bool SetDataElements(uint32_t mask1, uint32_t mask2);
    // Puts matrix and offset into calibration (sub-record mask 4), writes, stores and reads back.
    // A read-back that is missing or differs is read once more before it counts as failed.
    StoreResult StoreFieldMagCal(KobCalData& calibration, const float (&matrix)[9],
                                 const float (&offset)[3]);
    // After a failed store: writes matrix and offset back into force (and stores them as well
    // when store is true: the failed store may have been carried out), then reads back. True
    // when the instrument confirms exactly this calibration in force. calibration is the record
    // to send; its field calibration becomes matrix and offset.
    bool RestoreFieldMagCal(KobCalData& calibration, const float (&matrix)[9],
                            const float (&offset)[3], bool store);
    bool FactoryDefault();

    const KobElementMasks& SavedMasks() const { return m_savedMasks; }
    void SetSavedMasks(const KobElementMasks& masks) { m_savedMasks = masks; }

private:
    uint32_t ReadBurstWithin(uint32_t capacity, uint8_t* buffer, uint32_t limitMs);
    bool Send(const KobFrame& frame, uint32_t length, uint32_t waitMs);
    // Reads the record back (twice at most) and compares its field calibration bit for bit.
    // 0 the same, 2 different; readBack 0 when no record came.
    int ReadBackFieldMagCal(const KobCalData& written, int& readBack);
    void Drain(uint32_t timeLimitMs);

    IPort& m_port;
    KobElementMasks m_savedMasks;
};

} // namespace azimbra

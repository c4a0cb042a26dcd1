// Frame codec: byte-exact requests, frame search statuses, decoding, and bounds on lying counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/KobCodec.h"
#include "link/KobLayout.h"

using namespace azimbra;
using Bytes = std::vector<uint8_t>;

namespace {

// BuildFrame returns the frame length, or 0 on refusal. A refused frame therefore comes back
// empty.
Bytes Frame(uint8_t id, const Bytes& payload) {
    KobFrame f{};
    const uint32_t n = BuildFrame(id, payload.data(), static_cast<uint32_t>(payload.size()), f);
    return Bytes(f.begin(), f.begin() + n);
}

// Copies the object bytes of v in host byte order.
template <class T> Bytes LeBytes(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Every scalar of every sub-record gets its own value, so a swapped or shifted field shows.
KobCalData DistinctCal() {
    // Fields are numbered 1, 2, … across all 14 sub-records. A float gets next*1.25-300, so the
    // first is -298.75. An integer gets next*3, minus 90 when signed, so the first signed value is
    // -87.
    KobCalData cal;
    int next = 1;
    for (int n = 1; n <= 14; ++n)
        VisitSubRecord(cal, n, [&](auto& field) {
            using T = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<T, float>)
                field = static_cast<float>(next) * 1.25f - 300.0f;
            else
                field = static_cast<T>(next * 3 + (std::is_signed_v<T> ? -90 : 0));
            ++next;
        });
    return cal;
}

// Fields are compared by their bytes, one sub-record at a time. Struct padding plays no part, and
// floats must match bit for bit.
bool SameFields(const KobCalData& a, const KobCalData& b) {
    bool same = true;
    for (int n = 1; n <= 14; ++n) {
        std::vector<Bytes> fa, fb;
        VisitSubRecord(a, n, [&](const auto& f) { fa.push_back(LeBytes(f)); });
        VisitSubRecord(b, n, [&](const auto& f) { fb.push_back(LeBytes(f)); });
        same = same && fa == fb;
    }
    return same;
}

} // namespace

TEST(KobCodec, CrcCheckValue) {
    const char* check = "123456789";
    // The nine-digit check string fixes polynomial, initial value and bit order together.
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
}

TEST(KobCodec, RequestsWithoutPayload) {
    struct Case {
        uint8_t id;
        Bytes frame; // empty: only the wait is checked
        uint32_t wait;
    };
    // A frame is 7F 7D, then a little-endian total length (7 for no payload), the id and two CRC
    // bytes. Every request waits 300 ms except STORE_CAL, which waits 3500 ms.
    const Case cases[] = {
        {KOB_FRM_CMD_GET_DATA_ELEMENTS, {0x7F, 0x7D, 0x07, 0x00, 0x04, 0x98, 0xC6}, 300},
        {KOB_FRM_CMD_GET_CAL_DATA, {0x7F, 0x7D, 0x07, 0x00, 0x17, 0xCA, 0xE4}, 300},
        {KOB_FRM_CMD_GET_PN_FW_SN, {}, 300},
        {KOB_FRM_CMD_FACTORY_DEFAULT, {}, 300},
        {KOB_FRM_CMD_STORE_CAL, {}, 3500},
    };
    for (const Case& c : cases) {
        KobFrame f{};
        uint32_t length = 0, wait = 0;
        ASSERT_TRUE(BuildRequest(c.id, f, length, wait)) << int(c.id);
        EXPECT_EQ(length, 7u);
        EXPECT_EQ(wait, c.wait) << int(c.id);
        if (!c.frame.empty()) {
            EXPECT_EQ(Bytes(f.begin(), f.begin() + length), c.frame);
        }
    }
    // Acknowledgements are the module's, but their bytes are fixed.
    EXPECT_EQ(Frame(KOB_FRM_RSP_ACK, {}), (Bytes{0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25}));
    EXPECT_EQ(Frame(KOB_FRM_RSP_NAK, {}), (Bytes{0x7F, 0x7D, 0x07, 0x00, 0x1C, 0xA1, 0x55}));
}

// Refused ids overwrite the starting 9s with 0 for both length and wait.
TEST(KobCodec, RefusedRequests) {
    KobFrame f{};
    uint32_t length = 9, wait = 9;
    for (int id : {0, 2, 5, 24, 27, 99, 3, 102}) {
        EXPECT_FALSE(BuildRequest(static_cast<uint8_t>(id), f, length, wait)) << id;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(wait, 0u);
    }
    KobCalData empty; // sub-record mask 0
    // A SET_CAL_DATA with no sub-record selected is refused, because there is nothing to send.
    EXPECT_FALSE(BuildRequest(KOB_FRM_CMD_SET_CAL_DATA, empty, f, length, wait));
    EXPECT_EQ(length, 0u);
}

// Frames run from 7 to 512 bytes, so the payload limit is 505. A null payload with a nonzero size
// and id 0 are refused. A 10-byte output fits at most 3 payload bytes.
TEST(KobCodec, BuildFrameRejects) {
    uint8_t payload[506] = {};
    KobFrame f{};
    EXPECT_EQ(BuildFrame(0, nullptr, 0, f), 0u);
    EXPECT_EQ(BuildFrame(5, nullptr, 3, f), 0u);
    EXPECT_EQ(BuildFrame(5, payload, 506, f), 0u);
    EXPECT_EQ(BuildFrame(5, payload, 505, f), 512u);
    uint8_t small[10];
    EXPECT_EQ(BuildFrame(5, payload, 4, small, sizeof small), 0u);
    EXPECT_EQ(BuildFrame(5, payload, 3, small, sizeof small), 10u);
}

TEST(KobCodec, DataElementSelection) {
    KobFrame f{};
    uint32_t length = 0, wait = 0;
    ASSERT_TRUE(BuildRequest(KOB_FRM_CMD_SET_DATA_ELEMENTS, KobElementMasks{0x38E3F, 0x6E0}, f,
                             length, wait));
    EXPECT_EQ(length, 25u);
    EXPECT_EQ(wait, 300u);
    const Bytes payload{0x11, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0B,
                        0x0C, 0x10, 0x11, 0x12, 0x26, 0x27, 0x28, 0x2A, 0x2B};
    // Bit k of mask1 asks for element k+1 and bit k of mask2 for element k+33. 0x38E3F yields 1-6,
    // 10-12 and 16-18, and 0x6E0 yields 38-40, 42 and 43. That is 17 ids after the count byte
    // 0x11, so the frame is 7 + 18 = 25 bytes.
    EXPECT_EQ(Bytes(f.begin() + 5, f.begin() + 23), payload);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 25), Frame(3, payload));

    // Bits without an element (29, 34-36, 45-47, 52, 53, 55, 56, 58, 59) are never asked for.
    const KobElementMasks deadBits{1u << 28,
                                   0x7u << 1 | 0x7u << 12 | 0x3u << 19 | 0x3u << 22 | 0x3u << 25};
    ASSERT_TRUE(BuildRequest(KOB_FRM_CMD_SET_DATA_ELEMENTS, deadBits, f, length, wait));
    // Every bit falls on an id without an element, so only the count byte 0 remains: 7 + 1 = 8
    // bytes.
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(f[5], 0);
}

TEST(KobCodec, CalibrationWrites) {
    KobCalData cal = DistinctCal();
    KobFrame f{};
    uint32_t length = 0, wait = 0;
    // Mask bit k selects sub-record k+1, so 4 is sub-record 3 alone. The payload is a count byte,
    // an id byte, then the fields from byte 7. So 59 = 7 + 1 + 1 + 50.
    cal.subRecordMask = 4;
    ASSERT_TRUE(BuildRequest(KOB_FRM_CMD_SET_CAL_DATA, cal, f, length, wait));
    EXPECT_EQ(length, 59u);
    EXPECT_EQ(wait, 3500u);
    EXPECT_EQ(f[4], KOB_FRM_CMD_SET_CAL_DATA);
    EXPECT_EQ(f[5], 1);
    EXPECT_EQ(f[6], 3);
    float m0 = 0;
    std::memcpy(&m0, &f[7], 4);
    EXPECT_EQ(m0, cal.fieldMag.matrix[0]);

    cal.subRecordMask = 0x3FFF;
    ASSERT_TRUE(BuildRequest(KOB_FRM_CMD_SET_CAL_DATA, cal, f, length, wait));
    // All 14 sub-records make 389 payload bytes, and 389 + 7 = 396.
    EXPECT_EQ(length, 396u);
    EXPECT_EQ(f[5], 14);
}

// Keeps the in-memory field lists and the wire size tables in step for every sub-record and
// element. An element is listed exactly when its wire size is nonzero.
TEST(KobCodec, LayoutsMatchWireSizes) {
    KobCalData cal;
    for (int n = 1; n <= 14; ++n) {
        int size = 0;
        VisitSubRecord(cal, n, [&](auto& field) { size += static_cast<int>(sizeof field); });
        EXPECT_EQ(size, kKobSubRecordSize[n]) << "sub-record " << n;
    }
    KobDataElements e;
    for (int id = 0; id <= 70; ++id) {
        int size = 0;
        const bool listed = VisitElement(e, id, [&](auto&, int bytes) { size += bytes; });
        EXPECT_EQ(size, ElementWireSize(id)) << "element " << id;
        EXPECT_EQ(listed, ElementWireSize(id) != 0) << "element " << id;
    }
}

TEST(KobCodec, CalibrationRoundTrip) {
    KobCalData cal = DistinctCal();
    cal.subRecordMask = 0x3FFF;
    uint8_t payload[kKobMaxPayload];
    const uint32_t n = BuildCalPayload(cal, payload, sizeof payload);
    ASSERT_EQ(n, 389u);
    const Bytes frame = Frame(KOB_FRM_RSP_CAL_DATA, Bytes(payload, payload + n));
    KobResponse out;
    // The decode returns the response id and fills the whole calibration record. It does not fill
    // in subRecordMask, which comes back 0.
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(frame.size()), frame.data(), out), 24);
    EXPECT_EQ(out.validBytes, sizeof(KobCalData));
    EXPECT_EQ(out.calibration.valid, 1u);
    EXPECT_EQ(out.calibration.subRecordMask, 0u);
    EXPECT_TRUE(SameFields(out.calibration, cal));
}

// The length bytes are 2 and 3, little-endian. 6 is below the 7-byte minimum, and 0x0201 = 513 is
// above the 512 maximum. Flipping a payload bit only breaks the CRC.
TEST(KobCodec, FindFrameStatuses) {
    const Bytes good = Frame(KOB_FRM_RSP_DATA_ELEMENTS, {1, 1, 0, 0, 0x80, 0x3F});
    Bytes badLow = good, badHigh = good, flipped = good;
    badLow[2] = 6;
    badHigh[2] = 0x01, badHigh[3] = 0x02; // 513
    flipped[7] ^= 0x10;
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
        uint32_t position;
    };
    const Case cases[] = {
        {"empty", {}, kKobNoBytes, 0},
        {"garbage", {1, 2, 3, 0x7D, 0x7F}, kKobNoSync, 5},
        {"7F without 7D", {0x7F, 0x00, 0x7F, 0x7E}, kKobNoSync, 4},
        {"length 6", badLow, kKobBadLength, 0},
        {"length 513", badHigh, kKobBadLength, 0},
        {"cut short", Bytes(good.begin(), good.end() - 1), kKobIncomplete, 0},
        {"header cut", {0x7F, 0x7D, 0x07}, kKobIncomplete, 0},
        {"flipped bit", flipped, kKobBadCrc, 0},
        {"good", good, KOB_FRM_RSP_DATA_ELEMENTS, 0},
    };
    for (const Case& c : cases) {
        uint32_t position = 0, length = 99;
        EXPECT_EQ(FindFrame(c.bytes.empty() ? nullptr : c.bytes.data(),
                            static_cast<uint32_t>(c.bytes.size()), position, length),
                  c.status)
            << c.name;
        // position tells how far the search got. Garbage with no sync reports the whole buffer, 5
        // and 4 bytes. A frame that is found or started reports its offset.
        EXPECT_EQ(position, c.position) << c.name;
    }
    Bytes prefixed{0x00, 0x7F, 0x41, 0x7D, 0x7F};
    prefixed.insert(prefixed.end(), good.begin(), good.end());
    uint32_t position = 0, length = 0;
    EXPECT_EQ(FindFrame(prefixed.data(), static_cast<uint32_t>(prefixed.size()), position, length),
              KOB_FRM_RSP_DATA_ELEMENTS);
    // 7F 41 and a lone 7D are not sync, and 7F 7F is not either, so the frame is found at offset
    // 5.
    EXPECT_EQ(position, 5u);
    EXPECT_EQ(length, good.size());
}

TEST(KobCodec, DecodeFailuresGiveMinusOne) {
    const Bytes good = Frame(KOB_FRM_RSP_DATA_ELEMENTS, {1, 1, 0, 0, 0x80, 0x3F});
    Bytes flipped = good;
    flipped[9] ^= 0x01;
    // A lone byte, a bad CRC, a NAK, a request id and garbage all give -1 and a capacity of 0.
    const Bytes cases[] = {
        {0x7F},       flipped, Frame(KOB_FRM_RSP_NAK, {}), Frame(KOB_FRM_CMD_GET_CAL_DATA, {}),
        {1, 2, 3, 4},
    };
    for (const Bytes& c : cases) {
        alignas(8) uint8_t area[512];
        uint32_t capacity = sizeof area;
        EXPECT_EQ(DecodeResponse(static_cast<uint32_t>(c.size()), c.data(), capacity, area), -1);
        EXPECT_EQ(capacity, 0u);
    }
    // Missing arguments change nothing.
    alignas(8) uint8_t area[512];
    area[0] = 0xAB;
    uint32_t capacity = 0;
    // A zero capacity or a zero byte count returns 0 and leaves capacity and the buffer untouched.
    EXPECT_EQ(DecodeResponse(7, good.data(), capacity, area), 0);
    capacity = sizeof area;
    EXPECT_EQ(DecodeResponse(0, good.data(), capacity, area), 0);
    EXPECT_EQ(capacity, sizeof area);
    EXPECT_EQ(area[0], 0xAB);
}

// capacity is room going in. After an ACK it holds the 7 bytes consumed, which the caller uses as
// the offset to the next frame. After a data frame it holds the bytes written,
// sizeof(KobDataElements).
TEST(KobCodec, AckThenDataInOneBurst) {
    Bytes burst = Frame(KOB_FRM_RSP_ACK, {});
    Bytes heading = LeBytes(123.5f);
    Bytes payload{1, 1};
    payload.insert(payload.end(), heading.begin(), heading.end());
    const Bytes data = Frame(KOB_FRM_RSP_DATA_ELEMENTS, payload);
    burst.insert(burst.end(), data.begin(), data.end());

    alignas(8) uint8_t area[512];
    uint32_t capacity = sizeof area;
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(burst.size()), burst.data(), capacity, area),
              27);
    ASSERT_EQ(capacity, 7u);
    const uint32_t offset = capacity;
    capacity = sizeof area;
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(burst.size()) - offset, burst.data() + offset,
                             capacity, area),
              5);
    EXPECT_EQ(capacity, sizeof(KobDataElements));
    KobDataElements e;
    std::memcpy(&e, area, sizeof e);
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.mask1, 1u);
    EXPECT_EQ(e.heading, 123.5f);
}

TEST(KobCodec, ElementValues) {
    // Element 29 has no decoder: its one assumed byte (0x01, which looks like an id) is skipped.
    Bytes payload{5, 29, 0x01, 1};
    for (Bytes v : {LeBytes(10.0f), Bytes{41, 0xFE}, Bytes{16}, LeBytes(int32_t{-7}), Bytes{61}}) {
        payload.insert(payload.end(), v.begin(), v.end());
    }
    for (uint16_t i = 0; i < 10; ++i) {
        Bytes v = LeBytes(static_cast<uint16_t>(60000 + i));
        payload.insert(payload.end(), v.begin(), v.end());
    }
    const Bytes frame = Frame(KOB_FRM_RSP_DATA_ELEMENTS, payload);
    KobResponse out;
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(frame.size()), frame.data(), out), 5);
    const KobDataElements& e = out.elements;
    // Element 29 sets no bit. Ids 1 and 16 are mask1 bits 0 and 15, and ids 41 and 61 are mask2
    // bits 8 and 28.
    EXPECT_EQ(e.mask1, (1u << 0) | (1u << 15));
    EXPECT_EQ(e.mask2, (1u << (41 - 33)) | (1u << (61 - 33)));
    EXPECT_EQ(e.heading, 10.0f);
    EXPECT_EQ(e.u41, 0xFEu);
    EXPECT_EQ(e.mag[0], -7);
    EXPECT_EQ(e.u61[9], 60009);

    // A response with no known element decodes, but as an invalid sample.
    const Bytes unknown = Frame(KOB_FRM_RSP_DATA_ELEMENTS, {2, 29, 0, 34, 0});
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(unknown.size()), unknown.data(), out), 5);
    EXPECT_EQ(out.elements.valid, 0);
    EXPECT_EQ(out.validBytes, 0u);
}

TEST(KobCodec, CalibrationWithCountZero) {
    // A count of 0 still yields a valid record, with every field at its zero default.
    const Bytes frame = Frame(KOB_FRM_RSP_CAL_DATA, {0});
    KobResponse out;
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(frame.size()), frame.data(), out), 24);
    EXPECT_EQ(out.calibration.valid, 1u);
    EXPECT_TRUE(SameFields(out.calibration, KobCalData{}));
}

// Counts that claim more than the frame holds: the decoders keep what was complete and stop at
// the frame's end. Each frame lies in a buffer of exactly its size, so a sanitizer build catches
// any read past it.
TEST(KobCodec, CountsThatLie) {
    KobCalData cal = DistinctCal();
    cal.subRecordMask = 4 | 8; // sub-records 3 and 4
    uint8_t payload[kKobMaxPayload];
    uint32_t n = BuildCalPayload(cal, payload, sizeof payload);
    // Claims 200 sub-records while only two follow, and the second of them loses its last 10
    // bytes.
    payload[0] = 200;
    n -= 10; // sub-record 4 cut short
    {
        const Bytes frame = Frame(KOB_FRM_RSP_CAL_DATA, Bytes(payload, payload + n));
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size()]);
        std::memcpy(exact.get(), frame.data(), frame.size());
        KobResponse out;
        ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(frame.size()), exact.get(), out), 24);
        // Sub-record 3 arrived complete and is kept. The cut one leaves its fields zero instead of
        // taking partial values.
        EXPECT_EQ(std::memcmp(out.calibration.fieldMag.matrix, cal.fieldMag.matrix, 36), 0);
        EXPECT_EQ(out.calibration.accel.matrix[0], 0.0f);
    }
    const Bytes lies[] = {
        Frame(KOB_FRM_RSP_DATA_ELEMENTS, {255, 1, 0, 0}),        // value cut short
        Frame(KOB_FRM_RSP_DATA_ELEMENTS, {255, 30, 1, 2, 3, 4}), // 16-byte element cut
        Frame(KOB_FRM_RSP_DATA_ELEMENTS, {9, 29}),               // skip byte missing
        Frame(KOB_FRM_RSP_DATA_ELEMENTS, {}),                    // no count at all
        Frame(KOB_FRM_RSP_CAL_DATA, {}),                         // no count at all
        Frame(KOB_FRM_RSP_CAL_DATA, {3, 99, 98, 2, 1, 2}),       // ids out of range, then cut
        Frame(KOB_FRM_RSP_PN_FW_SN, {3, 1, 'A', 'B'}),           // text cut short
        Frame(KOB_FRM_RSP_PN_FW_SN, {3, 2, 1, 2, 3}),            // version cut short
        Frame(KOB_FRM_RSP_PN_FW_SN, {3, 7}),                     // skipped byte missing
    };
    for (const Bytes& frame : lies) {
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size()]);
        std::memcpy(exact.get(), frame.data(), frame.size());
        KobResponse out;
        const int result = DecodeResponse(static_cast<uint32_t>(frame.size()), exact.get(), out);
        // Each lying frame still returns its own id, byte 4. No element bit or identity is marked
        // from the incomplete data.
        EXPECT_EQ(result, frame[4]);
        EXPECT_EQ(out.elements.mask1 | out.elements.mask2, 0u);
        EXPECT_EQ(out.identity.valid, 0);
    }
}

TEST(KobCodec, Identity) {
    Bytes payload{3, 1};
    const std::string part = "PN-4711";
    payload.insert(payload.end(), part.begin(), part.end());
    // Item 1 is a 20-byte part number, padded with zeros.
    payload.resize(payload.size() + 20 - part.size(), 0);
    payload.push_back(2);
    for (uint32_t v : {0x01020304u, 7u}) {
        Bytes b = LeBytes(v);
        payload.insert(payload.end(), b.begin(), b.end());
    }
    payload.push_back(3);
    for (int i = 0; i < 20; ++i) // no zero byte: kept to 19 characters
        payload.push_back(static_cast<uint8_t>('a' + i));
    const Bytes frame = Frame(KOB_FRM_RSP_PN_FW_SN, payload);
    KobResponse out;
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(frame.size()), frame.data(), out), 2);
    EXPECT_EQ(out.identity.valid, 1);
    EXPECT_EQ(out.validBytes, sizeof(KobIdentity));
    EXPECT_STREQ(out.identity.partNumber, "PN-4711");
    EXPECT_EQ(out.identity.firmwareVersion[0], 0x01020304u);
    EXPECT_EQ(out.identity.firmwareVersion[1], 7u);
    EXPECT_EQ(std::string(out.identity.serialNumber, 19), "abcdefghijklmnopqrs");
    // The last of the 20 serial bytes is forced to 0, so 19 characters survive.
    EXPECT_EQ(out.identity.serialNumber[19], 0);

    // This frame still decodes by id, but without the three items above the identity stays invalid
    // and validBytes is 0.
    const Bytes wrongCount = Frame(KOB_FRM_RSP_PN_FW_SN, {2, 7, 0, 7, 0});
    ASSERT_EQ(DecodeResponse(static_cast<uint32_t>(wrongCount.size()), wrongCount.data(), out), 2);
    EXPECT_EQ(out.identity.valid, 0);
    EXPECT_EQ(out.validBytes, 0u);
}

namespace {
std::vector<std::string> g_messages;
void Collect(const char* text, const char* caption) {
    g_messages.push_back(std::string(caption) + ": " + text);
}
} // namespace

TEST(KobCodec, TooSmallOutputIsReported) {
    // Each too-small output sends one message through the hook, with the caption "Error" and the
    // response's name.
    SetKobMessageHook(&Collect);
    g_messages.clear();
    const Bytes cal = Frame(KOB_FRM_RSP_CAL_DATA, {0});
    const Bytes data = Frame(KOB_FRM_RSP_DATA_ELEMENTS, {1, 1, 0, 0, 0, 0});
    const Bytes id = Frame(KOB_FRM_RSP_PN_FW_SN, {0});
    alignas(8) uint8_t area[512];
    for (const Bytes* f : {&cal, &data, &id}) {
        // 16 bytes is too small for each of the three records. The call returns 0 and capacity is
        // set to 0.
        uint32_t capacity = 16;
        EXPECT_EQ(DecodeResponse(static_cast<uint32_t>(f->size()), f->data(), capacity, area), 0);
        EXPECT_EQ(capacity, 0u);
    }
    // The hook is removed before the assertions, so a failing check cannot leave Collect installed
    // for later tests.
    SetKobMessageHook(nullptr);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0], "Error: Output buffer size too small in case KOB_FRM_RSP_CAL_DATA");
    EXPECT_EQ(g_messages[1],
              "Error: Output buffer size too small in case KOB_FRM_RSP_DATA_ELEMENTS");
    EXPECT_EQ(g_messages[2], "Error: Output buffer size too small in case KOB_FRM_RSP_PN_FW_SN");
    // An acknowledgement needs no room at all.
    const Bytes ack = Frame(KOB_FRM_RSP_ACK, {});
    uint32_t capacity = 1;
    // An ACK writes nothing. Even with capacity 1 it returns 27 and reports the 7 bytes consumed.
    EXPECT_EQ(DecodeResponse(7, ack.data(), capacity, area), 27);
    EXPECT_EQ(capacity, 7u);
}

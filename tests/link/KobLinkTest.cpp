// Frame-mode transactions against the simulated module on virtual time: bytes sent, records
// read back, and the result tuple of every way a store can fail.
#include <gtest/gtest.h>

#include <cstring>

#include "SimSession.h"
#include "link/KobLink.h"
#include "text/Text.h"

using namespace azimbra;
using azimbra::test::RequestBytes;
using azimbra::test::SimSession;

namespace {

// Puts the module into frame mode the way the calibration dialog does.
void EnterFrameMode(SimSession& s) {
    // Advances virtual time by 300 ms after the mode command, then waits for its echo; the
    // simulator is expected to be in frame mode once the echo is found.
    const uint8_t sa1[4] = {'S', 'A', '1', '\r'};
    s.port.Write(4, sa1);
    s.clock.SleepMs(300);
    PortBuffer<uint8_t> echo;
    uint32_t n = 0;
    uint8_t found = 0;
    // Waits up to 10000 ms of virtual time; if the echo never comes, found stays 0 and the ASSERT
    // below returns from this helper only, since a gtest ASSERT leaves just the void function it
    // is in.
    s.port.WaitForString("SA1", 10000, &n, echo.Out(), &found);
    ASSERT_TRUE(found);
    ASSERT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Frame);
    // Empties the write log so each test's expectations on s.port.Writes() begin with its own
    // first frame request, not the SA1 mode switch.
    s.port.ClearWritten();
}

// Nine matrix values and three offsets; SameFieldCal compares them bytewise, so what the module
// stores must equal these floats bit for bit.
const float kNewMatrix[9] = {1.01f, 0.02f, -0.03f, 0.04f, 0.98f, 0.01f, -0.02f, 0.03f, 1.05f};
const float kNewOffset[3] = {151.25f, -89.5f, 40.125f};

// A second new matrix, so that a second store differs from the first.
const float (&kSecondMatrix())[9] {
    // A function-local static, so the returned reference stays valid for the whole test run.
    static const float m[9] = {1.02f, 0.01f, -0.02f, 0.03f, 0.99f, 0.02f, -0.01f, 0.02f, 1.04f};
    return m;
}

// memcmp compares raw bytes: sizeof m is 9 * sizeof(float) and sizeof o is 3 * sizeof(float), and
// -0.0f would not match 0.0f.
bool SameFieldCal(const KobCalData& a, const float (&m)[9], const float (&o)[3]) {
    return std::memcmp(a.fieldMag.matrix, m, sizeof m) == 0 &&
           std::memcmp(a.fieldMag.offset, o, sizeof o) == 0;
}

} // namespace

// Reads the calibration, then the module's element set, then selects a new set and samples once;
// the exact bytes of each request are checked in order at the end.
TEST(KobLink, CalibrationRecordAndElementSets) {
    SimSession s;
    EnterFrameMode(s);
    CKobLink link(s.port);

    KobCalData cal;
    ASSERT_TRUE(link.GetCalData(cal));
    EXPECT_EQ(cal.valid, 1u);
    const KobCalData factory = SimFactoryCalibration();
    // The close-up part is compared bytewise with the simulator's factory record, the same record
    // the module hands out in this fresh session.
    EXPECT_EQ(std::memcmp(&cal.closeup, &factory.closeup, sizeof cal.closeup), 0);
    EXPECT_TRUE(SameFieldCal(cal, factory.fieldMag.matrix, factory.fieldMag.offset));
    EXPECT_EQ(cal.saturation.calibration[1], factory.saturation.calibration[1]);
    EXPECT_EQ(cal.magOffsetCircuit, factory.magOffsetCircuit);

    // GetModuleElementSet sends GET_DATA_ELEMENTS and fills SavedMasks from the masks in the data
    // response.
    ASSERT_TRUE(link.GetModuleElementSet());
    EXPECT_EQ(link.SavedMasks().mask1, 0x7u); // the module's own selection
    EXPECT_EQ(link.SavedMasks().mask2, 0u);

    // The two masks go into the SET_DATA_ELEMENTS request as its values, and the simulator's
    // selection takes them over unchanged.
    ASSERT_TRUE(link.SetDataElements(233023, 1760));
    EXPECT_EQ(s.instrument.Selection().mask1, 233023u);
    EXPECT_EQ(s.instrument.Selection().mask2, 1760u);

    // One sampling cycle: the elements come in the selected set.
    ASSERT_TRUE(link.SendRequest(KOB_FRM_CMD_GET_DATA_ELEMENTS));
    uint8_t burst[512];
    // ReadBurst returns the number of bytes actually read, at most the 512 the buffer holds, and
    // DecodeResponse works on just those n bytes.
    const uint32_t n = link.ReadBurst(sizeof burst, burst);
    KobResponse r;
    ASSERT_EQ(DecodeResponse(n, burst, r), KOB_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(r.elements.mask1, 233023u);
    EXPECT_EQ(r.elements.mask2, 1760u);
    EXPECT_NE(r.elements.mag[2], 0);

    // Exactly four frames: GET_DATA_ELEMENTS appears twice, once sent by GetModuleElementSet and
    // once by the explicit SendRequest.
    const std::vector<std::string> expected = {
        RequestBytes(KOB_FRM_CMD_GET_CAL_DATA),
        RequestBytes(KOB_FRM_CMD_GET_DATA_ELEMENTS),
        RequestBytes(KOB_FRM_CMD_SET_DATA_ELEMENTS, {233023, 1760}),
        RequestBytes(KOB_FRM_CMD_GET_DATA_ELEMENTS),
    };
    EXPECT_EQ(s.port.Writes(), expected);
}

// A store is three frames: set the calibration, store it, then read it back to confirm.
TEST(KobLink, StoreFieldMagCalSucceeds) {
    SimSession s;
    EnterFrameMode(s);
    CKobLink link(s.port);
    KobCalData cal;
    ASSERT_TRUE(link.GetCalData(cal));
    // Clears the GET_CAL_DATA of the read above so the write count covers only the store.
    s.port.ClearWritten();

    const StoreResult r = link.StoreFieldMagCal(cal, kNewMatrix, kNewOffset);
    EXPECT_TRUE(r.Succeeded()) << Utf16ToUtf8(r.FailureText());
    // StoreFieldMagCal marks the caller's record with subRecordMask 4 as well as writing the new
    // values into it.
    EXPECT_EQ(cal.subRecordMask, 4u);
    EXPECT_TRUE(SameFieldCal(s.instrument.StoredCalibration(), kNewMatrix, kNewOffset));
    const auto writes = s.port.Writes();
    ASSERT_EQ(writes.size(), 3u);
    // The set-calibration frame is 59 bytes long with its command id at offset 4.
    EXPECT_EQ(writes[0].size(), 59u);
    EXPECT_EQ(static_cast<uint8_t>(writes[0][4]), KOB_FRM_CMD_SET_CAL_DATA);
    EXPECT_EQ(writes[1], RequestBytes(KOB_FRM_CMD_STORE_CAL));
    EXPECT_EQ(writes[2], RequestBytes(KOB_FRM_CMD_GET_CAL_DATA));

    // One corrupt read-back of a calibration the module stored is read again, not a failure.
    s.instrument.Config().faults.corruptReadBacks = 1;
    s.port.ClearWritten();
    // A different matrix, so the module's stored record really changes on this second store.
    const StoreResult again = link.StoreFieldMagCal(cal, kSecondMatrix(), kNewOffset);
    EXPECT_TRUE(again.Succeeded()) << Utf16ToUtf8(again.FailureText());
    EXPECT_EQ(s.port.Writes().size(), 4u);
    EXPECT_EQ(s.port.Writes()[3], RequestBytes(KOB_FRM_CMD_GET_CAL_DATA));

        // Factory default brings the module's own field calibration back.
    ASSERT_TRUE(link.FactoryDefault());
    // Reads the record again after FactoryDefault, so the comparison is with what the module now
    // reports.
    KobCalData after;
    ASSERT_TRUE(link.GetCalData(after));
    const KobCalData factory = SimFactoryCalibration();
    EXPECT_TRUE(SameFieldCal(after, factory.fieldMag.matrix, factory.fieldMag.offset));
}

// Each fault gets a fresh session; every failure text carries a six-value tuple, and the expected
// tuple differs with the fault.
TEST(KobLink, StoreFieldMagCalFailures) {
    struct Case {
        const char* name;
        void (*fault)(SimFaults&);
        const char* text;
    };
    const Case cases[] = {
        {"read-back differs", [](SimFaults& f) { f.readBackDiffers = true; },
         "FAILED TO STORE!! [1,1,1,0,0,2]"},
        {"write refused", [](SimFaults& f) { f.nakOnSet = true; },
         "FAILED TO STORE!! [1,0,0,1,2,2]"},
        {"store refused", [](SimFaults& f) { f.nakOnStore = true; },
         "FAILED TO STORE!! [1,1,0,0,1,2]"},
        {"no answer", [](SimFaults& f) { f.silent = true; }, "FAILED TO STORE!! [1,0,0,2,2,2]"},
        // An acknowledgement with a byte in front is 8 bytes: not an acknowledgement.
        {"ack not alone", [](SimFaults& f) { f.garbageBeforeFrames = 1; },
         "FAILED TO STORE!! [1,0,0,2,2,2]"},
        {"read-back lost", [](SimFaults& f) { f.disconnectAfterFrames = 2; },
         "FAILED TO STORE!! [1,1,0,0,0,2]"},
    };
    for (const Case& c : cases) {
        SimSession s;
        EnterFrameMode(s);
        c.fault(s.instrument.Config().faults);
        CKobLink link(s.port);
        // Starts from the factory record instead of one read from the module, so the store is the
        // first exchange in frame mode.
        KobCalData cal = SimFactoryCalibration();
        const StoreResult r = link.StoreFieldMagCal(cal, kNewMatrix, kNewOffset);
        EXPECT_FALSE(r.Succeeded()) << c.name;
        EXPECT_EQ(Utf16ToUtf8(r.FailureText()), c.text) << c.name;
        // The dialog's record keeps the new values whatever the outcome.
        EXPECT_EQ(cal.subRecordMask, 4u);
        EXPECT_TRUE(SameFieldCal(cal, kNewMatrix, kNewOffset)) << c.name;
    }
}

// After a store that failed, RestoreFieldMagCal sends the previous values back, with a store too
// when storeAgain is set; its result says whether the read-back confirmed them.
TEST(KobLink, RestoreFieldMagCalPutsThePreviousCalibrationBack) {
    struct Case {
        const char* name;
        void (*fault)(SimFaults&);
        bool storeAgain;
        bool confirmed;
        bool storedIsPrevious; // what the module then holds in store
    };
    const Case cases[] = {
        {"write refused: set only", [](SimFaults& f) { f.nakOnSet = true; }, false, true, true},
        {"store refused: set only", [](SimFaults& f) { f.nakOnStore = true; }, false, true, true},
        {"noisy acknowledgement: set and store", [](SimFaults& f) { f.garbageBeforeFrames = 3; },
         true, true, true},
        {"read-back always differs", [](SimFaults& f) { f.readBackDiffers = true; }, true, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimSession s;
        EnterFrameMode(s);
        CKobLink link(s.port);
        KobCalData previous;
        ASSERT_TRUE(link.GetCalData(previous));
        // The fault is set only after the previous calibration is read, so that read succeeds in
        // every case.
        c.fault(s.instrument.Config().faults);
        KobCalData cal = previous;
        EXPECT_FALSE(link.StoreFieldMagCal(cal, kNewMatrix, kNewOffset).Succeeded());
        s.instrument.Config().faults.nakOnSet = false; // the module takes the previous one back
        s.instrument.Config().faults.nakOnStore = false;
        // A separate record, so RestoreFieldMagCal changes this copy and previous keeps the values
        // compared below.
        KobCalData record = previous;
        EXPECT_EQ(link.RestoreFieldMagCal(record, previous.fieldMag.matrix,
                                          previous.fieldMag.offset, c.storeAgain),
                  c.confirmed);
        // What the module uses now must be the previous calibration in every case;
        // storedIsPrevious then says whether its store also holds it.
        EXPECT_TRUE(SameFieldCal(s.instrument.CalibrationInForce(), previous.fieldMag.matrix,
                                 previous.fieldMag.offset));
        EXPECT_EQ(SameFieldCal(s.instrument.StoredCalibration(), previous.fieldMag.matrix,
                               previous.fieldMag.offset),
                  c.storedIsPrevious);
    }
}

// Feeds hand-built bursts straight to DecodeBehindAck, with no simulator and no port.
TEST(KobLink, DecodeBehindAnAcknowledgement) {
    // Bursts as one poll reads them: noise, an acknowledgement, a data response.
    KobDataElements sample;
    sample.heading = 123.5f;
    uint8_t payload[kKobMaxPayload];
    // Encodes the sample for masks {0x7, 0}; n is the payload length, and 0 means encoding failed.
    const uint32_t n =
        BuildElementValuesPayload(sample, KobElementMasks{0x7, 0}, payload, sizeof payload);
    ASSERT_GT(n, 0u);
    KobFrame frame;
    // Only the first frameLength bytes of the frame array belong to the frame.
    const uint32_t frameLength = BuildFrame(KOB_FRM_RSP_DATA_ELEMENTS, payload, n, frame);
    const std::string data(frame.begin(), frame.begin() + frameLength);
    // A 7-byte acknowledgement frame as the cases below classify it.
    const std::string ack("\x7F\x7D\x07\x00\x1B\x46\x25", 7);
    std::string badCrc = data;
    // XOR with 0x5A changes the last byte whatever its value, so the frame no longer passes its
    // CRC check.
    badCrc.back() = static_cast<char>(badCrc.back() ^ 0x5A);
    struct Case {
        const char* name;
        std::string burst;
        int result;
    };
    // Leading noise of 3, 7 or 8 bytes is skipped; a data frame with a bad CRC gives
    // kKobNoResponse even behind a good acknowledgement.
    const Case cases[] = {
        {"data", data, KOB_FRM_RSP_DATA_ELEMENTS},
        {"ack + data", ack + data, KOB_FRM_RSP_DATA_ELEMENTS},
        {"3 noise bytes + ack + data", "123" + ack + data, KOB_FRM_RSP_DATA_ELEMENTS},
        {"8 noise bytes + ack + data", "12345678" + ack + data, KOB_FRM_RSP_DATA_ELEMENTS},
        {"ack only", ack, KOB_FRM_RSP_ACK},
        {"noise + ack only", "1234567" + ack, KOB_FRM_RSP_ACK},
        {"bad CRC", badCrc, kKobNoResponse},
        {"ack + bad CRC", ack + badCrc, kKobNoResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KobResponse response;
        const int result =
            DecodeBehindAck(static_cast<uint32_t>(c.burst.size()),
                            reinterpret_cast<const uint8_t*>(c.burst.data()), response);
        EXPECT_EQ(result, c.result);
        // Field values are checked only when a data response was decoded.
        if (result == KOB_FRM_RSP_DATA_ELEMENTS) {
            EXPECT_TRUE(response.elements.valid);
            EXPECT_EQ(response.elements.heading, 123.5f);
        }
    }
}

// For each fault, whether the calibration read and the element-set query each succeed on the same
// link.
TEST(KobLink, FaultyReplies) {
    struct Case {
        const char* name;
        void (*fault)(SimFaults&);
        bool calRead;
        bool elementSet;
    };
    const Case cases[] = {
        {"garbage before frames", [](SimFaults& f) { f.garbageBeforeFrames = 12; }, true, true},
        {"ack before data", [](SimFaults& f) { f.extraAckBeforeData = true; }, true, true},
        {"ack before data, garbage",
         [](SimFaults& f) {
             f.extraAckBeforeData = true;
             f.garbageBeforeFrames = 9;
         },
         true, true},
        {"every CRC bad", [](SimFaults& f) { f.badCrcEvery = 1; }, false, false},
        {"second CRC bad", [](SimFaults& f) { f.badCrcEvery = 2; }, true, false},
        {"late, inside the limit", [](SimFaults& f) { f.extraDelayMs = 4500; }, true, true},
        {"too late", [](SimFaults& f) { f.extraDelayMs = 5600; }, false, false},
        {"silent", [](SimFaults& f) { f.silent = true; }, false, false},
        {"gone after one frame", [](SimFaults& f) { f.disconnectAfterFrames = 1; }, true, false},
    };
    for (const Case& c : cases) {
        SimSession s;
        EnterFrameMode(s);
        c.fault(s.instrument.Config().faults);
        CKobLink link(s.port);
        // Seeds the saved masks so a failed element-set query is visible: mask1 then stays 0xAA
        // instead of becoming the module's 0x7.
        link.SetSavedMasks({0xAA, 0xBB});
        KobCalData cal;
        EXPECT_EQ(link.GetCalData(cal), c.calRead) << c.name;
        // A failed read leaves the record marked invalid.
        EXPECT_EQ(cal.valid, c.calRead ? 1u : 0u) << c.name;
        EXPECT_EQ(link.GetModuleElementSet(), c.elementSet) << c.name;
        // Without a data response the saved masks stay as they were.
        EXPECT_EQ(link.SavedMasks().mask1, c.elementSet ? 0x7u : 0xAAu) << c.name;
        // A late reply must not be read by the next exchange as its own: drain it.
        s.clock.SleepMs(7000);
    }
}

// With a silent module ReadBurst returns 0 after its full wait, measured here on the virtual
// clock.
TEST(KobLink, ReadBurstLimits) {
    SimSession s;
    s.instrument.Config().faults.silent = true;
    CKobLink link(s.port);
    uint8_t burst[512];
    const uint32_t before = s.clock.TickMs();
    EXPECT_EQ(link.ReadBurst(sizeof burst, burst), 0u);
    // 51 slices of 100 ms: the limit is passed, not merely reached.
    EXPECT_GE(s.clock.TickMs() - before, 5100u);
    EXPECT_LT(s.clock.TickMs() - before, 5300u);

    // More than the capacity arrives: the rest is cut off.
    SimSession big;
    EnterFrameMode(big);
    CKobLink bigLink(big.port);
    // The calibration reply is longer than 100 bytes, so the 100-byte buffer is filled exactly.
    ASSERT_TRUE(bigLink.SendRequest(KOB_FRM_CMD_GET_CAL_DATA));
    uint8_t small[100];
    EXPECT_EQ(bigLink.ReadBurst(sizeof small, small), 100u);
}

// A good identity read sends one request only; a silent or damaged reply fails within a bounded
// wait and leaves the link usable.
TEST(KobLink, IdentityOrNothingWithinItsLimit) {
    {
        SimSession s;
        EnterFrameMode(s);
        CKobLink link(s.port);
        KobIdentity identity;
        ASSERT_TRUE(link.GetIdentity(identity));
        EXPECT_EQ(identity.valid, 1);
        EXPECT_STREQ(identity.partNumber, "KOB-FLUVANTA");
        EXPECT_EQ(identity.firmwareVersion[0], 3u);
        EXPECT_EQ(identity.firmwareVersion[1], 12u);
        // rfind with position 0 checks that the serial number begins with "SN".
        EXPECT_EQ(std::string(identity.serialNumber).rfind("SN", 0), 0u);
        EXPECT_EQ(s.port.Writes(),
                  std::vector<std::string>{RequestBytes(KOB_FRM_CMD_GET_PN_FW_SN)});
    }
    // A module that stays silent, or an answer that arrives damaged, costs at most the wait and
    // the short read, and the next exchange still gets its own reply.
    for (const bool damaged : {false, true}) {
        SimSession s;
        EnterFrameMode(s);
        if (!damaged)
            s.instrument.Config().faults.noIdentity = true;
        CKobLink link(s.port);
        KobIdentity identity;
        // Set beforehand so the test can see GetIdentity clear valid on failure.
        identity.valid = 1;
        const uint32_t before = s.clock.TickMs();
        // Damaged replies start only now, after the mode switch in EnterFrameMode has been
        // answered cleanly.
        if (damaged)
            s.instrument.Config().faults.badCrcEvery = 1;
        EXPECT_FALSE(link.GetIdentity(identity)) << damaged;
        EXPECT_EQ(identity.valid, 0) << damaged;
        // The whole failed attempt costs under 1700 ms of virtual time.
        EXPECT_LT(s.clock.TickMs() - before, 1700u) << damaged;
        // Clean replies again, so the calibration read checks that no stale reply is left for it.
        s.instrument.Config().faults.badCrcEvery = 0;
        KobCalData cal;
        EXPECT_TRUE(link.GetCalData(cal)) << damaged;
    }
}

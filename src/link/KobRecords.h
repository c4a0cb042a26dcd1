// The sensor module's records: identity, one decoded sample, and the calibration record.
#pragma once
#include <cstdint>
#include <cstring>

namespace azimbra {

// Frame identifiers of the sensor-module protocol.
constexpr uint8_t KOB_FRM_CMD_GET_PN_FW_SN = 1;
constexpr uint8_t KOB_FRM_RSP_PN_FW_SN = 2;
constexpr uint8_t KOB_FRM_CMD_SET_DATA_ELEMENTS = 3;
constexpr uint8_t KOB_FRM_CMD_GET_DATA_ELEMENTS = 4;
constexpr uint8_t KOB_FRM_RSP_DATA_ELEMENTS = 5;
constexpr uint8_t KOB_FRM_CMD_STORE_CAL = 9;
constexpr uint8_t KOB_FRM_CMD_FACTORY_DEFAULT = 20;
constexpr uint8_t KOB_FRM_CMD_GET_CAL_DATA = 23;
constexpr uint8_t KOB_FRM_RSP_CAL_DATA = 24;
constexpr uint8_t KOB_FRM_RSP_ACK = 27;
constexpr uint8_t KOB_FRM_RSP_NAK = 28;
constexpr uint8_t KOB_FRM_CMD_SET_CAL_DATA = 102;

struct KobIdentity {
    uint8_t valid = 0;
    char partNumber[20] = {};
    uint32_t firmwareVersion[2] = {};
    char serialNumber[20] = {};
};

// One decoded sample. Element n (1..32) is bit n-1 of mask1, element n (33..61) bit n-33 of mask2.
struct KobDataElements {
    uint8_t valid = 0;
    uint32_t mask1 = 0;
    uint32_t mask2 = 0;
    float heading = 0;         // 1, degrees
    float pitch = 0;           // 2, degrees
    float roll = 0;            // 3, degrees
    float aux[3] = {};         // 4-6: auxiliary values of the sample score
    float vec7[3] = {};        // 7-9
    float accel[3] = {};       // 10-12: acceleration vector
    float vec13[3] = {};       // 13-15
    int32_t mag[3] = {};       // 16-18: magnetometer counts
    int32_t int19[10] = {};    // 19-28
    int32_t quad30[4] = {};    // 30
    int32_t int31[3] = {};     // 31-33
    float f37 = 0;             // 37
    float f38 = 0;             // 38
    int32_t i39 = 0;           // 39
    float f40 = 0;             // 40
    uint32_t u41 = 0;          // 41: one byte on the wire, widened
    float timeStep = 0;        // 42: time step between samples
    int32_t i43 = 0;           // 43
    uint32_t words44[4] = {};  // 44
    float f48[3] = {};         // 48-50
    float vec51[3] = {};       // 51
    float vec54[3] = {};       // 54
    float vec57[3] = {};       // 57
    uint32_t words60[4] = {};  // 60
    uint16_t u61[10] = {};     // 61
};

// The module's calibration record: fourteen sub-records, wire order = record order.
struct KobCalData {
    uint32_t valid = 0;         // 1 after any decode of a calibration response
    uint32_t subRecordMask = 0; // bit n-1 selects sub-record n when the record is written

    // 1: closeup values
    struct {
        float mspTempScale = 0;
        float mspTempOffset = 0;
        float precisionTemp = 0;
        float precisionPressure = 0;
    } closeup;

    // 2: factory magnetic calibration
    struct {
        float matrix[9] = {};
        float offset[3] = {};
        int16_t mspTempCounts = 0;
        int8_t temperature = 0;
        uint8_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    } factoryMag;

    // 3: field magnetic calibration: corrected = matrix * (raw - offset)
    struct {
        float matrix[9] = {};
        float offset[3] = {};
        int16_t mspTempCounts = 0;
    } fieldMag;

    // 4: accelerometer calibration
    struct {
        float matrix[16] = {};
        float offset[4] = {};
    } accel;

    // 5: angular-rate calibration
    struct {
        float matrix[9] = {};
        float offset[3] = {};
        int16_t mspTempCounts = 0;
        uint8_t month = 0, day = 0, date = 0, hour = 0, minute = 0;
    } angularRate;

    // 6: precision temperature calibration
    struct {
        float coefficients[6] = {};
        int32_t adc[2] = {};
    } precisionTemp;

    // 7: precision pressure calibration
    struct {
        float coefficients[9] = {};
        int32_t adc[2] = {};
    } precisionPressure;

    // 8: high-resolution attitude ADC calibration
    int32_t attitudeAdc[2] = {};
    // 9: magnetic sensor offset circuit
    uint16_t magOffsetCircuit = 0;
    // 10: system serial number
    uint16_t systemSerialNumber = 0;
    // 11: kept and written back unchanged
    uint8_t subRecord11 = 0;
    // 12: system dash number
    uint8_t systemDashNumber = 0;

    // 13: null-count correction versus MSP temperature counts
    struct {
        int8_t accel[8] = {};
        int8_t angularRate[6] = {};
        uint16_t counts[3] = {};
    } nullCount;

    // 14: magnetic saturation compensation
    struct {
        int16_t calibration[3] = {};
        int8_t enable = 0;
    } saturation;
};

// The field magnetic calibration's matrix and offset equal bit for bit: a float compare would
// call -0 and +0 equal and a NaN unequal to itself.
inline bool SameFieldMagCal(const KobCalData& a, const KobCalData& b) {
    return std::memcmp(a.fieldMag.matrix, b.fieldMag.matrix, sizeof a.fieldMag.matrix) == 0 &&
           std::memcmp(a.fieldMag.offset, b.fieldMag.offset, sizeof a.fieldMag.offset) == 0;
}

// Wire sizes of sub-records 1..14 (index 0 unused).
constexpr int kKobSubRecordSize[15] = {0, 16, 56, 50, 80, 55, 32, 44, 8, 2, 2, 1, 1, 20, 7};

} // namespace azimbra

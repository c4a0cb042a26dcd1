// Field layouts of the sensor module's data elements and calibration sub-records, shared by the
// codec (PC side) and the simulator (module side) so both read and write the same bytes.
#pragma once
#include <bit>
#include <cstdint>
#include <type_traits>

#include "link/KobRecords.h"

namespace azimbra {

// Calls f(field, wireBytes) for each scalar of element id, in wire order. Rec is KobDataElements
// or const KobDataElements. Returns false for ids without a decoder (their wire width is one byte).
template <class Rec, class F> bool VisitElement(Rec& e, int id, F&& f) {
    auto each = [&](auto& a) {
        for (auto& v : a)
            f(v, 4);
    };
    if (id >= 4 && id <= 6) {
        f(e.aux[id - 4], 4);
        return true;
    }
    if (id >= 7 && id <= 9) {
        f(e.vec7[id - 7], 4);
        return true;
    }
    if (id >= 10 && id <= 12) {
        f(e.accel[id - 10], 4);
        return true;
    }
    if (id >= 13 && id <= 15) {
        f(e.vec13[id - 13], 4);
        return true;
    }
    if (id >= 16 && id <= 18) {
        f(e.mag[id - 16], 4);
        return true;
    }
    if (id >= 19 && id <= 28) {
        f(e.int19[id - 19], 4);
        return true;
    }
    if (id >= 31 && id <= 33) {
        f(e.int31[id - 31], 4);
        return true;
    }
    if (id >= 48 && id <= 50) {
        f(e.f48[id - 48], 4);
        return true;
    }
    switch (id) {
    case 1:
        f(e.heading, 4);
        return true;
    case 2:
        f(e.pitch, 4);
        return true;
    case 3:
        f(e.roll, 4);
        return true;
    case 30:
        each(e.quad30);
        return true;
    case 37:
        f(e.f37, 4);
        return true;
    case 38:
        f(e.f38, 4);
        return true;
    case 39:
        f(e.i39, 4);
        return true;
    case 40:
        f(e.f40, 4);
        return true;
    case 41:
        f(e.u41, 1);
        return true;
    case 42:
        f(e.timeStep, 4);
        return true;
    case 43:
        f(e.i43, 4);
        return true;
    case 44:
        each(e.words44);
        return true;
    case 51:
        each(e.vec51);
        return true;
    case 54:
        each(e.vec54);
        return true;
    case 57:
        each(e.vec57);
        return true;
    case 60:
        each(e.words60);
        return true;
    case 61:
        for (auto& v : e.u61)
            f(v, 2);
        return true;
    default:
        return false;
    }
}

// Number of value bytes element id carries on the wire; 0 for ids without a decoder (which the
// module is taken to send with one value byte).
constexpr int ElementWireSize(int id) {
    if ((id >= 1 && id <= 28) || (id >= 31 && id <= 33) || (id >= 37 && id <= 40) || id == 42 ||
        id == 43 || (id >= 48 && id <= 50))
        return 4;
    switch (id) {
    case 30:
    case 44:
    case 60:
        return 16;
    case 41:
        return 1;
    case 51:
    case 54:
    case 57:
        return 12;
    case 61:
        return 20;
    default:
        return 0;
    }
}

// Presence bit of element id in (mask1, mask2); false for ids outside 1..61.
inline bool ElementBit(int id, int& maskIndex, uint32_t& bit) {
    if (id >= 1 && id <= 32) {
        maskIndex = 0;
        bit = 1u << (id - 1);
        return true;
    }
    if (id >= 33 && id <= 61) {
        maskIndex = 1;
        bit = 1u << (id - 33);
        return true;
    }
    return false;
}

// Calls f(field) for each scalar of sub-record n (1..14), in wire order; the wire width of a
// field is its size. Rec is KobCalData or const KobCalData. Returns false for other n.
template <class Rec, class F> bool VisitSubRecord(Rec& c, int n, F&& f) {
    auto all = [&](auto& a) {
        for (auto& v : a)
            f(v);
    };
    switch (n) {
    case 1:
        f(c.closeup.mspTempScale);
        f(c.closeup.mspTempOffset);
        f(c.closeup.precisionTemp);
        f(c.closeup.precisionPressure);
        return true;
    case 2:
        all(c.factoryMag.matrix);
        all(c.factoryMag.offset);
        f(c.factoryMag.mspTempCounts);
        f(c.factoryMag.temperature);
        f(c.factoryMag.month);
        f(c.factoryMag.day);
        f(c.factoryMag.year);
        f(c.factoryMag.hour);
        f(c.factoryMag.minute);
        return true;
    case 3:
        all(c.fieldMag.matrix);
        all(c.fieldMag.offset);
        f(c.fieldMag.mspTempCounts);
        return true;
    case 4:
        all(c.accel.matrix);
        all(c.accel.offset);
        return true;
    case 5:
        all(c.angularRate.matrix);
        all(c.angularRate.offset);
        f(c.angularRate.mspTempCounts);
        f(c.angularRate.month);
        f(c.angularRate.day);
        f(c.angularRate.date);
        f(c.angularRate.hour);
        f(c.angularRate.minute);
        return true;
    case 6:
        all(c.precisionTemp.coefficients);
        all(c.precisionTemp.adc);
        return true;
    case 7:
        all(c.precisionPressure.coefficients);
        all(c.precisionPressure.adc);
        return true;
    case 8:
        all(c.attitudeAdc);
        return true;
    case 9:
        f(c.magOffsetCircuit);
        return true;
    case 10:
        f(c.systemSerialNumber);
        return true;
    case 11:
        f(c.subRecord11);
        return true;
    case 12:
        f(c.systemDashNumber);
        return true;
    case 13:
        all(c.nullCount.accel);
        all(c.nullCount.angularRate);
        all(c.nullCount.counts);
        return true;
    case 14:
        all(c.saturation.calibration);
        f(c.saturation.enable);
        return true;
    default:
        return false;
    }
}

// Little-endian access to scalars of 1, 2 or 4 bytes (floats by their bit pattern).
template <class T> void StoreLe(const T& value, int bytes, uint8_t* out) {
    uint32_t bits = 0;
    if constexpr (std::is_same_v<std::remove_cv_t<T>, float>) {
        bits = std::bit_cast<uint32_t>(value);
    } else {
        bits = static_cast<uint32_t>(value);
    }
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <class T> void LoadLe(T& value, int bytes, const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < bytes; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    if constexpr (std::is_same_v<T, float>) {
        value = std::bit_cast<float>(bits);
    } else if constexpr (std::is_signed_v<T> && sizeof(T) < 4) {
        value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
    } else {
        value = static_cast<T>(bits);
    }
}

} // namespace azimbra

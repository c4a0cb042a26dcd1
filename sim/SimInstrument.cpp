// The simulated instrument: command interpreter, sensor-module frame handling, UART pacing and
// faults. Replies are queued with the time their last bit arrives at the PC.
#include "sim/SimInstrument.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/KobLayout.h"

namespace azimbra {

// Maps each fault name to a pointer to its bool member of SimFaults. The table is static, so the
// returned span stays valid.
std::span<const NamedFault> NamedFaults() {
    static const NamedFault kFaults[] = {
        {"silent", &SimFaults::silent},
        {"no-sz", &SimFaults::noSzAnswer},
        {"nak-set", &SimFaults::nakOnSet},
        {"nak-store", &SimFaults::nakOnStore},
        {"readback-differs", &SimFaults::readBackDiffers},
        {"extra-ack", &SimFaults::extraAckBeforeData},
        {"no-identity", &SimFaults::noIdentity},
    };
    return kFaults;
}

// Case-sensitive exact match. Returns the flag's address inside the given faults so the caller can
// set it, or nullptr for an unknown name.
bool* FindFault(SimFaults& faults, std::string_view name) {
    for (const NamedFault& fault : NamedFaults())
        if (name == fault.name)
            return &(faults.*fault.flag);
    return nullptr;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// A pause longer than this between "=" characters starts a new wake-up.
constexpr double kWakeRunGapMs = 100;
// Added to the arrival time of a break byte, so the banner is queued as if sent after the line is
// released.
constexpr double kHeldBreakMs = 400;

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "si11" -> 11, "sf-1" -> -1; false when no number follows the two letters.
bool ParseSetting(const std::string& line, int& value) {
    // At least one character must follow the two letters. strtol accepts leading spaces and a
    // sign, so "SI 5" gives 5, while "SI5X" is rejected because parsing must end at the
    // terminator.
    if (line.size() < 3)
        return false;
    const char* digits = line.c_str() + 2;
    char* end = nullptr;
    const long v = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0')
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

// Fills every sub-record with fixed values. The field magnetic sub-record starts as a copy of the
// factory one, matrix and offset.
KobCalData SimFactoryCalibration() {
    KobCalData c;
    c.closeup = {1.02f, -3.5f, 21.4f, 10.13f};
    const float mag[9] = {1.012f, 0.004f, -0.002f, 0.003f, 0.994f, 0.006f, -0.001f, 0.005f, 1.021f};
    std::copy(mag, mag + 9, c.factoryMag.matrix);
    c.factoryMag.offset[0] = 35.0f;
    c.factoryMag.offset[1] = -22.0f;
    c.factoryMag.offset[2] = 14.0f;
    c.factoryMag.mspTempCounts = 1873;
    c.factoryMag.temperature = 22;
    c.factoryMag.month = 4, c.factoryMag.day = 17, c.factoryMag.year = 23;
    c.factoryMag.hour = 10, c.factoryMag.minute = 42;
    std::copy(mag, mag + 9, c.fieldMag.matrix);
    std::copy(c.factoryMag.offset, c.factoryMag.offset + 3, c.fieldMag.offset);
    c.fieldMag.mspTempCounts = 1873;
    // Sets entries 0, 5, 10 and 15 of the accelerometer matrix to 1; the rest keep their default.
    for (int i = 0; i < 4; ++i)
        c.accel.matrix[i * 5] = 1.0f;
    c.accel.offset[0] = 0.01f, c.accel.offset[1] = -0.02f, c.accel.offset[2] = 0.015f;
    // Sets entries 0, 4 and 8, the diagonal of a row-major 3x3.
    for (int i = 0; i < 3; ++i)
        c.angularRate.matrix[i * 4] = 1.0f;
    c.angularRate.offset[0] = 0.3f, c.angularRate.offset[1] = -0.1f, c.angularRate.offset[2] = 0.2f;
    c.angularRate.mspTempCounts = 1869;
    c.angularRate.month = 4, c.angularRate.day = 17, c.angularRate.date = 23;
    c.angularRate.hour = 11, c.angularRate.minute = 5;
    const float temp[6] = {-245.1f, 2.3e-3f, 1.1e-9f, 0.0f, 0.0f, 0.0f};
    std::copy(temp, temp + 6, c.precisionTemp.coefficients);
    c.precisionTemp.adc[0] = 8388608, c.precisionTemp.adc[1] = 4096;
    for (int i = 0; i < 9; ++i)
        c.precisionPressure.coefficients[i] = 0.5f * static_cast<float>(i) - 1.0f;
    c.precisionPressure.adc[0] = 8388608, c.precisionPressure.adc[1] = 2048;
    c.attitudeAdc[0] = 32768, c.attitudeAdc[1] = 65536;
    c.magOffsetCircuit = 0x8A3C;
    c.systemSerialNumber = 4711;
    c.subRecord11 = 3;
    c.systemDashNumber = 2;
    for (int i = 0; i < 8; ++i)
        c.nullCount.accel[i] = static_cast<int8_t>(i - 4);
    for (int i = 0; i < 6; ++i)
        c.nullCount.angularRate[i] = static_cast<int8_t>(3 - i);
    c.nullCount.counts[0] = 1500, c.nullCount.counts[1] = 1900, c.nullCount.counts[2] = 2300;
    c.saturation.calibration[0] = 120, c.saturation.calibration[1] = -80;
    c.saturation.calibration[2] = 60;
    c.saturation.enable = 1;
    return c;
}

void CSimpleSampleSource::Sample(double t, const KobCalData& cal, KobDataElements& out) {
    // Level instrument turning at a steady rate in a field of 25000 counts with 60 degrees dip,
    // seen through a fixed hard-iron offset.
    const double heading = std::fmod(t * m_rate, 360.0) * kPi / 180.0;
    // 25000 counts at 60 degrees of dip gives 12500 horizontal and about 21651 vertical.
    const double horizontal = 25000.0 * std::cos(60.0 * kPi / 180.0);
    const double vertical = 25000.0 * std::sin(60.0 * kPi / 180.0);
    const double hardIron[3] = {150.0, -90.0, 40.0};
    // With y negated, atan2(-y, x) recovers the heading. The reported heading comes out exact only
    // when fieldMag removes {150, -90, 40} and its matrix is a positive multiple of the identity.
    const double body[3] = {horizontal * std::cos(heading), -horizontal * std::sin(heading),
                            vertical};
    double raw[3];
    for (int i = 0; i < 3; ++i) {
        raw[i] = std::round(body[i] + hardIron[i]);
        out.mag[i] = static_cast<int32_t>(raw[i]);
    }
    double corrected[3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            corrected[r] += cal.fieldMag.matrix[r * 3 + c] * (raw[c] - cal.fieldMag.offset[c]);
    // Brings atan2's -180..180 into 0..360 degrees.
    double reported = std::atan2(-corrected[1], corrected[0]) * 180.0 / kPi;
    if (reported < 0)
        reported += 360.0;
    out.heading = static_cast<float>(reported);
    out.pitch = 0.0f;
    out.roll = 0.0f;
    for (float& a : out.aux)
        a = 0.01f;
    out.accel[0] = 0.0f, out.accel[1] = 0.0f, out.accel[2] = 1.0f;
    for (int i = 0; i < 3; ++i)
        out.vec7[i] = static_cast<float>(corrected[i]);
    out.timeStep = 0.1f;
    out.f38 = 21.5f;
    out.i39 = 1873;
    out.f40 = 10.13f;
    out.i43 = static_cast<int32_t>(t * 1000.0);
}

// A null source is replaced by an owned CSimpleSampleSource. A source passed in is not owned and
// must outlive the instrument.
CSimInstrument::CSimInstrument(SimConfig config, ISampleSource* source)
    : m_config(std::move(config)), m_source(source), m_si(m_config.si), m_sf(m_config.sf) {
    if (!m_source) {
        m_ownSource = std::make_unique<CSimpleSampleSource>();
        m_source = m_ownSource.get();
    }
    // The in-force and stored records both start as the factory record, the configured one when
    // given.
    m_factory = m_config.factoryRecord ? *m_config.factoryRecord : SimFactoryCalibration();
    m_inForce = m_stored = m_factory;
}

// The instrument goes silent once it has sent disconnectAfterFrames reply frames; a negative limit
// disables this. Only frames count, not text replies.
bool CSimInstrument::Silent() const {
    const SimFaults& f = m_config.faults;
    return f.silent || (f.disconnectAfterFrames >= 0 && m_replyFrames >= f.disconnectAfterFrames);
}

// Input is paced like a UART. The first byte arrives one ByteMs after the later of nowMs and the
// end of the previous input, and each further byte one ByteMs after the last.
void CSimInstrument::Receive(const uint8_t* bytes, size_t count, double nowMs) {
    double at = std::max(nowMs, m_inputFreeMs);
    for (size_t i = 0; i < count; ++i) {
        at += ByteMs();
        ReceiveByte(bytes[i], at);
    }
    m_inputFreeMs = at;
}

// Drops queued output and partial input. Resetting the output clock to nowMs keeps the banner from
// waiting behind bytes that were discarded.
void CSimInstrument::Break(double nowMs) {
    m_output.clear();
    m_outputFreeMs = nowMs;
    m_frame.clear();
    m_line.clear();
    Wake(nowMs);
}

// Hands over only bytes whose arrival time has passed, in order and up to capacity; later bytes
// stay queued.
size_t CSimInstrument::TakeOutput(double nowMs, uint8_t* out, size_t capacity) {
    size_t n = 0;
    while (n < capacity && !m_output.empty() && m_output.front().first <= nowMs) {
        out[n++] = m_output.front().second;
        m_output.pop_front();
    }
    return n;
}

void CSimInstrument::DiscardArrived(double nowMs) {
    while (!m_output.empty() && m_output.front().first <= nowMs)
        m_output.pop_front();
}

// -1 when nothing is queued, otherwise the arrival time of the next byte.
double CSimInstrument::NextOutputMs() const {
    return m_output.empty() ? -1.0 : m_output.front().first;
}

// A reply starts at atMs plus extraDelayMs or when earlier output finishes, whichever is later.
// Each byte is stamped with the arrival of its last bit, one ByteMs after the one before it.
void CSimInstrument::Emit(const uint8_t* bytes, size_t count, double atMs) {
    double t = std::max(atMs + m_config.faults.extraDelayMs, m_outputFreeMs);
    for (size_t i = 0; i < count; ++i) {
        t += ByteMs();
        m_output.emplace_back(t, bytes[i]);
    }
    m_outputFreeMs = t;
}

void CSimInstrument::SendText(const std::string& text, double atMs) {
    if (Silent())
        return;
    Emit(reinterpret_cast<const uint8_t*>(text.data()), text.size(), atMs);
}

void CSimInstrument::SendFrame(uint8_t id, const uint8_t* payload, uint32_t length, double atMs) {
    if (Silent())
        return;
    uint8_t frame[kKobMaxFrame + 16];
    uint32_t at = 0;
    // At most 16 filler bytes, cycling '0' to '9', which fit in the 16 spare bytes of the buffer.
    for (int i = 0; i < m_config.faults.garbageBeforeFrames && at < 16; ++i)
        frame[at++] = static_cast<uint8_t>(0x30 + i % 10); // never a sync byte
    const uint32_t n = BuildFrame(id, payload, length, frame + at, kKobMaxFrame);
    // When BuildFrame produces nothing, no bytes are sent and the frame is not counted.
    if (n == 0)
        return;
    // Counted before the check below, so k = 3 alters the 3rd, 6th and later frames. The same
    // count drives the disconnect in Silent.
    ++m_replyFrames;
    const int k = m_config.faults.badCrcEvery;
    if (k > 0 && m_replyFrames % k == 0)
        frame[at + n - 1] ^= 0x5A;
    Emit(frame, at + n, atMs);
}

// Called on a break or on a run of "=". The reply is the banner and prompt, after commandDelayMs.
void CSimInstrument::Wake(double atMs) {
    m_mode = Mode::Command;
    m_calWritten = false; // the read-back faults concern reads after a write in one session
    m_frame.clear();
    m_line.clear();
    SendText("\r\nCorvane Instruments " + m_config.model + "\r\nFirmware 3.12, S/N 4711\r\n>",
             atMs + m_config.commandDelayMs);
}

// Every "=" is consumed, so none reaches the command line. A gap over 100 ms starts a new run, and
// the third "=" of a run wakes once. For example, "===" and seven more within 100 ms gives one
// banner; a run after a 150 ms pause can wake again.
bool CSimInstrument::WakeRun(uint8_t byte, double atMs) {
    if (byte != '=') {
        m_equalsRun = 0;
        return false;
    }
    if (atMs - m_lastEqualsMs > kWakeRunGapMs) {
        m_equalsRun = 0;
        m_runWoke = false;
    }
    m_lastEqualsMs = atMs;
    // One wake-up per run: "===" followed at once by a soft break of seven more is one wake.
    if (++m_equalsRun >= 3 && !m_runWoke) {
        m_runWoke = true;
        Wake(atMs);
    }
    return true;
}

void CSimInstrument::ReceiveByte(uint8_t byte, double atMs) {
    // A line that cannot hold a break (a pty) carries it as the 0x00 a UART receiver would see
    // at its start; inside a frame a 0x00 is data. The instrument answers once the line is
    // released, after the 400 ms the program holds a break.
    if (byte == 0x00 && (m_mode == Mode::Command || m_frame.empty())) {
        // In frame mode a 0x00 counts as a break only between frames; inside a frame it is data.
        Break(atMs + kHeldBreakMs);
        return;
    }
    if (m_mode == Mode::Command)
        CommandByte(byte, atMs);
    else
        FrameByte(byte, atMs);
}

void CSimInstrument::CommandByte(uint8_t byte, double atMs) {
    if (WakeRun(byte, atMs))
        return;
    // Line feeds are ignored, so CR and CRLF both end a line. Text beyond 200 characters is
    // dropped, but the line still runs on CR.
    if (byte == '\n')
        return;
    if (byte != '\r') {
        if (m_line.size() < 200)
            m_line.push_back(static_cast<char>(byte));
        return;
    }
    const std::string line = m_line;
    m_line.clear();
    RunCommand(line, atMs);
}

// Commands are matched upper-cased, so "si?" works. Setting commands answer only the echo and a
// prompt, and an empty line gives just ">".
void CSimInstrument::RunCommand(const std::string& line, double atMs) {
    const double at = atMs + m_config.commandDelayMs;
    const std::string echo = m_config.echo ? line + "\r\n" : std::string();
    const std::string command = Upper(line);
    std::string answer;
    int value = 0;
    if (command.empty()) {
        answer = "";
    } else if (command == "SZ?") {
        // With this fault, SZ? answers like any unknown command.
        answer = m_config.faults.noSzAnswer ? "ERR: unknown command"
                                            : "SZ " + std::to_string(m_config.compassCode);
    } else if (command == "SI?") {
        answer = "SI " + std::to_string(m_si);
    } else if (command == "SF?") {
        answer = "SF " + std::to_string(m_sf);
    } else if (command.rfind("SI", 0) == 0 && ParseSetting(command, value)) {
        m_si = value;
    } else if (command.rfind("SF", 0) == 0 && ParseSetting(command, value)) {
        m_sf = value;
    } else if (command == "SA1") {
        SendText(echo, at);
        m_mode = Mode::Frame;
        m_frame.clear();
        m_equalsRun = 0;
        return;
    } else {
        answer = "ERR: unknown command";
    }
    SendText(echo + (answer.empty() ? "" : answer + "\r\n") + ">", at);
}

void CSimInstrument::FrameByte(uint8_t byte, double atMs) {
    if (m_frame.empty()) {
        if (byte == kKobSync0) {
            m_frame.push_back(byte);
            m_equalsRun = 0;
        } else {
            WakeRun(byte, atMs); // three "=" outside a frame end frame mode
        }
        return;
    }
    m_frame.push_back(byte);
    // A wrong second byte restarts the search, keeping it if it is itself the first sync byte, so
    // sync0 sync0 sync1 still locks on.
    if (m_frame.size() == 2 && byte != kKobSync1) {
        m_frame.clear();
        if (byte == kKobSync0)
            m_frame.push_back(byte);
        return;
    }
    if (m_frame.size() < 4)
        return;
    // Little-endian total frame length, overhead included. For example, bytes 0x10 0x00 give 16.
    const uint32_t length = m_frame[2] | (static_cast<uint32_t>(m_frame[3]) << 8);
    // A length outside overhead..max drops the partial frame, and the next sync byte starts
    // afresh.
    if (length < kKobFrameOverhead || length > kKobMaxFrame) {
        m_frame.clear();
        return;
    }
    // The frame is handed over as soon as exactly length bytes are collected.
    if (m_frame.size() == length)
        HandleFrame(atMs);
}

void CSimInstrument::ApplyCalPayload(const uint8_t* p, uint32_t n) {
    if (n < 1)
        return;
    uint32_t at = 1;
    // Payload layout: a count byte, then per sub-record an id byte and its fixed-size data.
    // Loading stops at the count or at the end of the payload.
    for (int i = 0; i < p[0] && at < n; ++i) {
        const int id = p[at++];
        // An id outside 1..14 is skipped as a single byte, so any data after it is read as the
        // next id.
        if (id < 1 || id > 14)
            continue;
        // A truncated sub-record ends parsing; sub-records already loaded into m_inForce stay
        // applied.
        if (n - at < static_cast<uint32_t>(kKobSubRecordSize[id]))
            return;
        // Loads the sub-record field by field, little-endian, advancing by each field's size. Only
        // the in-force record changes; STORE_CAL copies it to the stored one.
        VisitSubRecord(m_inForce, id, [&](auto& field) {
            LoadLe(field, static_cast<int>(sizeof(field)), p + at);
            at += sizeof(field);
        });
    }
}

void CSimInstrument::HandleFrame(double atMs) {
    std::vector<uint8_t> frame;
    // The frame is moved out first so that m_frame is empty for the next bytes. A silent
    // instrument drops the request without a reply.
    frame.swap(m_frame);
    if (Silent())
        return;
    uint32_t position = 0, length = 0;
    // An invalid frame gets a NAK after frameDelayMs.
    const int id = FindFrame(frame.data(), static_cast<uint32_t>(frame.size()), position, length);
    const double at = atMs + m_config.frameDelayMs;
    if (id < 0) {
        SendFrame(KOB_FRM_RSP_NAK, nullptr, 0, at);
        return;
    }
    // The payload begins at byte 5 of the frame; its length is the frame length less the overhead.
    const uint8_t* payload = frame.data() + 5;
    const uint32_t payloadLength = length - kKobFrameOverhead;
    uint8_t out[kKobMaxPayload];
    switch (id) {
    // Count 3, then three tagged fields: tag 1 with 20 bytes of "KOB-" and up to 12 characters of
    // the model, tag 2 with the uint32s 3 and 12, and tag 3 with 20 bytes of "SN" and the serial.
    // 52 bytes in all.
    case KOB_FRM_CMD_GET_PN_FW_SN: {
        if (m_config.faults.noIdentity)
            return; // an older module that does not know the request
        uint32_t n = 0;
        out[n++] = 3;
        out[n++] = 1;
        char text[20] = {};
        std::snprintf(text, sizeof text, "KOB-%s", m_config.model.substr(0, 12).c_str());
        std::memcpy(out + n, text, 20);
        n += 20;
        out[n++] = 2;
        StoreLe(uint32_t{3}, 4, out + n);
        StoreLe(uint32_t{12}, 4, out + n + 4);
        n += 8;
        out[n++] = 3;
        std::memset(text, 0, sizeof text);
        std::snprintf(text, sizeof text, "SN%05u", m_factory.systemSerialNumber);
        std::memcpy(out + n, text, 20);
        n += 20;
        SendFrame(KOB_FRM_RSP_PN_FW_SN, out, n, at);
        return;
    }
    case KOB_FRM_CMD_SET_DATA_ELEMENTS: {
        KobElementMasks masks;
        // Element ids follow a count byte, bounded by the count and the payload length. Ids
        // without a wire size or mask bit are ignored, and the new masks replace the old selection
        // entirely.
        for (uint32_t i = 1; payloadLength > 0 && i <= payload[0] && i < payloadLength; ++i) {
            int maskIndex = 0;
            uint32_t bit = 0;
            if (ElementWireSize(payload[i]) != 0 && ElementBit(payload[i], maskIndex, bit))
                (maskIndex == 0 ? masks.mask1 : masks.mask2) |= bit;
        }
        m_selection = masks;
        SendFrame(KOB_FRM_RSP_ACK, nullptr, 0, at);
        return;
    }
    case KOB_FRM_CMD_GET_DATA_ELEMENTS: {
        if (m_config.faults.extraAckBeforeData)
            SendFrame(KOB_FRM_RSP_ACK, nullptr, 0, at);
        KobDataElements sample;
        // Samples at the request's arrival time, in seconds, with the calibration in force.
        m_source->Sample(atMs / 1000.0, m_inForce, sample);
        const uint32_t n = BuildElementValuesPayload(sample, m_selection, out, sizeof out);
        SendFrame(KOB_FRM_RSP_DATA_ELEMENTS, out, n, at);
        return;
    }
    case KOB_FRM_CMD_GET_CAL_DATA: {
        KobCalData sent = m_inForce;
        // readBackDiffers alters every read after a write in this session, while corruptReadBacks
        // alters only that many reads and counts down.
        bool corrupt = m_config.faults.readBackDiffers && m_calWritten;
        if (m_calWritten && m_config.faults.corruptReadBacks > 0) {
            --m_config.faults.corruptReadBacks;
            corrupt = true;
        }
        if (corrupt) {
            // Flips the lowest bit of the float's bit pattern, a tiny change that still fails an
            // exact comparison.
            uint32_t bits = std::bit_cast<uint32_t>(sent.fieldMag.offset[0]);
            sent.fieldMag.offset[0] = std::bit_cast<float>(bits ^ 1u);
        }
        // Fourteen set bits, one for each of sub-records 1 to 14.
        sent.subRecordMask = 0x3FFF;
        const uint32_t n = BuildCalPayload(sent, out, sizeof out);
        SendFrame(KOB_FRM_RSP_CAL_DATA, out, n, at);
        return;
    }
    // Set, store and error replies are timed after storeDelayMs instead of frameDelayMs.
    case KOB_FRM_CMD_SET_CAL_DATA:
        if (m_config.faults.nakOnSet) {
            SendFrame(KOB_FRM_RSP_NAK, nullptr, 0, atMs + m_config.storeDelayMs);
            return;
        }
        ApplyCalPayload(payload, payloadLength);
        m_calWritten = true;
        SendFrame(KOB_FRM_RSP_ACK, nullptr, 0, atMs + m_config.storeDelayMs);
        return;
    case KOB_FRM_CMD_STORE_CAL:
        if (m_config.faults.nakOnStore) {
            SendFrame(KOB_FRM_RSP_NAK, nullptr, 0, atMs + m_config.storeDelayMs);
            return;
        }
        // Only now does the written calibration survive in the stored copy; m_stores counts each
        // store.
        m_stored = m_inForce;
        ++m_stores;
        SendFrame(KOB_FRM_RSP_ACK, nullptr, 0, atMs + m_config.storeDelayMs);
        return;
    case KOB_FRM_CMD_FACTORY_DEFAULT:
        // The PC reads no reply to this request; the module sends none.
        m_inForce = m_stored = m_factory;
        // After a reset the read-back faults stay off until the next write.
        m_calWritten = false;
        ++m_stores;
        return;
    default:
        SendFrame(KOB_FRM_RSP_NAK, nullptr, 0, at);
        return;
    }
}

} // namespace azimbra

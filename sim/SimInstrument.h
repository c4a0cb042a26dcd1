// The simulated instrument as the serial line sees it: command mode with banner, prompt and
// settings, frame mode with the sensor module's requests, replies paced like a real UART, and
// switchable faults. Time is given by the caller (milliseconds), so it runs on any clock.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/KobCodec.h"
#include "link/KobRecords.h"
#include "sim/SampleSource.h"

namespace azimbra {

struct SimFaults {
    bool silent = false;             // answers nothing at all
    bool noSzAnswer = false;         // does not understand "SZ?"
    int garbageBeforeFrames = 0;     // this many junk bytes before every reply frame
    int badCrcEvery = 0;             // every k-th reply frame carries a wrong CRC (0: never)
    bool nakOnSet = false;           // refuses the calibration write
    bool nakOnStore = false;         // refuses the store
    bool readBackDiffers = false;    // after a write, the read-back differs in one offset bit
    int corruptReadBacks = 0;        // this many read-backs after a write differ (line noise)
    int disconnectAfterFrames = -1;  // falls silent after this many reply frames (-1: never)
    double extraDelayMs = 0;         // added before every reply (close to the callers' limits)
    bool extraAckBeforeData = false; // an acknowledgement precedes every data response
    bool noIdentity = false;         // does not answer the part number/firmware/serial request
};

// The faults that are a plain switch, by the names kobsim's options and commands give them
// ("nak-store" for nakOnStore, ...), so every way in switches the same ones.
struct NamedFault {
    const char* name;
    bool SimFaults::*flag;
};
std::span<const NamedFault> NamedFaults();
// The switch of that name in faults, or null.
bool* FindFault(SimFaults& faults, std::string_view name);

struct SimConfig {
    std::string model = "FLUVANTA"; // CANALMITE, FLUVANTA, ESTRAL, MARSHLET or anything
    int compassCode = 2;            // the digit after "SZ "
    int si = 11;                    // the instrument's "si" and "sf" settings
    int sf = 11;
    bool echo = true;          // command lines are echoed before the answer
    double commandDelayMs = 5; // from the end of a command to its answer
    double frameDelayMs = 20;  // from the end of a request to its reply
    double storeDelayMs = 800; // calibration write and store take the module longer
    SimFaults faults;
    // The record the module leaves the factory with; SimFactoryCalibration() when not set.
    std::optional<KobCalData> factoryRecord;
};

// Plausible factory calibration of the module: every sub-record filled.
KobCalData SimFactoryCalibration();

// Slowly turning, level instrument in a fixed field; heading from the calibration in force.
class CSimpleSampleSource : public ISampleSource {
public:
    explicit CSimpleSampleSource(double degreesPerSecond = 6.0) : m_rate(degreesPerSecond) {}
    void Sample(double timeSeconds, const KobCalData& calibrationInForce,
                KobDataElements& out) override;

private:
    double m_rate;
};

class CSimInstrument {
public:
    enum class Mode { Command, Frame };

    // source may be null: a CSimpleSampleSource is used. The source must outlive the instrument.
    explicit CSimInstrument(SimConfig config = {}, ISampleSource* source = nullptr);

    // Line speed in bits per second; each byte takes ten bit times. 0 means instantaneous.
    void SetBaudRate(int baud) { m_baud = baud; }
    // Bytes the PC wrote at nowMs; they reach the instrument one byte time after another.
    void Receive(const uint8_t* bytes, size_t count, double nowMs);
    // A line break held by the PC: the instrument drops what it was sending and wakes. A 0x00
    // byte received outside a frame counts as one (a pty's stand-in for a break).
    void Break(double nowMs);
    // Moves the reply bytes that have arrived by nowMs into out; returns their number.
    size_t TakeOutput(double nowMs, uint8_t* out, size_t capacity);
    // Drops the reply bytes that have arrived by nowMs (a receive purge on the PC side).
    void DiscardArrived(double nowMs);
    // Arrival time of the next reply byte, or a negative value when nothing is pending.
    double NextOutputMs() const;

    Mode CurrentMode() const { return m_mode; }
    const KobCalData& CalibrationInForce() const { return m_inForce; }
    const KobCalData& StoredCalibration() const { return m_stored; }
    KobElementMasks Selection() const { return m_selection; }
    int Si() const { return m_si; }
    int Sf() const { return m_sf; }
    int ReplyFrames() const { return m_replyFrames; }
    // How many times the stored calibration has been replaced (an acknowledged store, a factory
    // default), so that a watcher can report each one.
    int Stores() const { return m_stores; }
    SimConfig& Config() { return m_config; }

private:
    void ReceiveByte(uint8_t byte, double atMs);
    void CommandByte(uint8_t byte, double atMs);
    void FrameByte(uint8_t byte, double atMs);
    bool WakeRun(uint8_t byte, double atMs); // true when the byte was part of an "=" run
    void Wake(double atMs);
    void RunCommand(const std::string& line, double atMs);
    void HandleFrame(double atMs);
    void SendText(const std::string& text, double atMs);
    void SendFrame(uint8_t id, const uint8_t* payload, uint32_t length, double atMs);
    void Emit(const uint8_t* bytes, size_t count, double atMs);
    void ApplyCalPayload(const uint8_t* payload, uint32_t length);
    bool Silent() const;
    double ByteMs() const { return m_baud > 0 ? 10000.0 / m_baud : 0.0; }

    SimConfig m_config;
    std::unique_ptr<ISampleSource> m_ownSource;
    ISampleSource* m_source;
    int m_baud = 9600;
    Mode m_mode = Mode::Command;
    int m_si, m_sf;

    double m_inputFreeMs = 0;  // when the PC-to-instrument line is free again
    double m_outputFreeMs = 0; // when the instrument-to-PC line is free again
    std::deque<std::pair<double, uint8_t>> m_output;

    std::string m_line;
    int m_equalsRun = 0;
    double m_lastEqualsMs = -1e9;
    bool m_runWoke = false;

    std::vector<uint8_t> m_frame; // request being received in frame mode
    KobElementMasks m_selection{0x7, 0};
    KobCalData m_factory, m_inForce, m_stored;
    bool m_calWritten = false;
    int m_replyFrames = 0;
    int m_stores = 0;
};

} // namespace azimbra

// An in-process port to the simulated instrument. Time is the process clock (platform/Clock.h):
// install a VirtualClock with ScopedClock for fast, deterministic runs, or use real time. Every
// read poll sleeps 1 ms on that clock, so the port's own wait loops end under virtual time too.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "serial/IPort.h"
#include "sim/SimInstrument.h"

namespace azimbra {

class CSimPort : public IPort {
public:
    // The instrument must outlive the port.
    explicit CSimPort(CSimInstrument& instrument);

    int32_t SetSettings(uint32_t size, const SerialSettings* settings, uint32_t reserved) override;
    int32_t GetSettings(uint32_t* size, SerialSettings** settings) override;
    int32_t ShowSettingsDialog(int32_t show) override;
    int32_t Open(uint32_t size, const SerialSettings* settings, uint32_t reserved) override;
    int32_t Close() override;
    int32_t Read(uint32_t maxCount, uint32_t* count, uint8_t** buffer) override;
    int32_t Write(uint32_t count, const uint8_t* bytes) override;
    int32_t SendBreak() override;
    int32_t GetPortName(char16_t** name) override;
    int32_t Command(const char16_t* name, uint32_t reserved, uint32_t* count, void** data,
                    uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                    uint32_t reserved4) override;
    int32_t ReadTimed(uint32_t maxCount, double* stamp, uint32_t* count, uint8_t** buffer) override;
    int32_t WaitForString(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                          uint8_t** buffer, uint8_t* found) override;
    int32_t ReadUntil(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                      uint8_t** buffer, uint8_t* found) override;

    // Test controls and records.
    void SetOpenFails(bool fails) { m_openFails = fails; }
    // Runs change (of the instrument's configuration, say) under the port's lock, so that it
    // never meets another thread's exchange with the instrument half-way.
    template <typename Change> void Locked(Change&& change) {
        std::lock_guard<std::mutex> guard(m_mutex);
        change();
    }
    // The USB adapter pulled out: an open port stays open but reads bring nothing, writes and
    // breaks go nowhere, "GetDeviceLost" reports 1, and Open fails until Replug.
    void Unplug();
    // The adapter back in: the next Open works again (and clears the lost flag).
    void Replug();
    bool IsOpen() const;
    int BreakType() const { return m_breakType; }
    // Every byte written while open, in order.
    std::vector<uint8_t> Written() const;
    void ClearWritten();
    // The writes one by one (a hard break is the entry "<BREAK>").
    std::vector<std::string> Writes() const;

private:
    uint32_t Poll(uint8_t* out, uint32_t capacity);

    CSimInstrument& m_instrument;
    mutable std::mutex m_mutex;
    SerialSettings m_settings{};
    bool m_open = false;
    bool m_openFails = false;
    bool m_unplugged = false;
    bool m_lost = false; // the device went away under the open port
    int m_breakType = 0; // 0 hard, 1 soft
    std::vector<uint8_t> m_written;
    std::vector<std::string> m_writes;
};

} // namespace azimbra

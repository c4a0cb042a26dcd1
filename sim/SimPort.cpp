// In-process port on the process clock: writes feed the simulated instrument, reads return the
// reply bytes whose arrival time has passed.
#include "sim/SimPort.h"

#include <cstring>
#include <string_view>

#include "platform/Clock.h"
#include "serial/SerialPort.h"

namespace azimbra {
namespace {

// ReadUntil polls at most this many bytes per round and starts its buffer at this capacity. When
// the buffer fills it grows to twice the capacity plus one: 100, then 201, then 403.
constexpr uint32_t kChunk = 100;

// Returns a zero-terminated copy in PortMemAlloc memory, like the other buffers this port hands
// out.
char16_t* NewText(std::u16string_view text) {
    auto* p = static_cast<char16_t*>(PortMemAlloc((text.size() + 1) * sizeof(char16_t)));
    std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    p[text.size()] = 0;
    return p;
}

} // namespace

// These defaults hold until SetSettings or Open copies a block in: port 1, 9600 baud, 8 data bits.
// Every other field stays zero from the value-initialised m_settings.
CSimPort::CSimPort(CSimInstrument& instrument) : m_instrument(instrument) {
    m_settings.portNumber = 1;
    m_settings.baudRate = 9600;
    m_settings.dataBits = 8;
}

// The size argument is ignored and kSerialSettingsSize bytes are always copied. A null block
// leaves the settings as they were.
int32_t CSimPort::SetSettings(uint32_t, const SerialSettings* settings, uint32_t) {
    std::lock_guard lock(m_mutex);
    if (settings)
        std::memcpy(&m_settings, settings, kSerialSettingsSize);
    return kS_OK;
}

// Hands out a fresh PortMemAlloc copy of the settings, never a pointer to the port's own block.
int32_t CSimPort::GetSettings(uint32_t* size, SerialSettings** settings) {
    std::lock_guard lock(m_mutex);
    if (size)
        *size = kSerialSettingsSize;
    if (settings) {
        *settings = static_cast<SerialSettings*>(PortMemAlloc(kSerialSettingsSize));
        std::memcpy(*settings, &m_settings, kSerialSettingsSize);
    }
    return kS_OK;
}

// There is no dialog, so asking to show one fails and asking not to show one succeeds.
int32_t CSimPort::ShowSettingsDialog(int32_t show) {
    return show ? kE_FAIL : kS_OK;
}

// Settings are copied only when both size and block are given. Open fails with 2 while
// SetOpenFails or Unplug is in effect. A successful Open is the only place that clears m_lost, and
// it hands the baud rate to the instrument, which paces its replies by it.
int32_t CSimPort::Open(uint32_t size, const SerialSettings* settings, uint32_t) {
    std::lock_guard lock(m_mutex);
    if (size && settings)
        std::memcpy(&m_settings, settings, kSerialSettingsSize);
    if (m_openFails || m_unplugged) {
        m_open = false;
        return 2; // the system's "file not found"
    }
    m_open = true;
    m_lost = false;
    m_instrument.SetBaudRate(m_settings.baudRate);
    // What the instrument sent while nobody listened is lost.
    m_instrument.DiscardArrived(TickMs());
    return kS_OK;
}

// Close only marks the port closed. The instrument keeps producing replies, and Poll discards them
// while the port is closed.
int32_t CSimPort::Close() {
    std::lock_guard lock(m_mutex);
    m_open = false;
    return kS_OK;
}

void CSimPort::Unplug() {
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
    // The port counts as lost only if it was open when unplugged. Replug leaves the flag set; only
    // the next successful Open clears it.
    m_lost = m_lost || m_open;
}

void CSimPort::Replug() {
    std::lock_guard lock(m_mutex);
    m_unplugged = false;
}

bool CSimPort::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

// While closed or lost, the arrived bytes are discarded rather than left waiting, so a later
// reopen does not see stale replies. The sleep runs after the lock is released, so a writer on
// another thread is not held up for that millisecond.
uint32_t CSimPort::Poll(uint8_t* out, uint32_t capacity) {
    uint32_t n = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_open && !m_lost)
            n = static_cast<uint32_t>(m_instrument.TakeOutput(TickMs(), out, capacity));
        else
            m_instrument.DiscardArrived(TickMs());
    }
    SleepMs(1);
    return n;
}

// Returns at once with whatever has arrived, possibly zero bytes. The buffer is allocated at
// maxCount even when empty, and it is freed here when the caller asked for no buffer.
int32_t CSimPort::Read(uint32_t maxCount, uint32_t* count, uint8_t** buffer) {
    auto* out = static_cast<uint8_t*>(PortMemAlloc(maxCount));
    const uint32_t n = Poll(out, maxCount);
    if (count)
        *count = n;
    if (buffer)
        *buffer = out;
    else
        PortMemFree(out);
    return kS_OK;
}

// The stamp is taken in seconds before the read, and it is 0 when nothing came. For example,
// TickMs 12345 with 3 bytes gives 12.345.
int32_t CSimPort::ReadTimed(uint32_t maxCount, double* stamp, uint32_t* count, uint8_t** buffer) {
    const double now = TickMs() / 1000.0;
    uint32_t n = 0;
    Read(maxCount, &n, buffer);
    if (count)
        *count = n;
    if (stamp)
        *stamp = n ? now : 0.0;
    return kS_OK;
}

// A write that is closed, lost, null or empty is accepted silently and recorded nowhere. Any other
// write is recorded both as bytes and as one entry, then passed on at the current tick.
int32_t CSimPort::Write(uint32_t count, const uint8_t* bytes) {
    std::lock_guard lock(m_mutex);
    if (!m_open || m_lost || !bytes || count == 0)
        return kS_OK;
    m_written.insert(m_written.end(), bytes, bytes + count);
    m_writes.emplace_back(reinterpret_cast<const char*>(bytes), count);
    m_instrument.Receive(bytes, count, TickMs());
    return kS_OK;
}

// The arrived bytes are dropped first in both break styles. A soft break is seven '=' sent through
// Write, which takes m_mutex itself, so the lock must be released first. That is why the type is
// read in its own scope. A soft break also skips the 400 ms wait, which a hard break takes even
// when the port is closed.
int32_t CSimPort::SendBreak() {
    int type = 0;
    {
        std::lock_guard lock(m_mutex);
        m_instrument.DiscardArrived(TickMs());
        type = m_breakType;
    }
    if (type == 1) {
        const uint8_t soft[7] = {'=', '=', '=', '=', '=', '=', '='};
        return Write(7, soft);
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_open && !m_lost) {
            m_writes.emplace_back("<BREAK>");
            m_instrument.Break(TickMs());
        }
    }
    SleepMs(400);
    return kS_OK;
}

// Each char is widened to one char16_t, so only ASCII is carried correctly. Port 1 gives "Serial
// Port COM 1".
int32_t CSimPort::GetPortName(char16_t** name) {
    if (name) {
        const std::string text = "Serial Port COM " + std::to_string(m_settings.portNumber);
        *name = NewText(std::u16string(text.begin(), text.end()));
    }
    return kS_OK;
}

// A null or unknown command succeeds and does nothing. The lambda hand reports the size and gives
// out a fresh copy of the value.
int32_t CSimPort::Command(const char16_t* name, uint32_t, uint32_t* count, void** data, uint32_t,
                          uint32_t, uint32_t, uint32_t) {
    if (!name)
        return kS_OK;
    const std::u16string_view command(name);
    auto hand = [&](const void* value, uint32_t size) {
        if (count)
            *count = size;
        if (data) {
            *data = PortMemAlloc(size);
            std::memcpy(*data, value, size);
        }
    };
    std::lock_guard lock(m_mutex);
    if (command == u"SetHardBreak") {
        m_breakType = 0;
    } else if (command == u"SetSoftBreak") {
        m_breakType = 1;
    } else if (command == u"SetBreakType") {
        // The new type is taken only from a 4-byte value the caller supplies through data.
        if (count && *count == 4 && data && *data)
            std::memcpy(&m_breakType, *data, 4);
    } else if (command == u"GetBreakType") {
        const int32_t type = m_breakType;
        hand(&type, 4);
    } else if (command == u"GetPortNumber") {
        hand(&m_settings.portNumber, 4);
    } else if (command == u"GetPortType") {
        // 14 bytes are seven char16_t: "Serial" and its terminating zero.
        hand(u"Serial", 14);
    } else if (command == kCommandGetDeviceLost) {
        const int32_t lost = m_lost ? 1 : 0;
        hand(&lost, 4);
    } else if (command == u"ClearReadBuffer") {
        m_instrument.DiscardArrived(TickMs());
    }
    return kS_OK;
}

int32_t CSimPort::WaitForString(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                                uint8_t** buffer, uint8_t* found) {
    return ReadUntil(terminator, timeLimitMs, count, buffer, found);
}

// Polls until the terminator completes or the time limit passes. With a null or empty terminator
// it always reads for the whole limit. The unsigned difference TickMs() - start stays correct
// across a wrap of the tick counter.
int32_t CSimPort::ReadUntil(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                            uint8_t** buffer, uint8_t* found) {
    const size_t termLength = terminator ? std::strlen(terminator) : 0;
    uint32_t capacity = kChunk;
    auto* data = static_cast<uint8_t*>(PortMemAlloc(capacity + 1));
    uint32_t n = 0;
    size_t match = 0;
    bool done = false;
    const uint32_t start = TickMs();
    while (!done && TickMs() - start < timeLimitMs) {
        uint8_t chunk[kChunk];
        const uint32_t got = Poll(chunk, kChunk);
        for (uint32_t i = 0; i < got && !done; ++i) {
            // Every allocation keeps one byte beyond capacity, for the zero written after the
            // data.
            if (n == capacity) {
                const uint32_t bigger = capacity * 2 + 1;
                auto* grown = static_cast<uint8_t*>(PortMemAlloc(bigger + 1));
                std::memcpy(grown, data, n);
                PortMemFree(data);
                data = grown;
                capacity = bigger;
            }
            data[n++] = chunk[i];
            if (termLength) {
                // A mismatch restarts the match (at this byte, when it begins the terminator).
                if (chunk[i] == static_cast<uint8_t>(terminator[match]))
                    ++match;
                else
                    match = chunk[i] == static_cast<uint8_t>(terminator[0]) ? 1 : 0;
                // With terminator "ab", the bytes "xaab" step match through 0, 1, 1 (the second
                // 'a' restarts it) and then 2, which ends the read.
                done = match == termLength;
            }
        }
        // The rest of a chunk after the terminator is lost, as on the serial port.
    }
    // The text is zero-terminated for callers that treat it as a string. The count excludes the
    // zero.
    data[n] = 0;
    if (count)
        *count = n;
    if (found)
        *found = done ? 1 : 0;
    if (buffer)
        *buffer = data;
    else
        PortMemFree(data);
    return kS_OK;
}

// Returns a copy taken under the lock, so it is consistent with concurrent writes.
std::vector<uint8_t> CSimPort::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

void CSimPort::ClearWritten() {
    std::lock_guard lock(m_mutex);
    m_written.clear();
    m_writes.clear();
}

std::vector<std::string> CSimPort::Writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

} // namespace azimbra

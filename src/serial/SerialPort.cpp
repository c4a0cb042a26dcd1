// CSerialPort: settings record, open/close by COM number, non-blocking reads with time stamps,
// writes, the two wake-up breaks, named commands and the read-until-text loop, which sleeps on
// the device between chunks.
#include "serial/SerialPort.h"

#include "platform/Clock.h"
#include "platform/ComPorts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace azimbra {

namespace {

std::mutex g_runnerMutex;
SerialSettingsDialogRunner g_runner;

SerialSettingsDialogRunner CurrentRunner() {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    return g_runner;
}

constexpr int32_t kHardBreak = 0;
constexpr int32_t kSoftBreak = 1;
constexpr uint32_t kBreakHoldMs = 400;
constexpr uint32_t kReadUntilChunk = 100;
// The longest single wait for input inside ReadUntil. Arriving bytes end a wait at once; the
// slice only bounds how late a wait notices that another thread closed or reopened the port.
constexpr uint32_t kWaitSliceMs = 50;

// A new caller-owned buffer holding the bytes.
void* NewCopy(const void* bytes, size_t size) {
    void* p = PortMemAlloc(size);
    if (p)
        std::memcpy(p, bytes, size);
    return p;
}

} // namespace

void SetSerialSettingsDialogRunner(SerialSettingsDialogRunner runner) {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    g_runner = std::move(runner);
}

CSerialPort::CSerialPort() : CSerialPort(CreateSerialDevice()) {}

CSerialPort::CSerialPort(std::unique_ptr<ISerialDevice> device) : m_device(std::move(device)) {}

CSerialPort::~CSerialPort() {
    // The owner closes the port first; an fd or a record left behind would only leak.
    PortMemFree(m_settings);
}

void CSerialPort::Initialize() {
    CLockGuard lock(m_lock);
    PortMemFree(m_settings);
    m_settings = static_cast<SerialSettings*>(PortMemAlloc(kSerialSettingsSize));
    if (m_settings)
        std::memset(m_settings, 0, kSerialSettingsSize);
    m_breakType = kHardBreak;
}

void CSerialPort::Shutdown() {
    CLockGuard lock(m_lock);
    PortMemFree(m_settings);
    m_settings = nullptr;
    m_usedPorts.clear();
    m_usedPorts.shrink_to_fit();
}

bool PortDeviceLost(IPort& port) {
    uint32_t count = 0;
    void* data = nullptr;
    port.Command(kCommandGetDeviceLost, 0, &count, &data, 0, 0, 0, 0);
    int32_t lost = 0;
    if (data && count == sizeof(lost))
        std::memcpy(&lost, data, sizeof(lost));
    PortMemFree(data);
    return lost != 0;
}

bool CSerialPort::DeviceLost() const {
    return m_device->Lost();
}

bool CSerialPort::IsOpen() const {
    CLockGuard lock(m_lock);
    return m_device->IsOpen();
}

int32_t CSerialPort::SetSettings(uint32_t, const SerialSettings* settings, uint32_t) {
    CLockGuard lock(m_lock);
    if (settings && m_settings)
        std::memcpy(m_settings, settings, kSerialSettingsSize);
    return kS_OK;
}

int32_t CSerialPort::GetSettings(uint32_t* size, SerialSettings** settings) {
    CLockGuard lock(m_lock);
    if (!m_settings || !settings)
        return kE_FAIL;
    *settings = static_cast<SerialSettings*>(NewCopy(m_settings, kSerialSettingsSize));
    if (size)
        *size = kSerialSettingsSize;
    return *settings ? kS_OK : ENOMEM;
}

int32_t CSerialPort::ShowSettingsDialog(int32_t show) {
    if (!show)
        return kS_OK;
    SerialDialogValues values;
    {
        CLockGuard lock(m_lock);
        if (!m_settings)
            return kE_FAIL;
        values.portNumber = m_settings->portNumber;
        values.baudRate = m_settings->baudRate;
        values.parity = m_settings->parity;
        values.dataBits = m_settings->dataBits;
        values.stopBits = m_settings->stopBits;
        values.usedPorts = m_usedPorts;
    }
    // The dialog runs without the port's lock: it may take as long as the operator likes.
    SerialSettingsDialogRunner runner = CurrentRunner();
    if (!runner || !runner(values))
        return kE_FAIL;
    CLockGuard lock(m_lock);
    if (!m_settings)
        return kE_FAIL;
    m_settings->portNumber = values.portNumber;
    m_settings->baudRate = values.baudRate;
    m_settings->parity = values.parity;
    m_settings->dataBits = values.dataBits;
    m_settings->stopBits = values.stopBits;
    if (m_device->IsOpen()) {
        Close();
        (void)Open(0, nullptr, 0);
    }
    return kS_OK;
}

int32_t CSerialPort::Open(uint32_t size, const SerialSettings* settings, uint32_t) {
    // The lock covers the closing of a previous device too: another thread must never read from
    // a descriptor that is being closed (its number could already belong to something else).
    CLockGuard lock(m_lock);
    if (m_device->IsOpen())
        m_device->Close();
    if (!m_settings)
        return kE_FAIL;
    if (size != 0 && settings)
        std::memcpy(m_settings, settings, kSerialSettingsSize);
    // Overlapped device handles are never used: reads and writes are synchronous either way.
    const std::string path = ComPortDevicePath(m_settings->portNumber);
    if (path.empty())
        return ENOENT;
    SerialLineSettings line;
    line.baudRate = m_settings->baudRate;
    line.parity = m_settings->parity;
    line.dataBits = m_settings->dataBits;
    line.stopBits = m_settings->stopBits;
    line.flowControl = m_settings->flowControl;
    if (int e = m_device->Open(path, line))
        return e;
    CHighResTimer::ResetBase();
    return kS_OK;
}

int32_t CSerialPort::Close() {
    CLockGuard lock(m_lock);
    m_device->Close();
    return kS_OK;
}

int32_t CSerialPort::ReadStamped(uint32_t maxCount, double* stamp, uint32_t* count,
                                 uint8_t** buffer) {
    uint8_t* bytes = static_cast<uint8_t*>(PortMemAlloc(maxCount));
    uint32_t got = 0;
    double when = 0.0;
    if (bytes) {
        CLockGuard lock(m_lock);
        if (m_device->IsOpen()) {
            const double start = m_timer.GetTime();
            got = static_cast<uint32_t>(m_device->Read(bytes, maxCount));
            if (got > 0)
                when = m_timer.GetStamp(start);
        }
    }
    if (stamp)
        *stamp = when;
    if (count)
        *count = got;
    if (buffer)
        *buffer = bytes;
    else
        PortMemFree(bytes);
    return bytes ? kS_OK : ENOMEM;
}

int32_t CSerialPort::Read(uint32_t maxCount, uint32_t* count, uint8_t** buffer) {
    return ReadStamped(maxCount, nullptr, count, buffer);
}

int32_t CSerialPort::ReadTimed(uint32_t maxCount, double* stamp, uint32_t* count,
                               uint8_t** buffer) {
    return ReadStamped(maxCount, stamp, count, buffer);
}

int32_t CSerialPort::Write(uint32_t count, const uint8_t* bytes) {
    CLockGuard lock(m_lock);
    if (count > 0 && bytes && m_device->IsOpen())
        (void)m_device->Write(bytes, count);
    return kS_OK;
}

int32_t CSerialPort::SendBreak() {
    // The lock is held for each touch of the device, not across the 400 ms hold.
    {
        CLockGuard lock(m_lock);
        if (m_device->IsOpen())
            m_device->PurgeReceive();
    }
    if (m_breakType == kSoftBreak) {
        static const uint8_t kSoft[] = {'=', '=', '=', '=', '=', '=', '='};
        return Write(sizeof(kSoft), kSoft);
    }
    {
        CLockGuard lock(m_lock);
        if (!m_device->IsOpen())
            return kS_OK;
        m_device->SetBreak(true);
    }
    SleepMs(kBreakHoldMs);
    CLockGuard lock(m_lock);
    if (m_device->IsOpen())
        m_device->SetBreak(false);
    return kS_OK;
}

int32_t CSerialPort::GetPortName(char16_t** name) {
    if (!name)
        return kE_FAIL;
    int32_t port = 0;
    {
        CLockGuard lock(m_lock);
        if (m_settings)
            port = m_settings->portNumber;
    }
    char text[40];
    int len = std::snprintf(text, sizeof(text), "Serial Port COM %d", static_cast<int>(port));
    auto* out = static_cast<char16_t*>(PortMemAlloc((size_t(len) + 1) * sizeof(char16_t)));
    if (!out)
        return ENOMEM;
    for (int i = 0; i <= len; ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    *name = out;
    return kS_OK;
}

int32_t CSerialPort::Command(const char16_t* name, uint32_t, uint32_t* count, void** data, uint32_t,
                             uint32_t, uint32_t, uint32_t) {
    if (!name)
        return kS_OK;
    const std::u16string_view command(name);
    // Names are matched exactly, case included; anything else is ignored.
    if (command == u"GetPortType") {
        static const char16_t kType[] = u"Serial";
        if (count && data) {
            *data = NewCopy(kType, sizeof(kType));
            *count = sizeof(kType);
        }
    } else if (command == u"GetPortNumber") {
        int32_t port = 0;
        {
            CLockGuard lock(m_lock);
            if (m_settings)
                port = m_settings->portNumber;
        }
        if (count && data) {
            *data = NewCopy(&port, sizeof(port));
            *count = sizeof(port);
        }
    } else if (command == u"SetUsedPortArray") {
        CLockGuard lock(m_lock);
        const uint32_t length = count ? *count : 0;
        const auto* bytes = (data && *data) ? static_cast<const uint8_t*>(*data) : nullptr;
        if (bytes)
            m_usedPorts.assign(bytes, bytes + length);
        else
            m_usedPorts.clear();
    } else if (command == u"ClearReadBuffer") {
        CLockGuard lock(m_lock);
        if (m_device->IsOpen())
            m_device->PurgeReceive();
    } else if (command == u"SetBreakType") {
        if (count && *count == sizeof(int32_t) && data && *data) {
            int32_t type;
            std::memcpy(&type, *data, sizeof(type));
            // Only the two known types: anything else would leave SendBreak waking nobody.
            if (type == kHardBreak || type == kSoftBreak)
                m_breakType = type;
        }
    } else if (command == u"SetSoftBreak") {
        m_breakType = kSoftBreak;
    } else if (command == u"SetHardBreak") {
        m_breakType = kHardBreak;
    } else if (command == kCommandGetDeviceLost) {
        int32_t lost = 0;
        {
            CLockGuard lock(m_lock);
            lost = m_device->Lost() ? 1 : 0;
        }
        if (count && data) {
            *data = NewCopy(&lost, sizeof(lost));
            *count = sizeof(lost);
        }
    } else if (command == u"GetBreakType") {
        const int32_t type = m_breakType;
        if (count && data) {
            *data = NewCopy(&type, sizeof(type));
            *count = sizeof(type);
        }
    }
    return kS_OK;
}

int32_t CSerialPort::ReadUntil(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                               uint8_t** buffer, uint8_t* found) {
    if (buffer)
        *buffer = nullptr;
    if (found)
        *found = 0;
    bool matched = false;
    const uint32_t start = TickMs();
    const size_t termLength = terminator ? std::strlen(terminator) : 0;
    size_t matchPos = 0;

    size_t capacity = kReadUntilChunk;
    size_t used = 0;
    auto* data = static_cast<uint8_t*>(PortMemAlloc(capacity + 1));
    if (!data) {
        if (count)
            *count = 0;
        return ENOMEM;
    }
    if (buffer)
        *buffer = data;

    // Reads each chunk the moment it is there, and in between sleeps on the device until the
    // next byte arrives or the time limit comes: the callers' fixed waits are tuned to answers
    // that are taken the moment they are complete, and the limit ends the read on its tick.
    while (!matched && static_cast<uint32_t>(TickMs() - start) < timeLimitMs) {
        PortBuffer<uint8_t> chunk;
        uint32_t got = 0;
        Read(kReadUntilChunk, &got, chunk.Out());
        for (uint32_t i = 0; i < got && chunk; ++i) {
            const uint8_t byte = chunk.get()[i];
            if (used == capacity) {
                const size_t grown = capacity * 2;
                auto* bigger = static_cast<uint8_t*>(PortMemAlloc(grown + 1));
                if (!bigger)
                    break; // keep what fits; the caller still gets a valid buffer
                std::memcpy(bigger, data, used);
                PortMemFree(data);
                data = bigger;
                capacity = grown;
                if (buffer)
                    *buffer = data;
            }
            data[used++] = byte;
            if (termLength == 0)
                continue;
            if (byte == static_cast<uint8_t>(terminator[matchPos])) {
                ++matchPos;
            } else {
                // A byte that breaks a partial match starts the match again, and may itself be
                // the terminator's first character: "SSA1" still ends at "SA1", while "S-A1"
                // does not count as "SA1".
                matchPos = (byte == static_cast<uint8_t>(terminator[0])) ? 1 : 0;
            }
            if (matchPos == termLength) {
                matched = true;
                break; // the rest of this chunk is dropped, as the callers expect
            }
        }
        if (got == 0) {
            const uint32_t elapsed = TickMs() - start;
            if (elapsed < timeLimitMs)
                m_device->WaitForInput(std::min(timeLimitMs - elapsed, kWaitSliceMs));
        }
    }
    data[used] = 0;
    if (count)
        *count = static_cast<uint32_t>(used);
    if (found)
        *found = matched ? 1 : 0;
    if (!buffer)
        PortMemFree(data);
    return kS_OK;
}

int32_t CSerialPort::WaitForString(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                                   uint8_t** buffer, uint8_t* found) {
    uint8_t matched = 0;
    int32_t result = ReadUntil(terminator, timeLimitMs, count, buffer, &matched);
    if (found)
        *found = matched;
    return result;
}

} // namespace azimbra

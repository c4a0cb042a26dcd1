// The port interface every exchange with the instrument goes through, and its settings record.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace azimbra {

// Status results of port operations: 0 success, otherwise a system error code or kE_FAIL.
constexpr int32_t kS_OK = 0;
constexpr int32_t kE_FAIL = static_cast<int32_t>(0x80004005u);

#pragma pack(push, 1)
// The port's settings; 25 bytes, packed, little-endian on the wire and in memory.
struct SerialSettings {
    int32_t portNumber;  // the n of COM n
    int32_t baudRate;    // bits per second, given to the device unchanged
    int32_t parity;      // 0 none, 1 even, 2 odd, 3 mark, 4 space
    uint8_t dataBits;    // always 8 in this program
    int32_t stopBits;    // 0 one stop bit, 1 two stop bits
    int32_t flowControl; // 0 none .. 5 XON/XOFF
    int32_t overlapped;  // non-zero asks for an overlapped device; never used
};
#pragma pack(pop)
static_assert(sizeof(SerialSettings) == 25, "SerialSettings is a packed 25-byte record");
constexpr uint32_t kSerialSettingsSize = 25;

// Memory that port operations hand out. The caller owns it and releases it with PortMemFree
// (or, better, lets a PortBuffer do it).
inline void* PortMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
inline void PortMemFree(void* p) { std::free(p); }

// Owns one buffer handed out by a port operation: pass Out() where the operation wants its
// out-pointer; the buffer is released when the holder goes or is filled again.
template <class T> class PortBuffer {
public:
    PortBuffer() = default;
    ~PortBuffer() { PortMemFree(m_p); }
    PortBuffer(const PortBuffer&) = delete;
    PortBuffer& operator=(const PortBuffer&) = delete;
    PortBuffer(PortBuffer&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    PortBuffer& operator=(PortBuffer&& other) noexcept {
        if (this != &other) {
            PortMemFree(m_p);
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }

    T** Out() {
        PortMemFree(m_p);
        m_p = nullptr;
        return &m_p;
    }
    // For operations whose out-parameter is untyped (Command).
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* get() const { return m_p; }
    T* release() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// The port interface. Operations appear in their fixed slot order; every one returns a status.
class IPort {
public:
    virtual ~IPort() = default;

    // Slot 0: copies the 25-byte record (size is ignored; a null record changes nothing).
    virtual int32_t SetSettings(uint32_t size, const SerialSettings* settings,
                                uint32_t reserved) = 0;
    // Slot 1: size 25 and a new copy of the record, owned by the caller.
    virtual int32_t GetSettings(uint32_t* size, SerialSettings** settings) = 0;
    // Slot 2: runs the serial settings dialog when show is non-zero; kE_FAIL when cancelled.
    virtual int32_t ShowSettingsDialog(int32_t show) = 0;
    // Slot 3: with size non-zero the given record replaces the stored one first.
    virtual int32_t Open(uint32_t size, const SerialSettings* settings, uint32_t reserved) = 0;
    // Slot 4
    virtual int32_t Close() = 0;
    // Slot 5: never waits; hands out a buffer of maxCount bytes even when nothing arrived.
    virtual int32_t Read(uint32_t maxCount, uint32_t* count, uint8_t** buffer) = 0;
    // Slot 6
    virtual int32_t Write(uint32_t count, const uint8_t* bytes) = 0;
    // Slot 7: wakes the instrument with the current break type.
    virtual int32_t SendBreak() = 0;
    // Slot 8: a new text "Serial Port COM n".
    virtual int32_t GetPortName(char16_t** name) = 0;
    // Slot 9: a named command; count and data are in/out as the command says.
    virtual int32_t Command(const char16_t* name, uint32_t reserved, uint32_t* count, void** data,
                            uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                            uint32_t reserved4) = 0;
    // Slot 10: as Read, with the time stamp of the read in seconds (0.0 when nothing arrived).
    virtual int32_t ReadTimed(uint32_t maxCount, double* stamp, uint32_t* count,
                              uint8_t** buffer) = 0;
    // Slot 11: as ReadUntil; the found flag is copied into the caller's byte.
    virtual int32_t WaitForString(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                                  uint8_t** buffer, uint8_t* found) = 0;
    // Slot 12: reads until the terminator has arrived or the time limit has passed; the buffer
    // holds what arrived, NUL-terminated, and is always handed out.
    virtual int32_t ReadUntil(const char* terminator, uint32_t timeLimitMs, uint32_t* count,
                              uint8_t** buffer, uint8_t* found) = 0;
};

} // namespace azimbra

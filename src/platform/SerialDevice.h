// The serial device under a COM port: open, configure, non-blocking read, a wait for input,
// time-limited write, purge and break. POSIX termios in SerialDevice.cpp; the Win32 comm API in
// SerialDeviceWin32.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace azimbra {

// The line settings a device is opened with; the values are those of the port's settings record.
struct SerialLineSettings {
    int32_t baudRate = 9600; // bits per second; <= 0 keeps the device's rate
    int32_t parity = 0;      // 0 none, 1 even, 2 odd, 3 mark, 4 space; other keeps the device's
    uint8_t dataBits = 8;    // 5..8; other keeps the device's
    int32_t stopBits = 0;    // 0 one, 1 two; other keeps the device's
    int32_t flowControl = 0; // 0 none, 1..4 hardware handshakes, 5 XON/XOFF; other keeps
};

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;
    // Opens the device exclusively and configures it. 0, or a system error code (errno).
    virtual int Open(const std::string& path, const SerialLineSettings& settings) = 0;
    // Discards both directions and closes; harmless when closed or when the device is gone.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Never waits: the bytes the driver holds, up to maxCount; 0 when none (or closed, or gone).
    virtual size_t Read(uint8_t* bytes, size_t maxCount) = 0;
    // Sleeps until the driver holds bytes to read or timeoutMs (real time) have passed; returns
    // at once when bytes are already there. May return early (the device went away, a signal);
    // a closed or vanished device sleeps the whole time. Called without the port's lock, beside
    // another thread's reads, writes and even Close: it never takes bytes and never blocks them.
    virtual void WaitForInput(uint32_t timeoutMs) = 0;
    // Waits at most 500 ms per byte + 8000 ms; false when not everything went out.
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
    virtual void PurgeReceive() = 0;
    // Raises or clears the break condition on the line. A pseudo-terminal has no line to hold in
    // break: raising sends one 0x00 byte instead, which is what a UART receiver makes of a break.
    virtual void SetBreak(bool on) = 0;
    // True once the device has gone away under an open handle (adapter unplugged, pty master
    // closed); stays true until the next Open.
    virtual bool Lost() const = 0;
};

// The operating system's serial device.
std::unique_ptr<ISerialDevice> CreateSerialDevice();

} // namespace azimbra

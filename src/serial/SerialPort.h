// CSerialPort: the serial implementation of IPort over the platform's serial device, and the hook
// through which the serial settings dialog is run.
#pragma once
#include "platform/CriticalSection.h"
#include "platform/SerialDevice.h"
#include "serial/HighResTimer.h"
#include "serial/IPort.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace azimbra {

// The values the serial settings dialog works on: copied in before it runs and back after OK.
struct SerialDialogValues {
    int32_t portNumber = 0;
    int32_t baudRate = 9600;
    int32_t parity = 0;
    uint8_t dataBits = 8;
    int32_t stopBits = 0;
    std::vector<uint8_t> usedPorts; // numbers other parts of the program already use
};

// Runs the dialog modally on the values; true when it ended with OK. The dialog layer registers
// one at start-up; without one, ShowSettingsDialog fails as if cancelled.
using SerialSettingsDialogRunner = std::function<bool(SerialDialogValues& values)>;
void SetSerialSettingsDialogRunner(SerialSettingsDialogRunner runner);

// The port command that hands out a 4-byte flag: 1 when the device went away under the open port.
inline constexpr char16_t kCommandGetDeviceLost[] = u"GetDeviceLost";

// Asks any port whether its device has gone away (adapter unplugged); false when the port
// does not know the command.
bool PortDeviceLost(IPort& port);

class CSerialPort : public IPort {
public:
    CSerialPort();
    // With another device (tests).
    explicit CSerialPort(std::unique_ptr<ISerialDevice> device);
    // Does not close the port (its owner closes it first), but releases what it still holds.
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // A zeroed settings record and the hard break type; before SetSettings.
    void Initialize();
    // Frees the settings record and the used-port array; only destruction may follow.
    void Shutdown();

    // True when the device went away under the open port (adapter unplugged, pty closed):
    // reads then bring nothing and writes are dropped until the next Open.
    bool DeviceLost() const;
    bool IsOpen() const;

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

private:
    int32_t ReadStamped(uint32_t maxCount, double* stamp, uint32_t* count, uint8_t** buffer);

    SerialSettings* m_settings = nullptr;
    std::unique_ptr<ISerialDevice> m_device;
    CHighResTimer m_timer;
    mutable CCriticalSection m_lock;
    std::vector<uint8_t> m_usedPorts;
    std::atomic<int32_t> m_breakType{0}; // 0 hard, 1 soft
};

} // namespace azimbra

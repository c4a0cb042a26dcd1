// CSerialConfigDlg: the operator's choice of COM port, baud rate, data bits, parity and stop
// bits, run by the serial port's settings dialog operation.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ComPorts.h"
#include "gui/Dialog.h"
#include "serial/SerialPort.h"

namespace azimbra {

class CSerialConfigDlg : public CDialog {
public:
    // layout: where COM numbers are looked up; the program's own when not given.
    explicit CSerialConfigDlg(std::optional<ComPortLayout> layout = std::nullopt);

    // The values the dialog starts from; read them back after an OK.
    void SetValues(const SerialDialogValues& values);
    SerialDialogValues Values() const;

    void OnCommand(int id, int notification) override;
    // Reads the list selections into the values; false (after a beep and with the focus on the
    // list) at the first list that has none.
    bool ReadSelections();
    void OnBaudChange();

    static constexpr int kBaudCount = 9;
    static const char16_t* const kBaudTexts[kBaudCount];

protected:
    bool OnInitDialog() override;

private:
    // The five list indices in the order port, baud, data bits, parity, stop bits; -1 where a
    // list has no selection. Stops at the first list without one.
    bool ReadIndices(int (&indices)[5]);

    std::optional<ComPortLayout> m_layout;
    std::u16string m_parityTexts[5];
    int m_portIndex = 0;
    int32_t m_portNumber = 0;
    int m_baudIndex = 4;
    int32_t m_baudRate = 9600;
    int m_dataBitsIndex = 0;
    uint8_t m_dataBits = 8;
    int32_t m_parity = 0;
    int32_t m_stopBits = 0;
    std::vector<uint8_t> m_usedPorts;
};

// Runs the dialog on the port's values; true after OK. Registered with the serial port at
// start-up so that "Comm. Port" shows this dialog.
bool RunSerialConfigDialog(SerialDialogValues& values);

} // namespace azimbra

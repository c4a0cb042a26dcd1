// The serial settings dialog: lists of present ports and line settings, and the rules by which
// their selections become the port's values.
#include "app/SerialConfigDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <cstdio>
#include <type_traits>

#include "app/CommandLine.h"
#include "app/MainTemplates.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"
#include "gui/MessageBox.h"
#include "serial/PortEnumeration.h"

namespace azimbra {

namespace sd = serial_dlg;

// The nine rates in ascending order. A baud list index is an index into this table, and
// OnBaudChange turns the chosen text into the rate with LeadingInteger.
const char16_t* const CSerialConfigDlg::kBaudTexts[kBaudCount] = {
    u"300", u"1200", u"2400", u"4800", u"9600", u"19200", u"38400", u"57600", u"115200"};

namespace {
// The lists in the order that ReadIndices and the remembered-selection check walk them, so
// indices[i] always belongs to kListIds[i].
constexpr int kListIds[5] = {sd::kPortList, sd::kBaudList, sd::kDataBitsList, sd::kParityList,
                             sd::kStopBitsList};
// Entries of the four fixed lists; an index outside its table is never used.
constexpr int kDataBitsCount = 1;
constexpr int kParityCount = 5;
constexpr int kStopBitsCount = 2;

bool InTable(int index, int count) {
    return index >= 0 && index < count;
}
} // namespace

CSerialConfigDlg::CSerialConfigDlg(std::optional<ComPortLayout> layout)
    : CDialog(SerialConfigTemplate()), m_layout(std::move(layout)) {
    // Loads the parity names from five consecutive string ids starting at kParityNone, cut to 19
    // UTF-16 units. Their list position is the parity value itself.
    for (int i = 0; i < 5; ++i) {
        // Each parity text has room for 19 characters.
        std::u16string text = LoadLocalizedString(ids::kParityNone + static_cast<uint32_t>(i));
        if (text.size() > 19)
            text.resize(19);
        m_parityTexts[i] = std::move(text);
    }
}

void CSerialConfigDlg::SetValues(const SerialDialogValues& values) {
    m_portNumber = values.portNumber;
    m_baudRate = values.baudRate;
    m_dataBits = values.dataBits;
    m_parity = values.parity;
    m_stopBits = values.stopBits;
    m_usedPorts = values.usedPorts;
}

SerialDialogValues CSerialConfigDlg::Values() const {
    SerialDialogValues v;
    v.portNumber = m_portNumber;
    v.baudRate = m_baudRate;
    v.dataBits = m_dataBits;
    v.parity = m_parity;
    v.stopBits = m_stopBits;
    v.usedPorts = m_usedPorts;
    return v;
}

bool CSerialConfigDlg::OnInitDialog() {
    SetTitle(LoadLocalizedString(ids::kSerialSettingsTitle));
    SetItemText(kIdOk, LoadLocalizedString(ids::kOk));
    SetItemText(kIdCancel, LoadLocalizedString(ids::kCancel));
    SetItemText(sd::kGroup, LoadLocalizedString(ids::kCommSettings));
    SetItemText(sd::kPortLabel, LoadLocalizedString(ids::kCommPort));
    SetItemText(sd::kBaudLabel, LoadLocalizedString(ids::kBaudrate));
    SetItemText(sd::kDataBitsLabel, LoadLocalizedString(ids::kDatabits));
    SetItemText(sd::kParityLabel, LoadLocalizedString(ids::kParity));
    SetItemText(sd::kStopBitsLabel, LoadLocalizedString(ids::kStopbits));

    ResetList(sd::kPortList);
    // Without a layout passed to the constructor, the program's default serves for the port
    // lookup, the display names and the device paths alike.
    const ComPortLayout layout = m_layout ? *m_layout : DefaultComPortLayout();
    const auto available = EnumerateSerialPorts(m_portNumber, m_usedPorts, layout);
    // Lists only ports flagged in the available table; port n is at available[n - 1]. If
    // m_portNumber is not among them, m_portIndex keeps its earlier value and the check below uses
    // that index.
    for (int n = 1; n <= kMaxComPort; ++n) {
        if (!available[static_cast<size_t>(n - 1)])
            continue;
        char entry[16];
        std::snprintf(entry, sizeof entry, "COM %d", n);
        std::u16string text = NarrowToUtf16(entry);
        // The device behind the number in brackets, so that it cannot be read as a second
        // number; the whole path in the entry's tip.
        const std::string name = ComPortDisplayName(n, layout);
        if (!name.empty())
            text += u" (" + NarrowToUtf16(name) + u")";
        const int index = AddListItem(sd::kPortList, text);
        SetListItemTip(sd::kPortList, index, NarrowToUtf16(ComPortDevicePath(n, layout)));
        if (n == m_portNumber) {
            SetListSelection(sd::kPortList, index);
            m_portIndex = index;
        }
    }

    ResetList(sd::kBaudList);
    for (int i = 0; i < kBaudCount; ++i) {
        const int index = AddListItem(sd::kBaudList, kBaudTexts[i]);
        // The stored rate picks its row, e.g. 9600 matches row 4; a rate not in the table leaves
        // m_baudIndex as it was.
        if (LeadingInteger(std::u16string_view(kBaudTexts[i])) == m_baudRate) {
            SetListSelection(sd::kBaudList, index);
            m_baudIndex = index;
        }
    }

    ResetList(sd::kDataBitsList);
    const int eight = AddListItem(sd::kDataBitsList, u"8");
    // Only 8 data bits are offered; any other m_dataBits selects nothing here and leaves
    // m_dataBitsIndex as it was.
    if (m_dataBits == 8) {
        SetListSelection(sd::kDataBitsList, eight);
        m_dataBitsIndex = eight;
    }

    ResetList(sd::kParityList);
    static_assert(std::extent_v<decltype(m_parityTexts)> == kParityCount);
    for (const std::u16string& text : m_parityTexts)
        AddListItem(sd::kParityList, text);
    // m_parity and m_stopBits are list indices themselves: parity 0 selects the first name and
    // stop bits 0 selects "1".
    SetListSelection(sd::kParityList, m_parity);

    ResetList(sd::kStopBitsList);
    AddListItem(sd::kStopBitsList, u"1");
    AddListItem(sd::kStopBitsList, u"2");
    SetListSelection(sd::kStopBitsList, m_stopBits);

    // Re-applies all five remembered indices. At the first one its list cannot select, the dialog
    // beeps and focuses that list, and the later lists keep what was set above.
    const int remembered[5] = {m_portIndex, m_baudIndex, m_dataBitsIndex, m_parity, m_stopBits};
    for (int i = 0; i < 5; ++i) {
        if (!SetListSelection(kListIds[i], remembered[i])) {
            Beep();
            SetFocusItem(kListIds[i]);
            break;
        }
    }
    // The number, not the end of the device name, is what a narrow field must show.
    if (auto* widget = static_cast<QWidget*>(NativeWindow()))
        for (QComboBox* combo : widget->findChildren<QComboBox*>())
            if (QLineEdit* edit = combo->lineEdit())
                edit->setCursorPosition(0);
    return true;
}

bool CSerialConfigDlg::ReadIndices(int (&indices)[5]) {
    // Every entry starts at -1, so after an early stop the caller sees -1 for each list not
    // reached.
    for (int& index : indices)
        index = -1;
    for (int i = 0; i < 5; ++i) {
        indices[i] = GetListSelection(kListIds[i]);
        if (indices[i] < 0) {
            Beep();
            SetFocusItem(kListIds[i]);
            return false;
        }
    }
    return true;
}

bool CSerialConfigDlg::ReadSelections() {
    int indices[5];
    const bool complete = ReadIndices(indices);
    if (indices[0] >= 0) {
        m_portIndex = indices[0];
        const std::u16string text = GetListItemText(sd::kPortList, indices[0]);
        // The port number is read from the entry text after "COM", so "COM 12 (name)" gives 12;
        // the bracketed device name after it is not parsed.
        if (text.size() > 3)
            m_portNumber = LeadingInteger(std::u16string_view(text).substr(3));
    }
    // An empty port list leaves the port that was set: OK must not turn it into COM 0.
    if (InTable(indices[1], kBaudCount))
        m_baudIndex = indices[1];
    if (InTable(indices[2], kDataBitsCount))
        m_dataBitsIndex = indices[2];
    if (InTable(indices[3], kParityCount))
        m_parity = indices[3];
    if (InTable(indices[4], kStopBitsCount))
        m_stopBits = indices[4];
    // A value changes only for an index inside its table, so a list left at -1 keeps its earlier
    // value. Only the baud index is stored here; the rate itself was already taken by OnBaudChange
    // when the selection changed.
    return complete;
}

void CSerialConfigDlg::OnBaudChange() {
    int indices[5];
    ReadIndices(indices);
    // ReadIndices stops at the first list without a selection. With no port selected, indices[1]
    // stays -1 and the rate is kept; choosing the same row again changes nothing.
    if (InTable(indices[1], kBaudCount) && indices[1] != m_baudIndex) {
        m_baudIndex = indices[1];
        m_baudRate = LeadingInteger(std::u16string_view(kBaudTexts[indices[1]]));
    }
}

void CSerialConfigDlg::OnCommand(int id, int notification) {
    if (id == kIdOk) {
        // The dialog closes even when ReadSelections meets a list without a selection; the values
        // read before that list are kept.
        ReadSelections();
        EndDialog(kIdOk);
    } else if (id == kIdCancel) {
        EndDialog(kIdCancel);
    } else if (id == sd::kBaudList && notification == kNotifySelChange) {
        OnBaudChange();
    }
}

// Values are copied back only after OK; any other end leaves the caller's values untouched.
bool RunSerialConfigDialog(SerialDialogValues& values) {
    CSerialConfigDlg dialog;
    dialog.SetValues(values);
    if (dialog.DoModal() != kIdOk)
        return false;
    values = dialog.Values();
    return true;
}

} // namespace azimbra

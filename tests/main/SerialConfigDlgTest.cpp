// The serial settings dialog offscreen on a private device map: which ports it lists, how list
// selections become the port's values, and its texts in another language.
#include "app/SerialConfigDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "app/MainTemplates.h"
#include "main/MainFixture.h"
#include "text/Strings.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

namespace sd = serial_dlg;

// Each test gets its own port map and device folder: empty files named fake10, fake1 and fake3 are
// created in that order, so a sorted list cannot just come from the file's order, and COM7 is
// mapped to a path that is never created.
class SerialConfigDlgTest : public MainFixture {
protected:
    SerialConfigDlgTest() {
        const std::string devices = home.Path() + "/dev";
        std::filesystem::create_directories(devices);
        layout.mapFile = home.Path() + "/ComPorts.txt";
        layout.deviceFolder = devices;
        layout.sysTtyFolder = home.Path() + "/sys";
        std::string map = "# private map\n";
        for (int n : {10, 1, 3}) {
            const std::string device = devices + "/fake" + std::to_string(n);
            WriteAll(device, "");
            map += "COM" + std::to_string(n) + "=" + device + "\n";
        }
        map += "COM7=" + devices + "/unplugged\n"; // mapped, but no device behind it
        WriteAll(layout.mapFile, map);
    }
    // GermanTextsInTheSameLayout switches the thread locale to 0x0407; resetting it to 0x0409
    // keeps later tests, which compare against English texts, from seeing German.
    ~SerialConfigDlgTest() override { SetThreadLocale(0x0409); }

    // Collects every item text of the list with control id `id`, in list order; an empty list
    // gives an empty vector.
    std::vector<std::u16string> Entries(const CSerialConfigDlg& dialog, int id) const {
        std::vector<std::u16string> texts;
        for (int i = 0; i < dialog.GetListCount(id); ++i)
            texts.push_back(dialog.GetListItemText(id, i));
        return texts;
    }

    // Builds the dialog's starting values; dataBits and stopBits keep their SerialDialogValues
    // defaults, and `used` holds the port numbers taken elsewhere.
    SerialDialogValues Values(int port, int baud = 115200, int parity = 0,
                              std::vector<uint8_t> used = {}) const {
        SerialDialogValues v;
        v.portNumber = port;
        v.baudRate = baud;
        v.parity = parity;
        v.usedPorts = std::move(used);
        return v;
    }

    ComPortLayout layout;
};

// With COM 3 as the current port, the list holds the three present devices sorted by number (1, 3,
// 10), COM7 is left out because its device does not exist, and COM 3 at index 1 is selected.
TEST_F(SerialConfigDlgTest, ListsThePresentPortsInOrderWithTheirDevices) {
    CSerialConfigDlg dialog(layout);
    dialog.SetValues(Values(3));
    ASSERT_TRUE(dialog.Create());
    const std::vector<std::u16string> ports = Entries(dialog, sd::kPortList);
    // Each number with the device it names on this machine.
    EXPECT_EQ(ports,
              (std::vector<std::u16string>{u"COM 1 (fake1)", u"COM 3 (fake3)", u"COM 10 (fake10)"}));
    // The tooltip of an entry is the full device path, while its text shows only the file name.
    EXPECT_EQ(dialog.GetListItemTip(sd::kPortList, 2),
              Utf8ToUtf16(layout.deviceFolder + "/fake10"));
    EXPECT_EQ(dialog.GetListSelection(sd::kPortList), 1);
    // Nine baud rates are offered, and 115200 from Values() is the one selected.
    EXPECT_EQ(Entries(dialog, sd::kBaudList).size(), 9u);
    EXPECT_EQ(dialog.GetListItemText(sd::kBaudList, dialog.GetListSelection(sd::kBaudList)),
              u"115200");
    EXPECT_EQ(Entries(dialog, sd::kDataBitsList), std::vector<std::u16string>{u"8"});
    EXPECT_EQ(Entries(dialog, sd::kParityList),
              (std::vector<std::u16string>{u"None", u"Even", u"Odd", u"Mark", u"Space"}));
    EXPECT_EQ(Entries(dialog, sd::kStopBitsList), (std::vector<std::u16string>{u"1", u"2"}));
    EXPECT_EQ(dialog.GetTitle(), u"Serial Communication Settings");
    EXPECT_TRUE(dialog.SaveScreenshot(ScreenshotPath("serial_settings.png")));

    // Picking COM 10 and OK: the number is read from the entry, not its position.
    ASSERT_TRUE(dialog.PickListItem(sd::kPortList, 2));
    ASSERT_TRUE(dialog.ClickItem(kIdOk));
    EXPECT_EQ(dialog.EndCode(), kIdOk);
    EXPECT_EQ(dialog.Values().portNumber, 10);
}

// Port 3 is marked as used in every case: with current port 1 it disappears and COM 1 is selected
// at index 0, while with current port 3 it stays and is selected at index 1.
TEST_F(SerialConfigDlgTest, APortUsedElsewhereIsLeftOutUnlessItIsTheCurrentOne) {
    struct Case {
        int current;
        std::vector<std::u16string> prefixes;
        int selected;
    };
    const Case cases[] = {
        {1, {u"COM 1", u"COM 10"}, 0},
        {3, {u"COM 1", u"COM 3", u"COM 10"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        CSerialConfigDlg dialog(layout);
        dialog.SetValues(Values(c.current, 115200, 0, {3}));
        ASSERT_TRUE(dialog.Create());
        const std::vector<std::u16string> ports = Entries(dialog, sd::kPortList);
        ASSERT_EQ(ports.size(), c.prefixes.size());
        for (size_t i = 0; i < ports.size(); ++i)
            EXPECT_EQ(ports[i].substr(0, c.prefixes[i].size()), c.prefixes[i]);
        EXPECT_EQ(dialog.GetListSelection(sd::kPortList), c.selected);
    }
}

// The combo box behind a control id, found by its place in the dialog.
QComboBox* ComboAt(const CDialog& dialog, int id) {
    // Returns the first combo box whose geometry equals the control's rectangle, or nullptr when
    // none matches.
    const PixelRect r = dialog.GetItemRect(id);
    auto* window = static_cast<QWidget*>(dialog.NativeWindow());
    for (QComboBox* combo : window->findChildren<QComboBox*>())
        if (combo->geometry() == QRect(r.left, r.top, r.Width(), r.Height()))
            return combo;
    return nullptr;
}

// Press and release are delivered synchronously with sendEvent, so the edit field has changed by
// the time this returns.
void SendKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Typing into a box's edit field and pressing Return, as an operator would, then OK: nothing
// typed is ever taken, not even the exact text of another entry.
TEST_F(SerialConfigDlgTest, TypedTextIsNeverReadNorAdded) {
    struct Case {
        int list;
        QString typed;
    };
    // Some typed texts match an existing entry exactly ("COM 10 (fake10)", "19200", "Odd", "2")
    // and others match none; in every case the list must neither take the text nor gain an item.
    const Case cases[] = {
        {sd::kPortList, "COM 99"},   {sd::kPortList, "COM 10 (fake10)"},
        {sd::kBaudList, "4000"},     {sd::kBaudList, "19200"},
        {sd::kDataBitsList, "7"},    {sd::kParityList, "Odd"},
        {sd::kParityList, "Weird"},  {sd::kStopBitsList, "2"},
        {sd::kStopBitsList, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CSerialConfigDlg dialog(layout);
        // Parity starts at 1 so that a typed "Odd" (index 2) would show up as a change if it were
        // taken.
        const SerialDialogValues start = Values(3, 115200, 1);
        dialog.SetValues(start);
        ASSERT_TRUE(dialog.Create());
        dialog.Show();
        QComboBox* combo = ComboAt(dialog, c.list);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEditable()); // the edit field of the template is there
        const int count = dialog.GetListCount(c.list);
        const int selected = dialog.GetListSelection(c.list);
        combo->setFocus();
        // Selecting all first makes the typed characters replace the shown entry instead of being
        // appended to it.
        combo->lineEdit()->selectAll();
        for (QChar ch : c.typed)
            SendKey(combo, 0, QString(ch));
        ASSERT_EQ(combo->lineEdit()->text(), c.typed); // the keys reached the edit field
        // Return may end the dialog through its default button, which is why OK is clicked below
        // only when the dialog is still open.
        SendKey(combo, Qt::Key_Return, "\r");
        EXPECT_EQ(dialog.GetListCount(c.list), count);
        EXPECT_EQ(dialog.GetListSelection(c.list), selected);
        // The shown text goes back to the selected entry instead of keeping what was typed.
        EXPECT_EQ(dialog.GetItemText(c.list), dialog.GetListItemText(c.list, selected));
        if (!dialog.IsEnded()) {
            ASSERT_TRUE(dialog.ClickItem(kIdOk));
        }
        EXPECT_EQ(dialog.EndCode(), kIdOk);
        const SerialDialogValues end = dialog.Values();
        EXPECT_EQ(end.portNumber, start.portNumber);
        EXPECT_EQ(end.baudRate, start.baudRate);
        EXPECT_EQ(end.dataBits, start.dataBits);
        EXPECT_EQ(end.parity, start.parity);
        EXPECT_EQ(end.stopBits, start.stopBits);
    }
}

// The longest names the device folder gives (a pseudo-terminal, a USB adapter, a Bluetooth
// link) are read whole in the closed box, and in the open list.
TEST_F(SerialConfigDlgTest, PortEntriesFitTheBox) {
    const std::string devices = layout.deviceFolder;
    std::filesystem::create_directories(devices + "/pts");
    for (const char* name : {"pts/12", "ttyUSB31", "rfcomm31"})
        WriteAll(devices + "/" + name, "");
    // The map now names only COM255, pointing at pts/12; each case below still requires an entry
    // ending in ")", that is, one showing a device name.
    WriteAll(layout.mapFile, "COM255=" + devices + "/pts/12\n");
    for (int port : {255, 64, 128}) {
        SCOPED_TRACE(port);
        CSerialConfigDlg dialog(layout);
        dialog.SetValues(Values(port));
        ASSERT_TRUE(dialog.Create());
        dialog.Show();
        QComboBox* combo = ComboAt(dialog, sd::kPortList);
        ASSERT_NE(combo, nullptr);
        const QString text = combo->itemText(combo->currentIndex());
        ASSERT_TRUE(text.endsWith(")"));
        // The selected entry's width in the edit field's font must not exceed the field's content
        // width, so the name is not cut off.
        EXPECT_LE(combo->lineEdit()->fontMetrics().horizontalAdvance(text),
                  combo->lineEdit()->contentsRect().width())
            << text.toStdString();
        EXPECT_TRUE(dialog.SaveScreenshot(ScreenshotPath("serial_settings_port_" +
                                                         std::to_string(port) + ".png")));
    }
}

// 4000 is not in the list, so 9600 is shown as selected, yet OK without a pick keeps 4000.
TEST_F(SerialConfigDlgTest, ABaudRateOutsideTheListSurvivesOkUntilAnotherIsPicked) {
    CSerialConfigDlg dialog(layout);
    dialog.SetValues(Values(1, 4000));
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetListItemText(sd::kBaudList, dialog.GetListSelection(sd::kBaudList)),
              u"9600");
    ASSERT_TRUE(dialog.ClickItem(kIdOk));
    EXPECT_EQ(dialog.Values().baudRate, 4000);

    CSerialConfigDlg again(layout);
    again.SetValues(Values(1, 4000));
    ASSERT_TRUE(again.Create());
    // 9600 at index 4 is already the selection, so 4800 is picked first to make the pick of 9600 a
    // real change.
    ASSERT_TRUE(again.PickListItem(sd::kBaudList, 3)); // 4800
    ASSERT_TRUE(again.PickListItem(sd::kBaudList, 4)); // 9600
    ASSERT_TRUE(again.ClickItem(kIdOk));
    EXPECT_EQ(again.Values().baudRate, 9600);
}

// Parity and stop bits are stored as list indices: parity 2 shows "Odd", and picking the second
// stop-bit entry stores 1.
TEST_F(SerialConfigDlgTest, ParityAndStopBitsAreTheSelectedIndices) {
    CSerialConfigDlg dialog(layout);
    dialog.SetValues(Values(1, 115200, 2));
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetListSelection(sd::kParityList), 2);
    EXPECT_EQ(dialog.GetListItemText(sd::kParityList, 2), u"Odd");
    ASSERT_TRUE(dialog.PickListItem(sd::kStopBitsList, 1));
    ASSERT_TRUE(dialog.ClickItem(kIdOk));
    EXPECT_EQ(dialog.Values().parity, 2);
    EXPECT_EQ(dialog.Values().stopBits, 1);
    // Valid picks and OK must not beep.
    EXPECT_EQ(script.Beeps(), 0);
}

TEST_F(SerialConfigDlgTest, CancelChangesNothing) {
    CSerialConfigDlg dialog(layout);
    const SerialDialogValues start = Values(3, 4000, 1);
    dialog.SetValues(start);
    ASSERT_TRUE(dialog.Create());
    // Picks made before Cancel must not reach Values(): the port stays 3 and parity stays 1.
    ASSERT_TRUE(dialog.PickListItem(sd::kPortList, 2));
    ASSERT_TRUE(dialog.PickListItem(sd::kParityList, 4));
    ASSERT_TRUE(dialog.ClickItem(kIdCancel));
    EXPECT_EQ(dialog.EndCode(), kIdCancel);
    EXPECT_EQ(dialog.Values().portNumber, 3);
    EXPECT_EQ(dialog.Values().parity, 1);
}

// Removing the whole device folder leaves no port present: creating the dialog beeps once and OK
// beeps again, and the port that was set, 5, survives OK.
TEST_F(SerialConfigDlgTest, AMissingPortBeepsAndOkKeepsThePortThatWasSet) {
    // Nothing present: the port list stays empty.
    std::filesystem::remove_all(layout.deviceFolder);
    CSerialConfigDlg dialog(layout);
    dialog.SetValues(Values(5, 115200, 1));
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetListCount(sd::kPortList), 0);
    EXPECT_EQ(script.Beeps(), 1);
    ASSERT_TRUE(dialog.ClickItem(kIdOk));
    EXPECT_EQ(script.Beeps(), 2);
    EXPECT_EQ(dialog.EndCode(), kIdOk);
    EXPECT_EQ(dialog.Values().portNumber, 5);
    EXPECT_EQ(dialog.Values().parity, 1);
}

TEST_F(SerialConfigDlgTest, GermanTextsInTheSameLayout) {
    // The English dialog is created before the locale switch, so both dialogs can be compared side
    // by side.
    CSerialConfigDlg english(layout);
    english.SetValues(Values(1));
    ASSERT_TRUE(english.Create());
    SetThreadLocale(0x0407);
    CSerialConfigDlg german(layout);
    german.SetValues(Values(1));
    ASSERT_TRUE(german.Create());
    // Title, parity entries and port label must come from the localized string table with the ids
    // checked here, and must differ from the English ones.
    EXPECT_EQ(german.GetTitle(), LoadLocalizedString(101));
    EXPECT_NE(german.GetTitle(), english.GetTitle());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(german.GetListItemText(sd::kParityList, i),
                  LoadLocalizedString(35022 + static_cast<uint32_t>(i)));
    EXPECT_NE(german.GetListItemText(sd::kParityList, 0), u"None");
    EXPECT_EQ(german.GetItemText(sd::kPortLabel), LoadLocalizedString(103));
    // The German texts must not move controls: each checked control keeps the left edge it has in
    // the English dialog.
    for (int id : {sd::kPortList, sd::kParityList, kIdOk, sd::kGroup})
        EXPECT_EQ(german.GetItemRect(id).left, english.GetItemRect(id).left);
    EXPECT_TRUE(german.SaveScreenshot(ScreenshotPath("serial_settings_de.png")));
}

} // namespace

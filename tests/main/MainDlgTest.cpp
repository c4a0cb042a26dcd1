// The main window offscreen: what it shows, what reaches the settings file, break type, log-file
// question, whole calibrations with their results dispatch, and the automatic run.
#include <sys/stat.h>

#include <QObject>
#include <QTimer>

#include <regex>

#include "app/MainDlg.h"
#include "app/MainTemplates.h"
#include "app/Unattended.h"
#include "main/MainFixture.h"
#include "text/Text.h"
#include "serial/SerialPort.h"
#include "ui/CompassPage.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

namespace md = main_dlg;

// The destructor clears the settings-dialog runner so one set by a test cannot reach the next
// test.
class MainDlgTest : public MainFixture {
protected:
    ~MainDlgTest() override { SetSerialSettingsDialogRunner(nullptr); }

    std::vector<std::string> WrittenCommands(const CSimPort& port) const { return port.Writes(); }
};

// With no settings file the window shows COM1, 115200, the default results path under Documents,
// and a soft break.
TEST_F(MainDlgTest, FirstStartShowsTheSettingsDefaultsAndSoftBreak) {
    CMainDlg dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetItemText(md::kPort), u"COM1");
    EXPECT_EQ(dialog.GetItemText(md::kBaud), u"115200");
    EXPECT_EQ(Utf16ToNarrow(dialog.GetItemText(md::kLogPath)),
              home.Path() + "/Documents/AzimbraResults.txt");
    EXPECT_TRUE(dialog.IsChecked(md::kSoft));
    EXPECT_FALSE(dialog.IsChecked(md::kHard));
    EXPECT_TRUE(dialog.SaveScreenshot(ScreenshotPath("main_window.png")));

    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    EXPECT_TRUE(about.SaveScreenshot(ScreenshotPath("about_box.png")));
    // OnCommand ends the about box with the command id as its end code, here 7.
    about.OnCommand(7, 0);
    EXPECT_EQ(about.EndCode(), 7);
}

// Both cases change the port to 3 in the settings dialog; cancel ends with 2 and leaves 1 in the
// file, Close ends with 1 and stores 3.
TEST_F(MainDlgTest, OnlyCloseStoresAPortChangedInTheSettingsDialog) {
    struct Case {
        bool close;
        int endCode;
        int storedPort;
    };
    for (const Case c : {Case{false, 2, 1}, Case{true, 1, 3}}) {
        SCOPED_TRACE(c.close ? "Close" : "cancel");
        // Removes the settings file and resets its path so each case starts from the defaults.
        std::filesystem::remove(ConfigFile());
        ResetConfigFilePath(); // the next start creates it afresh
        // Stands in for the user choosing COM3 at 9600 and accepting the dialog.
        SetSerialSettingsDialogRunner([](SerialDialogValues& values) {
            values.portNumber = 3;
            values.baudRate = 9600;
            return true;
        });
        CMainDlg dialog;
        ASSERT_TRUE(dialog.Create());
        dialog.OnCommPort();
        EXPECT_EQ(dialog.GetItemText(md::kPort), u"COM3");
        EXPECT_EQ(dialog.GetItemText(md::kBaud), u"9600");
        if (c.close)
            EXPECT_TRUE(dialog.ClickItem(md::kClose));
        else
            dialog.OnCancel();
        EXPECT_EQ(dialog.EndCode(), c.endCode);
        EXPECT_EQ(dialog.Settings().port, 3);
        CConfigFile stored;
        EXPECT_EQ(stored.port, c.storedPort) << ReadAll(ConfigFile());
    }
}

// The modal run returns 1 when closed with Close and 2 when cancelled.
TEST_F(MainDlgTest, TheModalRunEndsWithOneOnCloseAndTwoOnCancel) {
    for (const bool close : {true, false}) {
        CMainDlg dialog;
        // The timer is bound to guard, which dies at the end of each iteration, so a timer left
        // over cannot fire in the next one.
        QObject guard;
        // A zero-delay single shot fires only once DoModal's event loop is running.
        QTimer::singleShot(0, &guard, [&] {
            if (close)
                dialog.ClickItem(md::kClose);
            else
                dialog.OnCancel();
        });
        EXPECT_EQ(dialog.DoModal(), close ? 1 : 2);
    }
}

// The runner returns false, so the values it changed are not taken over.
TEST_F(MainDlgTest, ACancelledSettingsDialogStillShowsThePortsValues) {
    SetSerialSettingsDialogRunner([](SerialDialogValues& values) {
        values.portNumber = 9; // changed, then cancelled: must not count
        return false;
    });
    CMainDlg dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.OnCommPort();
    EXPECT_EQ(dialog.GetItemText(md::kPort), u"COM1");
    EXPECT_EQ(dialog.Settings().port, 1);
}

TEST_F(MainDlgTest, BrowseSavesAConfirmedChoiceAtOnceAndACancelChangesNothing) {
    CMainDlg dialog;
    ASSERT_TRUE(dialog.Create());
    const std::string before = ReadAll(ConfigFile());

    // A nullopt answer is a cancelled save dialog: neither the file nor the path changes.
    script.AnswerSaveFile(std::nullopt);
    dialog.OnBrowse();
    EXPECT_EQ(ReadAll(ConfigFile()), before);
    EXPECT_EQ(dialog.LogPath(), home.Path() + "/Documents/AzimbraResults.txt");

    // A folder name with a space, kept unchanged into the window and the settings file.
    const std::string chosen = home.Path() + "/Documents/run 7/results.txt";
    script.AnswerSaveFile(NarrowToUtf16(chosen));
    dialog.OnBrowse();
    EXPECT_EQ(dialog.LogPath(), chosen);
    EXPECT_EQ(Utf16ToNarrow(dialog.GetItemText(md::kLogPath)), chosen);
    dialog.OnCancel(); // the choice is already stored
    CConfigFile stored;
    EXPECT_EQ(stored.logPath, chosen);

    const std::vector<SaveFileRecord> asked = script.SaveFileDialogs();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.title, u"Save results as");
    EXPECT_EQ(asked[0].request.filterName, u"Text Files (*.txt)");
    EXPECT_EQ(asked[0].request.filterPattern, u"*.txt");
    EXPECT_TRUE(asked[0].request.overwritePrompt);
}

// Soft break sends "===" first and hard break sends "<BREAK>" first with no "===" at all; a new
// window starts on soft again.
TEST_F(MainDlgTest, TheBreakTypeChosenWakesTheInstrumentAndEveryStartIsSoftAgain) {
    struct Case {
        bool hard;
        const char* firstWrite;
    };
    for (const Case c : {Case{false, "==="}, Case{true, "<BREAK>"}}) {
        SCOPED_TRACE(c.firstWrite);
        SimConfig config;
        // Compass code 0 ends the run after detection, with the "No compass detected!" box.
        config.compassCode = 0; // no calibration window: detection only
        SimulatedInstrument sim(config);
        CMainDlg dialog(sim.port);
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(dialog.IsChecked(md::kSoft));
        if (c.hard)
            dialog.CheckRadioButton(md::kSoft, md::kHard, md::kHard);
        script.Answer(kAnswerOk);
        dialog.OnCalibrate();
        const std::vector<std::string> writes = sim.port.Writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), c.firstWrite);
        EXPECT_EQ(std::count(writes.begin(), writes.end(), "==="), c.hard ? 0 : 1);
        // The port is closed again once the run ends.
        EXPECT_FALSE(sim.port.IsOpen());
        ASSERT_FALSE(script.MessageBoxes().empty());
        EXPECT_EQ(script.MessageBoxes().back().text, u"No compass detected!");
    }
    // A new window starts with soft break checked, whatever the previous one used.
    CMainDlg next;
    ASSERT_TRUE(next.Create());
    EXPECT_TRUE(next.IsChecked(md::kSoft));
}

TEST_F(MainDlgTest, AReadOnlyLogFileAsksAndNoMeansNoCalibration) {
    const std::string log = work + "/locked.txt";
    WriteAll(log, "earlier results\r\n");
    // Mode 0444 makes the file read-only by its permission bits, which LogFileIsReadOnly tests.
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    // The decision rests on the file's mode, which holds for every user (root included).
    EXPECT_TRUE(LogFileIsReadOnly(log));
    // A file that does not exist does not count as read-only.
    EXPECT_FALSE(LogFileIsReadOnly(work + "/missing.txt"));
    CConfigFile settings;
    settings.logPath = log;
    ASSERT_TRUE(settings.Save());

    struct Case {
        int answer;
        bool detects;
    };
    for (const Case c : {Case{kAnswerNo, false}, Case{kAnswerYes, true}}) {
        SimConfig config;
        config.compassCode = 0;
        SimulatedInstrument sim(config);
        CMainDlg dialog(sim.port);
        ASSERT_TRUE(dialog.Create());
        const size_t boxesBefore = script.MessageBoxes().size();
        // Answers are taken in order: the first for the read-only question, then OK for the
        // detection result box.
        script.Answer(c.answer);
        if (c.detects)
            script.Answer(kAnswerOk); // "No compass detected!"
        dialog.OnCalibrate();
        const std::vector<MessageBoxRecord> boxes = script.MessageBoxes();
        ASSERT_GT(boxes.size(), boxesBefore);
        EXPECT_EQ(boxes[boxesBefore].text,
                  u"File " + NarrowToUtf16(log) +
                      u" is read only.  The results will not be saved? Do you want to continue?");
        EXPECT_EQ(boxes[boxesBefore].caption, u"Error");
        EXPECT_EQ(boxes[boxesBefore].buttons, MsgButtons::YesNo);
        // No stops before anything is written to the port; Yes goes on to detection.
        EXPECT_EQ(!sim.port.Writes().empty(), c.detects);
        // WriteResults is false after Yes, since the run goes on without saving; after No it is
        // true.
        EXPECT_EQ(dialog.WriteResults(), c.answer != kAnswerYes);
    }
    // Neither case changes the read-only file's contents.
    EXPECT_EQ(ReadAll(log), "earlier results\r\n");
}

// A whole calibration through Calibrate on the simulated instrument, the window driven as an
// unattended run drives it.
class WholeCalibration : public MainDlgTest {
protected:
    // Drives the calibration window as an unattended run would, so a whole calibration completes
    // without a person.
    CompassPageDriver Driver() {
        UnattendedOptions options;
        options.enabled = true;
        options.pitchRoll = true;        // the simulated operator turns nose-up and nose-down
        // A timeout this large keeps the run from timing out while virtual time races ahead.
        options.timeoutSeconds = 100000; // virtual time runs far ahead of the test
        return UnattendedPageDriver(options);
    }
    // Every box the run shows is answered by UnattendedAnswer.
    void AnswerLikeAnUnattendedRun() { script.AnswerWith(UnattendedAnswer); }
};

// An account without a documents folder: the folder is made when the results go there, and the
// run's entry reaches the default results log.
TEST_F(WholeCalibration, AMissingDocumentsFolderIsCreatedForTheResults) {
    // Removes the documents folder so the results path's parent is missing when the run writes.
    std::filesystem::remove_all(home.Path() + "/Documents");
    SimulatedInstrument sim;
    // The simulator gets its factory record, so the run has a prior calibration to report.
    ASSERT_TRUE(sim.InstallFactoryRecord());
    AnswerLikeAnUnattendedRun();
    CMainDlg dialog(sim.port);
    dialog.SetCompassPageDriver(Driver());
    ASSERT_TRUE(dialog.Create());
    const std::string log = home.Path() + "/Documents/AzimbraResults.txt";
    EXPECT_EQ(dialog.LogPath(), log);
    dialog.OnCalibrate();
    ASSERT_TRUE(dialog.LastRun().stored);
    EXPECT_TRUE(dialog.LastRun().resultsWritten);
    EXPECT_NE(ReadAll(log).find("Data From Prior Calibration:"), std::string::npos);
}

TEST_F(WholeCalibration, ResultsGoToTheTextLogOrNowhereWithAnEmptyPath) {
    struct Case {
        const char* logName; // empty: an empty log path
    };
    for (const Case c : {Case{"results.txt"}, Case{""}}) {
        SCOPED_TRACE(c.logName);
        // An empty name stands for an empty log path, in which case no results file is written.
        const std::string log = *c.logName ? work + "/" + c.logName : std::string();
        CConfigFile settings;
        settings.logPath = log;
        ASSERT_TRUE(settings.Save());
        SimulatedInstrument sim;
        ASSERT_TRUE(sim.InstallFactoryRecord());
        AnswerLikeAnUnattendedRun();
        const size_t boxesBefore = script.MessageBoxes().size();
        CMainDlg dialog(sim.port);
        dialog.SetCompassPageDriver(Driver());
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.LogPath(), log);
        dialog.OnCalibrate();

        const CMainDlg::RunRecord& run = dialog.LastRun();
        EXPECT_TRUE(run.calibrationRan);
        EXPECT_TRUE(run.stored);
        ASSERT_EQ(run.results.size(), 2u);
        EXPECT_EQ(run.results[0].type, kResultCalibration);
        EXPECT_EQ(run.results[1].type, kResultEvaluation);
        EXPECT_FALSE(sim.port.IsOpen());
        // No box shown during this run may be a "Cannot open" message.
        for (size_t i = boxesBefore; i < script.MessageBoxes().size(); ++i)
            EXPECT_EQ(script.MessageBoxes()[i].text.find(u"Cannot open"), std::u16string::npos);
        if (log.empty()) {
            EXPECT_FALSE(run.resultsWritten);
            EXPECT_EQ(UnattendedExitCode(dialog), 0);
            continue;
        }
        EXPECT_TRUE(run.resultsWritten);
        const std::string text = ReadAll(log);
        // The log begins with a line of 45 dashes and a CRLF.
        EXPECT_EQ(text.rfind(std::string(45, '-') + "\r\n", 0), 0u);
        EXPECT_NE(text.find("New Calibration with Typical Error"), std::string::npos);
        EXPECT_EQ(UnattendedExitCode(dialog), 0);
    }
}

TEST_F(WholeCalibration, AutomaticModeEntersTheRecordIntoTheMeasurementFile) {
    const std::string mmt = work + "/site.mmt";
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml", mmt);
    SimulatedInstrument sim;
    ASSERT_TRUE(sim.InstallFactoryRecord());
    AnswerLikeAnUnattendedRun();
    CMainDlg dialog(sim.port);
    dialog.SetCompassPageDriver(Driver());
    // Set before Create: Create itself then runs the whole calibration and ends the dialog with
    // code 0.
    dialog.SetAutomaticMode(5, 115200, mmt);
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.EndCode(), 0);
    EXPECT_TRUE(dialog.LastRun().stored);
    EXPECT_TRUE(dialog.LastRun().resultsWritten);
    const std::string xml = ReadAll(mmt);
    // The measurement file gains a calibration entry and an evaluation entry.
    EXPECT_NE(xml.find("<Compass_Calibration Type=\"18\""), std::string::npos);
    EXPECT_NE(xml.find("<Compass_Evaluation Type=\"19\""), std::string::npos);
    // No wake-up or detection of its own: the window's Start is the first thing sent.
    const std::vector<std::string> writes = sim.port.Writes();
    // No "SZ?\r" was written, so automatic mode did not run detection itself.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "SZ?\r"), 0);
}

TEST_F(MainDlgTest, AutomaticModeOnAMissingPortTellsOnceAndEndsWithZero) {
    const std::string mmt = work + "/site.mmt";
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml", mmt);
    const std::string before = ReadAll(mmt);
    SimulatedInstrument sim;
    // Opening the port fails, as it would for a port that does not exist.
    sim.port.SetOpenFails(true);
    script.Answer(kAnswerOk);
    CMainDlg dialog(sim.port);
    dialog.SetAutomaticMode(42, 115200, mmt);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.EndCode(), 0);
    const std::vector<MessageBoxRecord> boxes = script.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the port number given to SetAutomaticMode.
    EXPECT_EQ(boxes[0].text, u"Cannot open COM42");
    EXPECT_EQ(boxes[0].caption, u"Communications Error");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Error);
    // The measurement file is left exactly as it was.
    EXPECT_EQ(ReadAll(mmt), before);
    // The dialog ends with 0 while the unattended exit code still reports failure.
    EXPECT_NE(UnattendedExitCode(dialog), 0);
}

} // namespace

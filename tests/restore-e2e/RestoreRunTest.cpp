// Putting a calibration back from its data file, on the simulated instrument on virtual time: a
// good calibration, a level-only one stored over it, the first one restored bit for bit with its
// true error; store faults that leave the instrument with what it had; files and answers that leave
// it untouched; and the unattended restore's summary and exit code.
#include <cstring>
#include <filesystem>

#include "PdfTools.h"
#include "PhysicalInstrument.h"
#include "app/MainDlg.h"
#include "app/Unattended.h"
#include "compass/CompassSession.h"
#include "main/MainFixture.h"
#include "output/CalFileReader.h"
#include "output/CalFiles.h"
#include "restore-e2e/CalibrationRuns.h"
#include "text/CodePage.h"
#include "text/StringIds.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

bool SameField(const KobCalData& a, const KobCalData& b) {
    return SameFieldMagCal(a, b);
}

bool SameField(const KobCalData& a, const CalFileContents& file) {
    return std::memcmp(a.fieldMag.matrix, file.matrix, sizeof file.matrix) == 0 &&
           std::memcmp(a.fieldMag.offset, file.offset, sizeof file.offset) == 0;
}

// One calibration run to its end with every question answered Yes; false when it did not end.
bool Calibrate(CompassSession& s, bool pitchRoll) {
    return CalibrateToTheEnd(*s.page, pitchRoll, 300000);
}

std::string Text(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

const MessageBoxRecord* BoxWith(const std::vector<MessageBoxRecord>& boxes, const char* needle) {
    for (const MessageBoxRecord& box : boxes)
        if (Text(box.text).find(needle) != std::string::npos)
            return &box;
    return nullptr;
}
// The box found lives in the list: a temporary list would leave it dangling.
const MessageBoxRecord* BoxWith(std::vector<MessageBoxRecord>&& boxes, const char* needle) = delete;

HeadingErrorStats Truth(const CPhysics& physics, const KobCalData& record) {
    return physics.TrueHeadingError(record.fieldMag.matrix, record.fieldMag.offset);
}

TEST(Restore, AfterABadCalibrationTheFirstComesBackWithItsTrueError) {
    CPhysics physics(MildIron(), COperator(PitchedTurns()));
    CompassSession s({}, &physics);
    ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
    s.script.AnswerWith(YesToAll);

    ASSERT_TRUE(Calibrate(s, true));
    const KobCalData first = s.instrument.StoredCalibration();
    const HeadingErrorStats firstTruth = Truth(physics, first);
    // The results text of the first run says what its calibration's error was.
    const RecordedError recorded =
        RecordedErrorOf(ResultsTextToUtf16(ReadAll("CalibrationResultsOLD.TXT")));
    ASSERT_EQ(recorded.kind, RecordedError::Kind::Saved);

    // The same instrument turned level only, and that calibration stored over the first.
    OperatorConfig level = PitchedTurns();
    level.pitches = {0.0};
    physics.SetOperator(COperator(level));
    ASSERT_TRUE(Calibrate(s, false));
    const KobCalData bad = s.instrument.StoredCalibration();
    const HeadingErrorStats badTruth = Truth(physics, bad);
    std::printf("true error (level RMS, tilted RMS, constant offset): first %.3f %.3f %.3f, "
                "level only %.3f %.3f %.3f degrees\n",
                firstTruth.levelRms, firstTruth.tiltedRms, firstTruth.levelMean, badTruth.levelRms,
                badTruth.tiltedRms, badTruth.levelMean);
    ASSERT_FALSE(SameField(bad, first));
    ASSERT_NE(badTruth.tiltedRms, firstTruth.tiltedRms);
    const int si = s.instrument.Si(), sf = s.instrument.Sf();

    // The operator picks the first run's file from the window's menu and says Yes.
    const std::filesystem::path older = s.scratch.Path() / "CalibrationOLDER.CAL";
    s.script.AnswerSaveFile(NarrowToUtf16(older.string()));
    const size_t boxesBefore = s.Boxes().size();
    ASSERT_TRUE(s.page->ClickItem(cp::kRestoreCommand));
    ServeGuiCalls();

    const std::vector<SaveFileRecord> dialogs = s.script.SaveFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].request.openExisting);
    EXPECT_EQ(dialogs[0].request.title, LoadLocalizedString(ids::kRestoreDialogTitle));
    const std::vector<MessageBoxRecord> all = s.Boxes();
    const std::vector<MessageBoxRecord> boxes(all.begin() + static_cast<long>(boxesBefore),
                                              all.end());
    ASSERT_EQ(boxes.size(), 2u);
    // The question shows the file, its date, its recorded error, both calibrations; Enter is No.
    const std::string question = Text(boxes[0].text);
    EXPECT_EQ(boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes[0].defaultAnswer, kAnswerNo);
    EXPECT_NE(question.find(older.string()), std::string::npos) << question;
    EXPECT_NE(question.find(Text(RecordedErrorText(recorded))), std::string::npos) << question;
    char value[32];
    std::snprintf(value, sizeof value, "% .9g", first.fieldMag.offset[0]);
    EXPECT_NE(question.find(value), std::string::npos) << question;
    std::snprintf(value, sizeof value, "% .9g", bad.fieldMag.offset[0]);
    EXPECT_NE(question.find(value), std::string::npos) << question;
    EXPECT_EQ(boxes[1].text,
              FillInAll(LoadLocalizedString(ids::kRestoreDone), {NarrowToUtf16(older.string())}));

    // The instrument holds the first calibration again, bit for bit, in force and stored: its
    // true error is the first one's to the last digit. Nothing else of it has changed.
    const KobCalData restored = s.instrument.StoredCalibration();
    EXPECT_TRUE(SameField(restored, first));
    EXPECT_TRUE(SameField(s.instrument.CalibrationInForce(), restored));
    const HeadingErrorStats restoredTruth = Truth(physics, restored);
    EXPECT_EQ(restoredTruth.levelRms, firstTruth.levelRms);
    EXPECT_EQ(restoredTruth.tiltedRms, firstTruth.tiltedRms);
    EXPECT_EQ(restoredTruth.levelMean, firstTruth.levelMean);
    EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
    EXPECT_EQ(s.instrument.Selection().mask1, 0x7u);
    EXPECT_EQ(s.instrument.Si(), si);
    EXPECT_EQ(s.instrument.Sf(), sf);
    EXPECT_EQ(s.page->CalibrationState(), kCalStateStored);
    EXPECT_TRUE(s.page->IsItemEnabled(cp::kRestoreCommand));

    // Its own result item, for the log or the measurement file.
    const std::vector<ResultItem> items = s.page->Results();
    ASSERT_EQ(items.size(), 5u);
    const std::string text = Text(items.back().text);
    EXPECT_EQ(items.back().type, kResultCalibration);
    EXPECT_EQ(text.rfind("Field Calibration Restored From: " + older.string() + "\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Typical Error When It Was Made: " + Text(RecordedErrorText(recorded))),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Stored In The Instrument And Read Back As Written"), std::string::npos);

    // A new generation: the data file of the restored record, the restore's text, which carries
    // the recorded error on to a later restore, and the certificate.
    const CalFileRead newest = ReadCalFile("CalibrationOLD.CAL");
    ASSERT_TRUE(newest.Ok());
    EXPECT_TRUE(SameField(first, newest.contents));
    const CalFileRead pushed = ReadCalFile("CalibrationOLDER.CAL");
    ASSERT_TRUE(pushed.Ok());
    EXPECT_TRUE(SameField(bad, pushed.contents));
    RestoreSource again;
    std::u16string error;
    ASSERT_TRUE(LoadRestoreSource("CalibrationOLD.CAL", again, error));
    EXPECT_EQ(again.recorded.kind, RecordedError::Kind::Restored);
    EXPECT_EQ(Text(RecordedErrorText(again.recorded)), Text(RecordedErrorText(recorded)));
    int rc = 0;
    const std::string pdf = PdfText(s.scratch.Path() / "CalibrationOLD.pdf", rc);
    ASSERT_EQ(rc, 0) << pdf;
    EXPECT_NE(pdf.find("Restored from"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Restore from a calibration data file"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Typical error of this calibration when it was made: " +
                       Text(RecordedErrorText(recorded))),
              std::string::npos)
        << pdf;
    EXPECT_EQ(s.script.Unexpected(), 0);
}

// A calibration file for the simulated module's instrument that is not the one it holds.
std::string WriteIdealCalibration(const CPhysics& physics) {
    KobCalData record = physics.FactoryCalibration();
    physics.IdealFieldCalibration(record.fieldMag.matrix, record.fieldMag.offset);
    SaveToCALResultFiles(record, u"New Calibration with Typical Error 0.042\u00B0 Saved\r\n", "",
                         true);
    return std::filesystem::absolute("CalibrationOLD.CAL").string();
}

struct StoreFault {
    const char* name;
    bool SimFaults::*flag;
    const char* failure; // the store's own text
    uint32_t holds;      // what the message says the instrument holds
};

TEST(Restore, AFailedStoreLeavesTheInstrumentWithWhatItHadAndSaysSo) {
    const StoreFault faults[] = {
        {"NAK on the write", &SimFaults::nakOnSet, "FAILED TO STORE!! [1,0,0,1,2,2]",
         ids::kPreviousCalibrationKept},
        {"NAK on the store", &SimFaults::nakOnStore, "FAILED TO STORE!! [1,1,0,0,1,2]",
         ids::kPreviousCalibrationKept},
        // Every read-back differs: the previous calibration is put back and stored again, but
        // the instrument cannot confirm it, and the message does not claim it.
        {"read-back differs", &SimFaults::readBackDiffers, "FAILED TO STORE!! [1,1,1,0,0,2]",
         ids::kCalibrationUnconfirmed},
    };
    for (const StoreFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        CPhysics physics(MildIron(), COperator(PitchedTurns()));
        CompassSession s({}, &physics);
        ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
        const KobCalData had = s.instrument.StoredCalibration();
        const std::string file = WriteIdealCalibration(physics);
        const std::string fileBytes = ReadAll(file);
        s.instrument.Config().faults.*fault.flag = true;
        s.script.AnswerWith(YesToAll);

        EXPECT_EQ(s.page->RestoreCalibrationFromFile(file, true), RestoreOutcome::Failed);
        ServeGuiCalls();
        EXPECT_TRUE(SameField(s.instrument.StoredCalibration(), had));
        EXPECT_TRUE(SameField(s.instrument.CalibrationInForce(), had));
        EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
        const std::vector<MessageBoxRecord> boxes = s.Boxes();
        const MessageBoxRecord* box = BoxWith(boxes, fault.failure);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->text.find(LoadLocalizedString(fault.holds)), std::u16string::npos);
        EXPECT_EQ(BoxWith(boxes, "read back as written"), nullptr);
        EXPECT_NE(s.page->CalibrationState(), kCalStateStored);

        // Recorded as a restore that did not take place, with what the instrument holds.
        const std::vector<ResultItem> items = s.page->Results();
        ASSERT_EQ(items.size(), 1u);
        const std::string text = Text(items[0].text);
        EXPECT_EQ(text.rfind("Field Calibration NOT Restored From: " + file, 0), 0u) << text;
        EXPECT_NE(text.find(fault.failure), std::string::npos) << text;
        EXPECT_NE(text.find(Text(LoadLocalizedString(fault.holds))), std::string::npos) << text;
        // No generation rotates: the file is there to try again.
        EXPECT_EQ(ReadAll(file), fileBytes);
        EXPECT_FALSE(s.scratch.Has("CalibrationOLDER.CAL"));
        EXPECT_FALSE(s.scratch.Has("CalibrationOLD.pdf"));
    }
}

TEST(Restore, RefusedFilesAndANoLeaveTheInstrumentUntouched) {
    CPhysics physics(MildIron(), COperator(PitchedTurns()));
    CHoldWhenTold held(physics);
    CompassSession s({}, &held);
    ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
    s.script.AnswerWith(YesToAll);
    const KobCalData had = s.instrument.StoredCalibration();
    const std::string good = WriteIdealCalibration(physics);
    const std::string listing = ReadAll(good);
    WriteAll("notes.CAL", "'COMPASS CALIBRATION DATA FILE\r\nhello\r\n");
    WriteAll("cut.CAL", listing.substr(0, listing.size() / 2));
    KobCalData another = physics.FactoryCalibration();
    another.systemSerialNumber = static_cast<uint16_t>(had.systemSerialNumber + 1);
    std::filesystem::create_directory("elsewhere");
    ASSERT_TRUE(SaveToCALResultFiles(another, u"", "elsewhere", true).Written());

    // Files that are no calibration to restore: told why, the port not even opened.
    const struct {
        const char* file;
        const char* told;
    } refused[] = {
        {"notes.CAL", "is not a calibration data file (line 2)"},
        {"cut.CAL", "is cut short"},
        {"missing.CAL", "cannot be read"},
    };
    for (const auto& r : refused) {
        const size_t boxes = s.Boxes().size();
        EXPECT_EQ(s.page->RestoreCalibrationFromFile(r.file, true), RestoreOutcome::NotStarted);
        ASSERT_EQ(s.Boxes().size(), boxes + 1) << r.file;
        const std::string told = Text(s.Boxes().back().text);
        EXPECT_NE(told.find(r.told), std::string::npos) << told;
        EXPECT_NE(told.find("Nothing was restored"), std::string::npos) << told;
    }
    EXPECT_TRUE(s.simPort.Writes().empty());
    EXPECT_FALSE(s.page->IsConnected());

    // The operator answers No: back in command mode, nothing written or stored.
    s.script.Answer(kAnswerNo);
    EXPECT_EQ(s.page->RestoreCalibrationFromFile(good, true), RestoreOutcome::Declined);
    const std::vector<std::string> writes = s.simPort.Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "=");
    EXPECT_NE(std::find(writes.begin(), writes.end(), "SA1\r"), writes.end());
    // Another instrument's file without anybody to ask: refused, and told with both numbers.
    const std::string foreign =
        (std::filesystem::path("elsewhere") / "CalibrationOLD.CAL").string();
    EXPECT_EQ(s.page->RestoreCalibrationFromFile(foreign, false), RestoreOutcome::Declined);
    const std::string told = Text(s.Boxes().back().text);
    EXPECT_NE(told.find(std::to_string(another.systemSerialNumber)), std::string::npos) << told;
    EXPECT_NE(told.find(std::to_string(had.systemSerialNumber)), std::string::npos) << told;

    EXPECT_TRUE(SameField(s.instrument.StoredCalibration(), had));
    EXPECT_TRUE(SameField(s.instrument.CalibrationInForce(), had));
    EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
    EXPECT_TRUE(s.page->Results().empty());
    EXPECT_EQ(ReadAll(good), listing);
    EXPECT_FALSE(s.scratch.Has("CalibrationOLDER.CAL"));

    // While a run samples, the menu command is unavailable and a restore is not started.
    held.Hold();
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.RunCycles(1));
    EXPECT_FALSE(s.page->ClickItem(cp::kRestoreCommand));
    EXPECT_EQ(s.page->RestoreCalibrationFromFile(good, false), RestoreOutcome::NotStarted);
    s.script.Answer(kAnswerYes); // the Stop question
    s.page->OnBnClickedStartCalibration();
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_TRUE(s.page->IsItemEnabled(cp::kRestoreCommand));
    EXPECT_EQ(s.script.Unexpected(), 0);
}

// The unattended restore as a rig runs it through the host's automatic mode: the summary says
// what happened and lists only what it wrote; the exit code is 0 only after a matching read-back.
class UnattendedRestore : public MainFixture {};

TEST_F(UnattendedRestore, ExitsZeroOnlyWhenTheReadBackMatched) {
    for (const bool nakOnStore : {false, true}) {
        SCOPED_TRACE(nakOnStore ? "NAK on store" : "no fault");
        const std::string mmt = work + "/site.mmt";
        std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml", mmt,
                                   std::filesystem::copy_options::overwrite_existing);
        for (const char* name :
             {"CalibrationOLD.CAL", "CalibrationOLDER.CAL", "CalibrationOLD.pdf"})
            std::filesystem::remove(work + "/" + name);

        SimulatedInstrument sim;
        ASSERT_TRUE(sim.InstallFactoryRecord());
        const std::string file = WriteIdealCalibration(sim.physics);
        sim.instrument.Config().faults.nakOnStore = nakOnStore;
        script.AnswerWith(UnattendedAnswer);
        UnattendedOptions options;
        options.enabled = true;
        options.restorePath = file;
        CMainDlg dialog(sim.port);
        dialog.SetCompassPageDriver(UnattendedPageDriver(options));
        dialog.SetAutomaticMode(5, 115200, mmt);
        dialog.Create();

        const std::string summary = UnattendedSummary(dialog, options);
        SCOPED_TRACE(summary);
        const std::string xml = ReadAll(mmt);
        EXPECT_NE(summary.find("results file: " + mmt), std::string::npos);
        if (!nakOnStore) {
            EXPECT_EQ(UnattendedExitCode(dialog), 0);
            EXPECT_NE(summary.find("restore from " + file + ": stored and read back as written"),
                      std::string::npos);
            for (const char* name :
                 {"CalibrationOLD.CAL", "CalibrationResultsOLD.TXT", "CalibrationOLD.pdf"})
                EXPECT_NE(summary.find("file: " + work + "/" + name), std::string::npos) << name;
            EXPECT_NE(xml.find("Field Calibration Restored From: " + file), std::string::npos);
        } else {
            EXPECT_EQ(UnattendedExitCode(dialog), 3);
            EXPECT_NE(summary.find("restore from " + file + ": not restored"), std::string::npos);
            EXPECT_EQ(summary.find("file: " + work + "/Calibration"), std::string::npos);
            EXPECT_NE(xml.find("Field Calibration NOT Restored From: " + file), std::string::npos);
        }
        // Into the host's QA/QC record as a calibration result of its own.
        EXPECT_NE(xml.find("<Compass_Calibration"), std::string::npos);
        const std::vector<MessageBoxRecord> boxes = script.MessageBoxes();
        EXPECT_EQ(
            std::count_if(boxes.begin(), boxes.end(),
                          [](const MessageBoxRecord& b) { return b.buttons == MsgButtons::YesNo; }),
            0)
            << "nothing is asked in an unattended restore";
    }
}

} // namespace

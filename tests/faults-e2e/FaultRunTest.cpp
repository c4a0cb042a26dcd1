// Whole calibrations through the main window against an instrument with one fault or a few: what
// the operator is told, what the instrument ends up holding, and what the files hold afterwards.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/MainDlg.h"
#include "app/MainTemplates.h"
#include "app/Unattended.h"
#include "compass/CompassSession.h"
#include "link/Detection.h"
#include "link/DiagnosticStream.h"
#include "main/MainFixture.h"
#include "output/CalFiles.h"
#include "output/LineEnds.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool SameField(const KobCalData& a, const float (&matrix)[9], const float (&offset)[3]) {
    return std::memcmp(a.fieldMag.matrix, matrix, sizeof matrix) == 0 &&
           std::memcmp(a.fieldMag.offset, offset, sizeof offset) == 0;
}

// Everything of the record but the field magnetic calibration, as the wire carries it.
bool SameApartFromField(KobCalData a, KobCalData b) {
    a.fieldMag = b.fieldMag;
    a.subRecordMask = b.subRecordMask = 0x3FFF;
    uint8_t wireA[kKobMaxPayload], wireB[kKobMaxPayload];
    const uint32_t n = BuildCalPayload(a, wireA, sizeof wireA);
    return n > 0 && n == BuildCalPayload(b, wireB, sizeof wireB) &&
           std::memcmp(wireA, wireB, n) == 0;
}

// Where the instrument's store stands after the run.
enum class Holds {
    Old,          // the record it had before
    Fitted,       // exactly the fitted calibration, confirmed to the operator
    FittedSilent, // exactly the fitted one, although the read-back said otherwise
};

// Which box texts the operator saw; a prefix stands for a text with figures in it.
const char16_t* const kCollected = u"Calibration data collection complete.";
const char16_t* const kComplete = u"Calibration Complete.  Calculated calibration error = ";
const char16_t* const kNotConnected = u"Not connected!";

struct Scenario {
    const char* name;
    SimFaults faults;
    // -1: no disconnect during the store; k >= 0: the instrument falls silent k reply frames
    // after the calibration write has been sent.
    int silentAfterWriteFrames;
    std::vector<std::u16string> boxes; // prefixes, in order
    Holds holds;
};

SimFaults With(std::function<void(SimFaults&)> set) {
    SimFaults f;
    set(f);
    return f;
}

std::vector<Scenario> Scenarios() {
    return {
        {"no fault", {}, -1, {kCollected, kComplete}, Holds::Fitted},
        {"silent", With([](SimFaults& f) { f.silent = true; }), -1, {kNotConnected}, Holds::Old},
        {"garbage before frames",
         With([](SimFaults& f) { f.garbageBeforeFrames = 5; }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,0,0,2,2,2]"},
         Holds::Old},
        {"extra ack before data",
         With([](SimFaults& f) { f.extraAckBeforeData = true; }),
         -1,
         {kCollected, kComplete},
         Holds::Fitted},
        {"nak on set",
         With([](SimFaults& f) { f.nakOnSet = true; }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,0,0,1,2,2]"},
         Holds::Old},
        {"nak on store",
         With([](SimFaults& f) { f.nakOnStore = true; }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,1,0,0,1,2]"},
         Holds::Old},
        {"read-back differs",
         With([](SimFaults& f) { f.readBackDiffers = true; }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,1,1,0,0,2]"},
         Holds::Old}, // the previous calibration is put back and stored again
        {"silent from the calibration write on",
         {},
         0,
         {kCollected, u"FAILED TO STORE!! [1,0,0,2,2,2]"},
         Holds::Old},
        {"silent after the write was acknowledged",
         {},
         1,
         {kCollected, u"FAILED TO STORE!! [1,1,0,0,2,2]"},
         Holds::Old},
        // Lost samples are only fewer samples; the spoilt frame that counts is the write's
        // acknowledgement, so the store is not attempted. (Which frame that is depends on how
        // many replies came before it, every sample included.)
        {"bad crc every 5th frame",
         With([](SimFaults& f) { f.badCrcEvery = 5; }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,0,0,2,2,2]"},
         Holds::Old},
        {"silent in the middle of sampling",
         With([](SimFaults& f) { f.disconnectAfterFrames = 60; }),
         -1,
         {},
         Holds::Old},
        // The prompt check waits 300 ms and then 1000 ms; frames get 300 ms and a 5 s burst.
        {"replies just inside the prompt limit",
         With([](SimFaults& f) { f.extraDelayMs = 1150; }),
         -1,
         {kCollected, kComplete},
         Holds::Fitted},
        {"replies just outside the prompt limit",
         With([](SimFaults& f) { f.extraDelayMs = 1400; }),
         -1,
         {kNotConnected},
         Holds::Old},
        {"extra ack and garbage",
         With([](SimFaults& f) {
             f.extraAckBeforeData = true;
             f.garbageBeforeFrames = 3;
         }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,0,0,2,2,2]"},
         Holds::Old},
        {"slow replies and nak on store",
         With([](SimFaults& f) {
             f.extraDelayMs = 900;
             f.nakOnStore = true;
         }),
         -1,
         {kCollected, u"FAILED TO STORE!! [1,1,0,0,1,2]"},
         Holds::Old},
    };
}

class FaultRun : public MainFixture {
protected:
    // The unattended driver: Start, wait for the run to end (or the virtual time limit), Close.
    // The window is remembered so the boxes can look at it while it still exists.
    CompassPageDriver Driver() {
        UnattendedOptions options;
        options.enabled = true;
        options.pitchRoll = true;      // the simulated operator turns nose-up and nose-down
        options.timeoutSeconds = 3000; // virtual seconds: a whole run takes a fraction
        CompassPageDriver inner = UnattendedPageDriver(options);
        return [this, inner](CCompassPage& page) {
            m_page = &page;
            inner(page);
        };
    }

    CCompassPage* m_page = nullptr;
};

// Every box the operator would see answered as the unattended run answers it; the fit and the
// record that the files are written from are taken when the store's outcome is shown.
TEST_F(FaultRun, EveryFaultEndsIdleWithNothingWrongStoredAndNoHalfWrittenFile) {
    const std::string fixture = std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml";
    const std::string original = ReadAll(fixture);
    for (const Scenario& c : Scenarios()) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(work))
            std::filesystem::remove_all(entry.path());
        const std::string mmt = work + "/site.mmt";
        std::filesystem::copy_file(fixture, mmt);

        SimulatedInstrument sim;
        ASSERT_TRUE(sim.InstallFactoryRecord());
        const KobCalData old = sim.instrument.StoredCalibration();
        sim.instrument.Config().faults = c.faults;
        if (c.faults.disconnectAfterFrames >= 0)
            sim.instrument.Config().faults.disconnectAfterFrames += sim.instrument.ReplyFrames();

        CFaultPort port(sim.port);
        if (c.silentAfterWriteFrames >= 0)
            port.beforeWrite = [&sim, &c](const std::string& bytes) {
                if (bytes.size() > 5 && static_cast<uint8_t>(bytes[0]) == 0x7F &&
                    static_cast<uint8_t>(bytes[4]) == KOB_FRM_CMD_SET_CAL_DATA)
                    sim.instrument.Config().faults.disconnectAfterFrames =
                        sim.instrument.ReplyFrames() + c.silentAfterWriteFrames;
                return kS_OK;
            };

        m_page = nullptr;
        bool haveFit = false;
        float fitC[9] = {}, fitO[3] = {};
        KobCalData listed{};
        script.AnswerWith([&](const MessageBoxRecord& box) {
            const bool outcome =
                box.text.rfind(kComplete, 0) == 0 || box.text.rfind(u"FAILED TO STORE!!", 0) == 0;
            if (outcome && m_page) {
                const EngineOutputs& fit = m_page->Step().Outputs();
                std::memcpy(fitC, fit.C, sizeof fitC);
                std::memcpy(fitO, fit.o, sizeof fitO);
                listed = m_page->CalibrationRecord();
                haveFit = true;
            }
            return UnattendedAnswer(box);
        });
        const size_t boxesBefore = script.MessageBoxes().size();

        CMainDlg dialog(port);
        dialog.SetCompassPageDriver(Driver());
        dialog.SetAutomaticMode(5, 115200, mmt);
        ASSERT_TRUE(dialog.Create());

        // The run ended by itself (the window closed, its thread joined) and the port is shut.
        EXPECT_TRUE(dialog.IsEnded());
        EXPECT_EQ(dialog.EndCode(), 0);
        EXPECT_FALSE(sim.port.IsOpen());
        const CMainDlg::RunRecord& run = dialog.LastRun();
        EXPECT_TRUE(run.calibrationRan);

        // What the operator saw, each box once.
        std::vector<std::u16string> seen;
        for (size_t i = boxesBefore; i < script.MessageBoxes().size(); ++i)
            seen.push_back(script.MessageBoxes()[i].text);
        ASSERT_EQ(seen.size(), c.boxes.size()) << Utf16ToUtf8(seen.empty() ? u"" : seen.back());
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].rfind(c.boxes[i], 0), 0u) << Utf16ToUtf8(seen[i]);
        EXPECT_EQ(std::set<std::u16string>(seen.begin(), seen.end()).size(), seen.size());

        // What the instrument holds: the old record, or the fitted field calibration and
        // nothing else changed.
        const KobCalData& held = sim.instrument.StoredCalibration();
        EXPECT_EQ(run.stored, c.holds == Holds::Fitted);
        if (c.holds == Holds::Old) {
            EXPECT_TRUE(SameField(held, old.fieldMag.matrix, old.fieldMag.offset));
            EXPECT_TRUE(SameApartFromField(held, old));
        } else {
            ASSERT_TRUE(haveFit);
            EXPECT_TRUE(SameField(held, fitC, fitO));
            EXPECT_TRUE(SameApartFromField(held, old));
        }

        // The files: complete, or untouched and absent.
        const bool concluded = c.boxes.size() == 2;
        const std::string xml = ReadAll(mmt);
        if (!concluded) {
            EXPECT_TRUE(run.results.empty());
            EXPECT_EQ(xml, original);
            EXPECT_FALSE(std::filesystem::exists(work + "/CalibrationOLD.CAL"));
            EXPECT_FALSE(std::filesystem::exists(work + "/CalibrationResultsOLD.TXT"));
        } else {
            ASSERT_EQ(run.results.size(), 2u);
            EXPECT_TRUE(run.resultsWritten);
            EXPECT_EQ(Count(xml, "<Compass_Calibration "), 1u);
            EXPECT_EQ(Count(xml, "<Compass_Evaluation "), 1u);
            // The host program's own content is all still there, and the record is closed.
            for (const char* kept :
                 {"<Flowmere Version=\"2.1\">", "<Project Name=\"River gauge 4\">",
                  "<General Site=\"Upper weir\" Operator=\"JH\" />", "<Total>3.82</Total>",
                  "<Stations Count=\"14\" />"})
                EXPECT_EQ(Count(xml, kept), 1u) << kept;
            EXPECT_EQ(Count(xml, "</Compass_Calibration>"), 1u);
            EXPECT_EQ(Count(xml, "</Compass_Evaluation>"), 1u);
            EXPECT_EQ(Count(xml, "</QA_QC>"), 1u);
            EXPECT_EQ(xml.find("</Flowmere>"), xml.size() - std::string("</Flowmere>\n").size());
            ASSERT_TRUE(haveFit);
            EXPECT_EQ(ReadAll(work + "/CalibrationOLD.CAL"), ToCrLf(FormatCalListing(listed)));
            const ResultItem& calibration =
                run.results[0].type == kResultCalibration ? run.results[0] : run.results[1];
            EXPECT_EQ(ReadAll(work + "/CalibrationResultsOLD.TXT"),
                      ResultsTextBytes(calibration.text));
            const bool saysNew = calibration.text.find(u"New Calibration with Typical Error") !=
                                 std::u16string::npos;
            EXPECT_EQ(saysNew, run.stored);
        }
        // A stream file, when the run sampled, is whole: every record and the trailer.
        if (std::filesystem::exists(work + "/StreamOLD.CMP")) {
            StreamContents stream;
            std::string error;
            EXPECT_TRUE(ReadDiagnosticStream(work + "/StreamOLD.CMP", stream, error)) << error;
            EXPECT_TRUE(stream.hasTrailer);
        }
        // Nothing else was left lying about (no temporary or partial files).
        for (const auto& entry : std::filesystem::directory_iterator(work)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "site.mmt" || name.rfind("Calibration", 0) == 0 ||
                        name.rfind("Stream", 0) == 0)
                << name;
        }
        EXPECT_EQ(script.Unexpected(), 0);
    }
}

// The operator's Calibrate in the main window: detection faults are told once by the handler,
// the window never opens, and the text log is not touched.
TEST_F(FaultRun, DetectionFaultsAreToldOnceAndTheLogIsLeftAlone) {
    struct Case {
        const char* name;
        SimFaults faults;
        int detection;
    };
    const Case cases[] = {
        {"silent", With([](SimFaults& f) { f.silent = true; }), kDetectNoAnswer},
        {"no answer to the compass query", With([](SimFaults& f) { f.noSzAnswer = true; }),
         kDetectUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = work + "/results.txt";
        { std::ofstream(log, std::ios::binary) << "earlier results\r\n"; }
        CConfigFile settings;
        settings.logPath = log;
        ASSERT_TRUE(settings.Save());
        SimulatedInstrument sim;
        sim.instrument.Config().faults = c.faults;
        script.AnswerWith(UnattendedAnswer);
        const size_t boxesBefore = script.MessageBoxes().size();
        CMainDlg dialog(sim.port);
        dialog.SetCompassPageDriver(Driver());
        ASSERT_TRUE(dialog.Create());
        dialog.OnCalibrate();
        EXPECT_FALSE(dialog.LastRun().calibrationRan);
        EXPECT_FALSE(sim.port.IsOpen());
        const std::vector<MessageBoxRecord> boxes = script.MessageBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, DetectionMessage(c.detection));
        EXPECT_EQ(boxes.back().caption, u"Communications Error");
        EXPECT_EQ(ReadAll(log), "earlier results\r\n");
        // Still responsive: Close ends the window.
        dialog.OnCommand(main_dlg::kClose, 0);
        EXPECT_TRUE(dialog.IsEnded());
    }
}

// The operator's Calibrate on an instrument that refuses the store: the run ends idle, the text
// log gets exactly one whole block saying nothing was saved, after what it held before.
TEST_F(FaultRun, ARefusedStoreThroughCalibrateAppendsOneWholeBlockToTheLog) {
    const std::string log = work + "/results.txt";
    { std::ofstream(log, std::ios::binary) << "earlier results\r\n"; }
    CConfigFile settings;
    settings.logPath = log;
    ASSERT_TRUE(settings.Save());
    SimulatedInstrument sim;
    ASSERT_TRUE(sim.InstallFactoryRecord());
    const KobCalData old = sim.instrument.StoredCalibration();
    sim.instrument.Config().faults.nakOnStore = true;
    script.AnswerWith(UnattendedAnswer);
    const size_t boxesBefore = script.MessageBoxes().size();
    CMainDlg dialog(sim.port);
    dialog.SetCompassPageDriver(Driver());
    ASSERT_TRUE(dialog.Create());
    dialog.OnCalibrate();

    const CMainDlg::RunRecord& run = dialog.LastRun();
    EXPECT_TRUE(run.calibrationRan);
    EXPECT_FALSE(run.stored);
    EXPECT_TRUE(run.resultsWritten);
    EXPECT_FALSE(sim.port.IsOpen());
    const std::vector<MessageBoxRecord> boxes = script.MessageBoxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 2);
    EXPECT_EQ(boxes[boxesBefore + 1].text,
              u"FAILED TO STORE!! [1,1,0,0,1,2]\n\n" + LoadLocalizedString(37003));
    EXPECT_TRUE(
        SameField(sim.instrument.StoredCalibration(), old.fieldMag.matrix, old.fieldMag.offset));

    const std::string text = ReadAll(log);
    EXPECT_EQ(text.rfind("earlier results\r\n", 0), 0u);
    EXPECT_EQ(Count(text, std::string(45, '-') + "\r\n"), 1u);
    EXPECT_EQ(Count(text, "Data for Calibration Used:"), 1u);
    EXPECT_EQ(Count(text, "Data From This Calibration Attempt:"), 1u);
    EXPECT_EQ(Count(text, "This Calibration NOT Saved"), 1u);
    EXPECT_EQ(Count(text, "New Calibration with Typical Error"), 0u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    dialog.OnCommand(main_dlg::kClose, 0);
    EXPECT_TRUE(dialog.IsEnded());
}

// The adapter pulled out just as the new calibration is written: the store fails and says so,
// the instrument keeps its record, and once the adapter is back Start opens the port afresh
// (the old handle is dead) and samples again.
std::string NarrowBoxes(const std::vector<std::u16string>& texts) {
    std::string out;
    for (const std::u16string& text : texts)
        out += "box: " + Utf16ToUtf8(text) + "\n";
    return out;
}

TEST_F(FaultRun, AdapterPulledDuringTheStoreRecoversOnTheNextStart) {
    SimulatedInstrument sim;
    ASSERT_TRUE(sim.InstallFactoryRecord());
    const KobCalData old = sim.instrument.StoredCalibration();
    CFaultPort port(sim.port);
    port.beforeWrite = [&sim](const std::string& bytes) {
        if (bytes.size() > 5 && static_cast<uint8_t>(bytes[0]) == 0x7F &&
            static_cast<uint8_t>(bytes[4]) == KOB_FRM_CMD_SET_CAL_DATA)
            sim.port.Unplug();
        return kS_OK;
    };
    script.AnswerWith([](const MessageBoxRecord& box) {
        return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
    });
    const size_t boxesBefore = script.MessageBoxes().size();
    auto boxesSince = [&] {
        std::vector<std::u16string> texts;
        for (size_t i = boxesBefore; i < script.MessageBoxes().size(); ++i)
            texts.push_back(script.MessageBoxes()[i].text);
        return texts;
    };
    CCompassPage page([] { return std::optional<uint32_t>(); });
    page.SetPort(&port);
    ASSERT_TRUE(page.Create());
    ASSERT_TRUE(page.ClickItem(compass_page::kYes)); // the operator turns nose-up and nose-down
    page.OnBnClickedStartCalibration();
    ASSERT_TRUE(page.HasSamplingThread());
    ASSERT_TRUE(
        WaitUntil([&] { return page.Step().Concluded() && page.SamplingStopped(); }, 300000));
    ServeGuiCalls();
    std::vector<std::u16string> seen = boxesSince();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind(kCollected, 0), 0u);
    // Nothing answers to put the previous calibration back: the box says the state is unknown.
    EXPECT_EQ(seen[1], u"FAILED TO STORE!! [1,0,0,2,2,2]\n\n" + LoadLocalizedString(37004));
    EXPECT_TRUE(
        SameField(sim.instrument.StoredCalibration(), old.fieldMag.matrix, old.fieldMag.offset));
    EXPECT_EQ(page.GetItemText(compass_page::kStart), LoadLocalizedString(35075));
    port.beforeWrite = nullptr;

    // Still out: the port is reported missing, nothing else is tried or asked.
    page.OnBnClickedStartCalibration();
    seen = boxesSince();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], LoadLocalizedString(35028));
    EXPECT_FALSE(page.HasSamplingThread());

    // Back, Start samples again. The instrument stands still from here: on virtual time a
    // turning one could finish a whole run before Stop is pressed, and Stop would start another.
    sim.held.Hold();
    sim.port.Replug();
    page.OnBnClickedStartCalibration();
    ASSERT_TRUE(page.HasSamplingThread());
    const uint32_t target = page.SamplingCycles() + 2;
    ASSERT_TRUE(WaitUntil([&] { return page.SamplingCycles() >= target; }));
    EXPECT_EQ(boxesSince().size(), 3u) << "Start raised a box: " << NarrowBoxes(boxesSince());
    page.OnBnClickedStartCalibration(); // Stop, confirmed
    EXPECT_FALSE(page.HasSamplingThread());
    page.OnBnClickedClose();
    EXPECT_TRUE(page.IsEnded());
    EXPECT_FALSE(sim.port.IsOpen());
}

} // namespace

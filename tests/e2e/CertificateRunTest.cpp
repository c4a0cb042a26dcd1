// The certificate of whole simulated runs, read back through poppler: the instrument as its
// banner named it, the mode, the dip and the new typical error with the figures of the result
// text; and a level run's note that the tilted accuracy was not measured.
#include <regex>

#include "PdfTools.h"
#include "PhysicalInstrument.h"
#include "compass/CompassSession.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

struct CertifiedRun {
    std::string pdfText;
    std::string replayText; // the replay tool's certificate of the same run
    std::u16string calibrationText;
    bool stored = false;
    bool rendered = false;
};

// A whole run answered Yes throughout, in the scratch folder; what the certificate says.
CertifiedRun CalibrateAndReadCertificate(bool pitched) {
    OperatorConfig op = PitchedTurns();
    if (!pitched)
        op.pitches = {0.0};
    CPhysics physics(MildIron(), COperator(op));
    SimConfig config;
    CompassSession s(config, &physics);
    s.page->SetCertificateContext({u"2", "Discharge 12 December.xml", true});
    CertifiedRun run;
    if (!InstallFactoryRecord(s.simPort, physics)) {
        ADD_FAILURE() << "factory record not installed";
        return run;
    }
    s.script.AnswerWith([](const MessageBoxRecord& box) {
        return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
    });
    if (pitched)
        s.page->ClickItem(cp::kYes);
    s.page->OnBnClickedStartCalibration();
    EXPECT_TRUE(s.page->HasSamplingThread());
    EXPECT_TRUE(
        WaitUntil([&] { return s.page->Step().Concluded() && s.page->SamplingStopped(); }, 300000))
        << "the run did not conclude";
    ServeGuiCalls();
    run.stored = s.page->CalibrationState() == kCalStateStored;
    for (const ResultItem& item : s.page->Results())
        if (item.type == kResultCalibration)
            run.calibrationText = item.text;
    EXPECT_TRUE(s.scratch.Has("CalibrationOLD.pdf"));
    int rc = 0;
    run.pdfText = PdfText(s.scratch.Path() / "CalibrationOLD.pdf", rc);
    EXPECT_EQ(rc, 0) << run.pdfText;
    run.rendered =
        !RenderPageOne(s.scratch.Path() / "CalibrationOLD.pdf", s.scratch.Path() / "page", 50)
             .empty();
    // The replay tool's page of the recording this run left, with the calibration in force then.
    const KobCalData factory = physics.FactoryCalibration();
    // Appended step by step: GCC 12 at -O3 sees a false overlap in "literal" + std::string&&.
    std::string command = "'";
    command += AZIMBRA_BINARY_DIR;
    command += "/tools/azimbra-replay' --certificate replay.pdf --field-cal";
    const auto number = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, " %.9g", static_cast<double>(v));
        return std::string(text);
    };
    for (float v : factory.fieldMag.matrix)
        command += number(v);
    for (float v : factory.fieldMag.offset)
        command += number(v);
    if (!pitched)
        command += " --best-cell";
    command += " StreamOLD.CMP 2>&1";
    const std::string replayOutput = CommandOutput(command, rc);
    EXPECT_EQ(rc, 0) << replayOutput;
    run.replayText = PdfText(s.scratch.Path() / "replay.pdf", rc);
    if (const char* shots = std::getenv("AZIMBRA_SHOTS"))
        std::filesystem::copy_file(s.scratch.Path() / "CalibrationOLD.pdf",
                                   std::filesystem::path(shots) /
                                       (pitched ? "run-pitched.pdf" : "run-level.pdf"),
                                   std::filesystem::copy_options::overwrite_existing);
    return run;
}

// The figure after a label in the result text, as printed there.
std::string FigureAfter(const std::u16string& text, const char* pattern) {
    std::smatch m;
    const std::string narrow = Utf16ToUtf8(text);
    return std::regex_search(narrow, m, std::regex(pattern)) ? m[1].str() : std::string();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CertificateRun, PitchedRunShowsIdentityModeDipAndTheNewTypicalError) {
    const CertifiedRun run = CalibrateAndReadCertificate(true);
    ASSERT_TRUE(run.stored);
    const std::string& pdf = run.pdfText;
    EXPECT_TRUE(run.rendered);
    // The instrument as its banner named it; the module's own identity is never asked for.
    EXPECT_TRUE(Has(pdf, "FLUVANTA")) << pdf;
    EXPECT_FALSE(Has(pdf, "KOB-FLUVANTA")) << pdf;
    EXPECT_TRUE(Has(pdf, "not reported")) << pdf;
    EXPECT_TRUE(Has(pdf, "Measurement file")) << pdf;
    EXPECT_TRUE(Has(pdf, "Discharge 12 December.xml")) << pdf;
    EXPECT_TRUE(Has(pdf, "Pitch and roll")) << pdf;
    EXPECT_TRUE(Has(pdf, "Stored in the instrument and verified")) << pdf;
    EXPECT_FALSE(Has(pdf, "Level turns only")) << pdf;

    // Dip and the new typical error with the result text's own figures.
    const std::string dip = FigureAfter(run.calibrationText, "Dip Angle: (-?[0-9.]+)");
    const std::string newError =
        FigureAfter(run.calibrationText, "New Calibration with Typical Error ([0-9.]+)");
    ASSERT_FALSE(dip.empty());
    ASSERT_FALSE(newError.empty());
    EXPECT_TRUE(Has(pdf, "Dip angle")) << pdf;
    EXPECT_TRUE(Has(pdf, dip + "\u00B0")) << "dip " << dip << "\n" << pdf;
    EXPECT_TRUE(Has(pdf, "New calibration: typical error " + newError + "\u00B0"))
        << newError << "\n"
        << pdf;
    EXPECT_TRUE(Has(pdf, "New Calibration with Typical Error " + newError)) << pdf;

    // The replay of the recording reproduces the prior calibration's figures and carries the
    // stored result text and the run's verification figures kept beside the stream.
    const std::string& replay = run.replayText;
    const std::string offset = FigureAfter(run.calibrationText, "\tOffset: (-?[0-9.]+)");
    const std::string prior =
        FigureAfter(run.calibrationText, "Typical Heading Error: < ([0-9.]+)");
    ASSERT_FALSE(offset.empty());
    EXPECT_TRUE(Has(replay, "Replayed from the recording")) << replay;
    EXPECT_TRUE(Has(replay, "Prior calibration: typical error " + prior + "\u00B0")) << replay;
    EXPECT_TRUE(Has(replay, "New calibration: typical error " + newError + "\u00B0")) << replay;
    EXPECT_TRUE(Has(replay, dip + "\u00B0")) << replay;
    EXPECT_TRUE(Has(replay, "Offset: " + offset)) << replay; // the stored result text
    EXPECT_TRUE(Has(replay, "New Calibration with Typical Error " + newError)) << replay;
    EXPECT_TRUE(Has(replay, "Pitch and roll")) << replay;
}

TEST(CertificateRun, LevelRunSaysTheTiltedAccuracyWasNotMeasured) {
    const CertifiedRun run = CalibrateAndReadCertificate(false);
    EXPECT_TRUE(run.stored);
    EXPECT_TRUE(run.rendered);
    const std::string& pdf = run.pdfText;
    EXPECT_TRUE(Has(pdf, "Level turns")) << pdf;
    EXPECT_TRUE(Has(pdf, "Level turns only: the accuracy when tilted was not measured.")) << pdf;
}

} // namespace

// The certificate page on its own: what a reader of the PDF finds in it (pdftotext), that it
// renders (pdftoppm), that its fonts travel with it (pdffonts), in English and in Japanese, with
// an instrument that reported its identity and one that did not.
#include "ui/Certificate.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "PdfTools.h"
#include "gui/GuiThread.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {
namespace {

using test::PdfFonts;
using test::PdfText;
using test::RenderPageOne;
using test::WriteFile;

// The text without its line breaks, where a path may have been wrapped.
std::string Flat(std::string text) {
    // Wrapped lines are joined with nothing between them, so a long path split across lines
    // matches again as one string.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// "yes" in the emb column of every font pdffonts lists.
bool EveryFontEmbedded(const std::string& listing, int& fonts) {
    // Counts the fonts as it goes and returns false at the first row with too few words or no
    // "yes" in the emb column; a listing with no rows also gives false.
    fonts = 0;
    std::istringstream lines(listing);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        // Rows begin after the dashed line under the column heads; everything above it is heading.
        if (line.rfind("----", 0) == 0) {
            table = true;
            continue;
        }
        if (!table || line.empty())
            continue;
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string word; in >> word;)
            words.push_back(word);
        // name, type (one or two words), encoding, emb, sub, uni, object, generation
        if (words.size() < 7 || words[words.size() - 5] != "yes")
            return false;
        ++fonts;
    }
    return fonts > 0;
}

// Twelve columns of 30 degrees, each with perColumn points set 7 + 5k degrees into the column;
// e.g. column 2, k 1 gives 72 degrees. out.points must hold 12 * perColumn entries.
void Points(HeadingErrorPoints& out, const float coefficients[kCoefCount], int perColumn) {
    out.count = 0;
    for (int c = 0; c < 12; ++c)
        for (int k = 0; k < perColumn; ++k) {
            const double heading = 30.0 * c + 7.0 + 5.0 * k;
            out.points[out.count++] = {static_cast<float>(heading),
                                       static_cast<float>(HeadingErrorCurve(coefficients, heading) +
                                                          0.15 * std::sin(heading * 7.0))};
        }
}

// A pitched run that improved a poor calibration, as the window would hand it over.
CertificateData PitchedRun() {
    CertificateData d;
    d.model = u"FLUVANTA";
    d.identity.valid = 1;
    // snprintf bounded by the array size, so a longer text would be cut, not overrun.
    std::snprintf(d.identity.partNumber, sizeof d.identity.partNumber, "KOB-FLUVANTA");
    // The two version bytes appear on the page as "3.12".
    d.identity.firmwareVersion[0] = 3;
    d.identity.firmwareVersion[1] = 12;
    std::snprintf(d.identity.serialNumber, sizeof d.identity.serialNumber, "SN04711");
    d.compassCode = u"2";
    d.port = u"COM20";
    d.dateTime = u"2026-12-12 21:04:05";
    d.programVersion = ProgramVersionText();
    // A path long enough to be wrapped on the page, which is why the English test searches the
    // flattened text for its tail.
    d.recordFile = "/home/field/projects/2026/river crossing at the old mill/"
                   "discharge measurement 12 December 2026 afternoon.xml";
    d.measurementFile = true;
    d.pitchRoll = true;
    const float prior[kCoefCount] = {1.2345f, 3.21f, 0.87f, 40.0f, -120.0f};
    const float fresh[kCoefCount] = {0.0123f, 0.041f, 0.022f, 10.0f, 75.0f};
    std::copy(prior, prior + kCoefCount, d.evaluation.calibration);
    std::copy(fresh, fresh + kCoefCount, d.evaluation.verification);
    d.evaluation.calibrationPercent = 50;
    d.evaluation.verificationPercent = 50;
    d.evaluation.dipAngle = 59.876f;
    d.calibrationComputed = d.verified = true;
    Points(d.priorPoints, prior, 4);
    Points(d.newPoints, fresh, 4);
    // Only rows 1, 3 and 5 are filled, with scores from 5 to 44; cell [3][5] is then cleared to
    // leave one empty cell.
    for (int c = 0; c < 12; ++c)
        for (int r = 1; r < 7; r += 2)
            d.coverage[c][r] = 5 + (c * 7 + r) % 40;
    d.coverage[3][5] = 0;
    d.displayedRows = 4;
    // The result texts come from the same formatting functions as a real run, using the typical
    // errors of the two coefficient sets.
    d.calibrationText =
        GetCalibrationResultString(d.evaluation, true, TypicalError(prior), TypicalError(fresh));
    d.evaluationText =
        GetEvaluationResultString(d.evaluation, true, TypicalError(prior), TypicalError(fresh));
    d.outcome = CertificateOutcome::Stored;
    return d;
}

// Each test gets a fresh temporary folder named after the process id; the thread locale in force
// before the test is restored when it ends.
class CertificatePage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitGui());
        m_locale = GetThreadLocale();
        m_folder = std::filesystem::temp_directory_path() /
                   ("azimbra-certificate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        SetThreadLocale(m_locale);
        std::error_code ec;
        // The error_code overload of remove_all reports failure there instead of throwing it from
        // TearDown.
        std::filesystem::remove_all(m_folder, ec);
    }
    // Renders the page, keeps a copy where AZIMBRA_SHOTS points (for looking at it), and
    // returns the path of the PDF.
    std::filesystem::path Write(const CertificateData& d, const std::string& name) {
        // Every page must at least start as a PDF; the copy for AZIMBRA_SHOTS is left unchecked.
        const std::string bytes = RenderCertificatePdf(d);
        EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u) << name;
        const std::filesystem::path pdf = m_folder / (name + ".pdf");
        EXPECT_TRUE(WriteFile(pdf, bytes));
        if (const char* shots = std::getenv("AZIMBRA_SHOTS"))
            WriteFile(std::filesystem::path(shots) / (name + ".pdf"), bytes);
        // The copy in the test folder is the one returned and checked.
        return pdf;
    }
    std::filesystem::path m_folder;
    uint32_t m_locale = 0x0409;
};

TEST_F(CertificatePage, EnglishPageCarriesEveryFigureAndRenders) {
    SetThreadLocale(0x0409);
    const CertificateData d = PitchedRun();
    const std::filesystem::path pdf = Write(d, "certificate-en");
    int rc = 0;
    const std::string text = PdfText(pdf, rc);
    ASSERT_EQ(rc, 0) << text;
    // The strings cover identity, port, mode, dip angle, coverage, both coefficient sets, the
    // result texts, the plot and the tail of the wrapped path.
    for (const char* expected :
         {"Compass Calibration Certificate", "Stored in the instrument and verified", "FLUVANTA",
          "KOB-FLUVANTA", "3.12", "SN04711", "COM20", "Pitch and roll", "59.876", "48 / 48",
          "1.2345", "0.0123", "Data From Prior Calibration:", "Data for Calibration Used:",
          "New Calibration with Typical Error 0.047", "Saved", "Heading error against heading",
          "recommended maximum", "December 2026 afternoon.xml"})
        EXPECT_NE(Flat(text).find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                                << text;
    // The instrument reported its identity, so no field may fall back to "not reported".
    EXPECT_EQ(text.find("not reported"), std::string::npos);
    // Page one is rendered at 40 dpi and only has to produce an image.
    EXPECT_FALSE(RenderPageOne(pdf, m_folder / "page-en", 40).empty());
    const std::string fonts = PdfFonts(pdf, rc);
    ASSERT_EQ(rc, 0) << fonts;
    int count = 0;
    EXPECT_TRUE(EveryFontEmbedded(fonts, count)) << fonts;
}

TEST_F(CertificatePage, InstrumentWithoutIdentityAndJapanesePage) {
    SetThreadLocale(0x0411);
    CertificateData d = PitchedRun();
    // A default identity plays an instrument that reported nothing.
    d.identity = KobIdentity{};
    d.compassCode.clear();
    d.pitchRoll = false;
    d.displayedRows = 1;
    d.outcome = CertificateOutcome::Declined;
    d.levelOnly = true;
    d.rotationWarning = true;
    d.rotationDegrees = 4.3;
    // The typical errors are given here directly, 3.3 before and 0.047 after.
    d.calibrationText = GetCalibrationResultString(d.evaluation, false, 3.3, 0.047);
    d.evaluationText = GetEvaluationResultString(d.evaluation, false, 3.3, 0.047);
    const std::filesystem::path pdf = Write(d, "certificate-ja");
    int rc = 0;
    const std::string text = PdfText(pdf, rc);
    ASSERT_EQ(rc, 0) << text;
    // The extracted text gives some ideographs as their radicals' code points (the font maps both
    // to one glyph), so the checks stay with texts that have none of those.
    for (const std::u16string& expected :
         {LoadLocalizedString(37300), LoadLocalizedString(37308), std::u16string(u"傾斜時の精度"),
          std::u16string(u"4.3°"), LoadLocalizedString(36013), std::u16string(u"FLUVANTA")})
        EXPECT_NE(text.find(Utf16ToUtf8(expected)), std::string::npos)
            << "missing: " << Utf16ToUtf8(expected) << "\n"
            << text;
    EXPECT_FALSE(RenderPageOne(pdf, m_folder / "page-ja", 40).empty());
    const std::string fonts = PdfFonts(pdf, rc);
    ASSERT_EQ(rc, 0) << fonts;
    // The Japanese text needs a CJK font, and it too must be embedded.
    EXPECT_NE(fonts.find("CJK"), std::string::npos) << fonts;
    int count = 0;
    EXPECT_TRUE(EveryFontEmbedded(fonts, count)) << fonts;
}

// The text with its line breaks as spaces, where a title may have been wrapped.
std::string Spaced(std::string text) {
    // Line breaks become spaces, so a title wrapped across lines still matches as one phrase.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

TEST_F(CertificatePage, RunThatStoredNothingSaysSoInItsTitle) {
    SetThreadLocale(0x0409);
    const std::string storedTitle = Utf16ToUtf8(LoadLocalizedString(ids::kCertTitle));
    const std::string notStoredTitle = Utf16ToUtf8(LoadLocalizedString(ids::kCertTitleNotStored));
    // The marker the case table checks for must be in the not-stored title itself.
    ASSERT_NE(notStoredTitle.find("NOT STORED"), std::string::npos);
    const struct {
        CertificateOutcome outcome;
        const char* name;
        bool storedNothing;
    } cases[] = {
        {CertificateOutcome::Stored, "stored", false},
        {CertificateOutcome::Declined, "declined", true},
        {CertificateOutcome::StoreFailed, "store-failed", true},
        {CertificateOutcome::Unusable, "unusable", true},
    };
    // Each outcome is rendered from the same run data; only Stored is expected without the
    // not-stored title.
    for (const auto& c : cases) {
        CertificateData d = PitchedRun();
        d.outcome = c.outcome;
        const std::filesystem::path pdf = Write(d, std::string("certificate-") + c.name);
        int rc = 0;
        const std::string text = Spaced(PdfText(pdf, rc));
        ASSERT_EQ(rc, 0) << text;
        EXPECT_EQ(text.find(notStoredTitle) != std::string::npos, c.storedNothing) << c.name << "\n"
                                                                                   << text;
        EXPECT_EQ(text.find("NOT STORED") != std::string::npos, c.storedNothing) << c.name;
        // The stored title must appear on every page, whatever the outcome.
        EXPECT_NE(text.find(storedTitle), std::string::npos) << c.name;
        // The document's own title, as a viewer's window or a print queue shows it.
        const std::string info =
            test::CommandOutput("pdfinfo " + test::ShellQuoted(pdf.string()) + " 2>&1", rc);
        ASSERT_EQ(rc, 0) << info;
        const size_t title = info.find("Title:");
        ASSERT_NE(title, std::string::npos) << info;
        // Skips the spaces after the six characters of "Title:"; the value runs up to the end of
        // that line.
        const size_t value = info.find_first_not_of(' ', title + 6);
        EXPECT_EQ(info.substr(value, info.find('\n', value) - value),
                  c.storedNothing ? notStoredTitle : storedTitle)
            << c.name;
    }
}

// The first word of a run of words on the page, in reading order.
const test::PdfWord* FindWords(const std::vector<test::PdfWord>& words,
                               const std::vector<std::string>& run) {
    // A plain scan for the words in a row; it returns a pointer into the vector, valid while the
    // vector lives, or null when there is no match.
    for (size_t i = 0; i + run.size() <= words.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < run.size() && match; ++k)
            match = words[i + k].text == run[k];
        if (match)
            return &words[i];
    }
    return nullptr;
}

TEST_F(CertificatePage, CoverageRowsCarryTheirPitchBands) {
    SetThreadLocale(0x0409);
    const struct {
        uint32_t displayedRows;
        std::vector<std::string> labels; // top to bottom
    } cases[] = {
        {4, {"+22.5\u2026+90", "0\u2026+22.5", "\u221222.5\u20260", "\u221290\u2026\u221222.5"}},
        {1, {"\u221290\u2026+90"}},
    };
    for (const auto& c : cases) {
        CertificateData d = PitchedRun();
        d.displayedRows = c.displayedRows;
        // Each case is written under its own name, so both PDFs can be looked at afterwards.
        const std::filesystem::path pdf =
            Write(d, "certificate-pitch-" + std::to_string(c.displayedRows));
        int rc = 0;
        const std::vector<test::PdfWord> words = test::PdfWords(pdf, rc);
        ASSERT_EQ(rc, 0);
        const test::PdfWord* pitch = FindWords(words, {"Pitch", "(\u00B0)"});
        ASSERT_NE(pitch, nullptr) << c.displayedRows;
        // The word after "Pitch", "(°)", serves as the column heading that the labels below are
        // measured against.
        const test::PdfWord* heading = pitch + 1;
        // Each label once, below the heading and each below the one before, at the grid's left.
        double above = heading->yMax;
        for (const std::string& label : c.labels) {
            const test::PdfWord* found = FindWords(words, {label});
            ASSERT_NE(found, nullptr) << "missing: " << label;
            // Word coordinates grow downward; half a point of slack allows for touching boxes.
            EXPECT_GT(found->yMin, above - 0.5) << label;
            // The labels' right edges must line up with the heading's within 2 points.
            EXPECT_LT(std::abs(found->xMax - heading->xMax), 2.0) << label;
            above = found->yMax;
        }
    }
}

// The first word of that text below a height on the page.
const test::PdfWord* FindBelow(const std::vector<test::PdfWord>& words, const std::string& text,
                               double y) {
    // The first match in reading order whose top edge lies lower on the page than y.
    for (const test::PdfWord& word : words)
        if (word.text == text && word.yMin > y)
            return &word;
    return nullptr;
}

// The mean grey (0 black, 255 white) of a box of the page image, in points from the top left.
double MeanGrey(const QImage& image, double dpi, double x0, double y0, double x1, double y1) {
    // Points become pixels by dpi / 72, e.g. 10 points at 150 dpi is pixel 20. The box includes
    // both ends and must lie inside the image; -1 means the box held no pixel.
    const double scale = dpi / 72.0;
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(y0 * scale); y <= static_cast<int>(y1 * scale); ++y)
        for (int x = static_cast<int>(x0 * scale); x <= static_cast<int>(x1 * scale); ++x) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return n ? sum / n : -1;
}

TEST_F(CertificatePage, CoverageFillsDarkenInOrderInGreyAndMatchTheLegend) {
    SetThreadLocale(0x0409);
    // Columns 0 to 4 of the 0 to +22.5 band (grid row 4): no sample, then scores at each level
    // from the poorest to the best; everything else empty.
    CertificateData d = PitchedRun();
    for (auto& column : d.coverage)
        std::fill(std::begin(column), std::end(column), 0);
    // One score for each legend level, from no sample to the best, in the order of the names
    // checked below.
    const int32_t scores[] = {0, 40, 25, 15, 5};
    for (int c = 0; c < 5; ++c)
        d.coverage[c][4] = scores[c];
    const std::filesystem::path pdf = Write(d, "certificate-grey");
    const double dpi = 150;
    const std::filesystem::path png = RenderPageOne(pdf, m_folder / "page-grey", 150, true);
    ASSERT_FALSE(png.empty());
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    int rc = 0;
    const std::vector<test::PdfWord> words = test::PdfWords(pdf, rc);
    ASSERT_EQ(rc, 0);

    // The legend lies between its end labels: find its outline on the labels' middle line.
    const test::PdfWord* noData = FindWords(words, {"No", "data"});
    const test::PdfWord* bestData = FindWords(words, {"Best", "data"});
    ASSERT_NE(noData, nullptr);
    ASSERT_NE(bestData, nullptr);
    const double middle = (noData->yMin + noData->yMax) / 2;
    const double scale = dpi / 72.0;
    // The pixel row through the middle of the "No data" label, where the legend bar is sought.
    const int row = static_cast<int>(middle * scale);
    int left = -1, right = -1;
    // Runs from just right of "data" to just left of "Best"; the first and last pixels darker than
    // 245 mark the bar's outline.
    for (int x = static_cast<int>((noData + 1)->xMax * scale) + 1;
         x < static_cast<int>(bestData->xMin * scale); ++x)
        if (qGray(image.pixel(x, row)) < 245) {
            if (left < 0)
                left = x;
            right = x;
        }
    // A bar more than 40 pixels wide, about 19 points at 150 dpi.
    ASSERT_GT(right - left, 40) << "no legend found between its labels";
    const double legendLeft = left / scale, legendWidth = (right - left) / scale;
    double legend[5];
    // The bar is cut into five equal parts; each is sampled across its middle 60 percent and 2
    // points above and below the middle line, clear of part borders.
    for (int i = 0; i < 5; ++i)
        legend[i] = MeanGrey(image, dpi, legendLeft + legendWidth * (i + 0.2) / 5, middle - 2.0,
                             legendLeft + legendWidth * (i + 0.8) / 5, middle + 2.0);

    // The grid's cells of that band: across from its pitch label, between 0° and 360°.
    const test::PdfWord* band = FindWords(words, {"0\u2026+22.5"});
    ASSERT_NE(band, nullptr);
    const test::PdfWord* zero = FindBelow(words, "0\u00B0", band->yMax);
    const test::PdfWord* full = FindBelow(words, "360\u00B0", band->yMax);
    ASSERT_TRUE(zero && full);
    // The grid's left edge is taken at the centre of the "0°" label, and the cell width is the
    // distance to the "360°" centre divided by 12 columns.
    const double gridLeft = (zero->xMin + zero->xMax) / 2;
    const double cellWidth = ((full->xMin + full->xMax) / 2 - gridLeft) / 12;
    const double bandMiddle = (band->yMin + band->yMax) / 2;

    const char* names[] = {"no data", "above 30", "21 to 30", "11 to 20", "1 to 10"};
    for (int i = 0; i < 5; ++i) {
        const double cell = MeanGrey(image, dpi, gridLeft + cellWidth * (i + 0.2), bandMiddle - 2.0,
                                     gridLeft + cellWidth * (i + 0.8), bandMiddle + 2.0);
        // Each cell must match its legend part within 12 grey levels.
        EXPECT_NEAR(cell, legend[i], 12.0) << names[i] << ": the grid and the legend differ";
        if (i > 0) {
            // Each level must be at least 20 grey levels darker than the level before it.
            EXPECT_LT(legend[i], legend[i - 1] - 20.0)
                << names[i] << " is not darker than " << names[i - 1];
        }
    }
}

TEST(CertificateFacts, ModelFromTheWakeUpBanner) {
    const struct {
        const char16_t* banner;
        const char16_t* model;
    } cases[] = {
        {u"\r\nCORVANE INSTRUMENTS FLUVANTA\r\nFIRMWARE 3.12, S/N 4711\r\n>", u"FLUVANTA"},
        {u"CORVANE MARSHLET-2 V1\r\n>", u"MARSHLET"},
        {u"\r\nCORVANE INSTRUMENTS RIVERSCOUT 9\r\nREADY\r\n>",
         u"CORVANE INSTRUMENTS RIVERSCOUT 9"},
        {u"\r\n>", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelFromBanner(c.banner), std::u16string(c.model)) << Utf16ToUtf8(c.banner);
}

} // namespace
} // namespace azimbra

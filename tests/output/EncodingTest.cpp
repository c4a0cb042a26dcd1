// The 8-bit result files in every display language: the results text and the results log are
// written in the language's ANSI code page, and read back they are the texts that were shown.
#include "TempFolder.h"
#include "calibration/Evaluation.h"
#include "output/CalFiles.h"
#include "output/ResultsLog.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

namespace azimbra {
namespace {

using test::ReadBytes;
using test::ScopedDisplayLocale;
using test::TempFolder;

EvaluationResults SomeResults() {
    EvaluationResults r;
    r.calibrationPercent = 100;
    r.verificationPercent = 96;
    const float calibration[] = {0.1234f, 1.5f, 0.75f, 123.4f, -45.6f};
    const float verification[] = {-0.0456f, 0.25f, 0.125f, 200.0f, 10.5f};
    for (int i = 0; i < kCoefCount; ++i) {
        r.calibration[i] = calibration[i];
        r.verification[i] = verification[i];
    }
    r.dipAngle = 64.25f;
    return r;
}

// Text as the files hold it: CR LF line ends.
std::u16string WithCrLf(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

TEST(ResultFileEncoding, RussianJapaneseAndChineseResultsComeBackWhole) {
    struct Case {
        uint32_t lcid;
        uint32_t codePage;
        std::string bytesOfAWord; // a word of the text as the code page writes it
    };
    const Case cases[] = {
        {0x0419, 1251, "\xC4\xE0\xED\xED\xFB\xE5"}, // "Данные"
        {0x0411, 932, "\x81\x8B"},                  // "°"
        {0x0804, 936, "\xA1\xE3"},                  // "°"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        ScopedDisplayLocale language(c.lcid);
        ASSERT_EQ(AnsiCodePage(c.lcid), c.codePage);
        const std::u16string calibration =
            GetCalibrationResultString(SomeResults(), true, 1.5, 0.5);
        const std::u16string evaluation = GetEvaluationResultString(SomeResults(), true, 1.5, 0.5);
        ASSERT_GT(calibration.size(), 100u);
        ASSERT_NE(calibration.find_first_of(u"\u00B0"), std::u16string::npos);

        TempFolder folder;
        SaveToCALResultFiles(KobCalData{}, calibration, folder.Path(), true);
        const std::string results = ReadBytes(folder.Path("CalibrationResultsOLD.TXT"));
        EXPECT_NE(results.find(c.bytesOfAWord), std::string::npos);
        EXPECT_EQ(results.find('?'), std::string::npos);
        EXPECT_EQ(CodePageToUtf16(results, c.codePage), WithCrLf(calibration));

        const std::string log = folder.Path("AzimbraResults.txt");
        ASSERT_TRUE(
            AppendResultsLog(log, {{kResultCalibration, u"24/05/01 10:00:00\r\n", calibration},
                                   {kResultEvaluation, u"24/05/01 10:00:01\r\n", evaluation}}));
        const std::u16string expected = std::u16string(45, u'-') + u"\r\n24/05/01 10:00:00\r\n" +
                                        WithCrLf(calibration) + u"\r\n24/05/01 10:00:01\r\n" +
                                        WithCrLf(evaluation) + u"\r\n\r\n";
        EXPECT_EQ(CodePageToUtf16(ReadBytes(log), c.codePage), expected);
    }
}

// Every text of every result line survives the code page of its own language.
TEST(ResultFileEncoding, NoLanguageLosesACharacterOfItsResultTexts) {
    for (uint32_t lcid :
         {0x0409u, 0x0407u, 0x0C0Au, 0x040Cu, 0x040Eu, 0x0411u, 0x0816u, 0x0419u, 0x0804u}) {
        SCOPED_TRACE(lcid);
        ScopedDisplayLocale language(lcid);
        for (bool saved : {true, false}) {
            const std::u16string text = GetCalibrationResultString(SomeResults(), saved, 1.5, 0.5) +
                                        GetEvaluationResultString(SomeResults(), saved, 1.5, 0.5);
            const std::string bytes = Utf16ToFileText(text);
            EXPECT_EQ(bytes.find('?'), std::string::npos);
            EXPECT_EQ(CodePageToUtf16(bytes, AnsiCodePage(lcid)), text);
        }
    }
}

} // namespace
} // namespace azimbra

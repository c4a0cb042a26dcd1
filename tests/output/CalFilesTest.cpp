// The calibration data file and its results text: number formats, the whole listing against a
// hand-checked file, line ends, the three generations, and records that must not be written.
#include "output/CalFiles.h"
#include "TempFolder.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <limits>

namespace azimbra {
namespace {

using test::OnlyCrLf;
using test::ReadBytes;
using test::ScopedDisplayLocale;
using test::TempFolder;
using test::WriteBytes;

struct ECase {
    double value;
    int width;
    bool blankSign;
    const char* expected;
};

TEST(CalFiles, FormatEWritesSignedThreeDigitExponents) {
    const ECase cases[] = {
        {1.0, 18, true, "     1.000000E+000"}, // magnetic matrices
        {1.0, 17, true, "    1.000000E+000"},  // accelerometer and angular-rate matrices
        {-0.5, 0, false, "-5.000000E-001"},    // coefficients
        {-0.5, 18, true, "    -5.000000E-001"},
        {1.23456e-5, 0, false, "1.234560E-005"},
        {0.0, 0, false, "0.000000E+000"},
        {9.9999996e-1, 0, false, "1.000000E+000"}, // rounding carries into the exponent
        {1e100, 0, false, "1.000000E+100"},
        {-2.5e-300, 0, false, "-2.500000E-300"},
        {1.7976931348623157e308, 0, false, "1.797693E+308"},
    };
    for (const ECase& c : cases)
        EXPECT_EQ(FormatE(c.value, c.width, c.blankSign), c.expected) << c.value;
}

// Distinct values in every printed field; tests/data/output/golden.CAL was written by hand from
// the listing's layout, not captured from the program.
KobCalData GoldenRecord() {
    KobCalData cal;
    cal.closeup = {0.125f, -40.5f, 21.75f, 1013.25f};
    const float factoryMatrix[9] = {1, 0.5f, -0.25f, 0.125f, 2, -1.5f, 3.75f, -0.0625f, 1.25f};
    std::copy(factoryMatrix, factoryMatrix + 9, cal.factoryMag.matrix);
    cal.factoryMag.offset[0] = 12.5f;
    cal.factoryMag.offset[1] = -3.25f;
    cal.factoryMag.offset[2] = 100.75f;
    cal.factoryMag.mspTempCounts = 2345;
    cal.factoryMag.temperature = -7;
    cal.factoryMag.month = 3;
    cal.factoryMag.day = 14;
    cal.factoryMag.year = 21;
    cal.factoryMag.hour = 15;
    cal.factoryMag.minute = 9;
    const float fieldMatrix[9] = {1.5f,  -0.75f,        0.03125f, 0.25f, 1.0625f,
                                  -2.5f, 0.0009765625f, 4,        -8};
    std::copy(fieldMatrix, fieldMatrix + 9, cal.fieldMag.matrix);
    cal.fieldMag.offset[0] = -150.5f;
    cal.fieldMag.offset[1] = 42.25f;
    cal.fieldMag.offset[2] = 7;
    cal.fieldMag.mspTempCounts = -123;
    const float accelMatrix[16] = {1,       -2, 0.5f, -0.5f,  1000000,   123456,
                                   -0.375f, 0,  6.5f, -7.25f, 0.015625f, 0.001f,
                                   3,       -3, 2048, -4096};
    std::copy(accelMatrix, accelMatrix + 16, cal.accel.matrix);
    const float accelOffset[4] = {-1.5f, 2.25f, 30.5f, -400.75f};
    std::copy(accelOffset, accelOffset + 4, cal.accel.offset);
    const float rateMatrix[9] = {0.75f, -1, 2, -0.125f, 5, 6, -7, 8.5f, 9.25f};
    std::copy(rateMatrix, rateMatrix + 9, cal.angularRate.matrix);
    cal.angularRate.offset[0] = 0.5f;
    cal.angularRate.offset[1] = -0.5f;
    cal.angularRate.offset[2] = 1.25f;
    cal.angularRate.mspTempCounts = -32768;
    cal.angularRate.month = 12;
    cal.angularRate.day = 31;
    cal.angularRate.date = 22;
    cal.angularRate.hour = 23;
    cal.angularRate.minute = 59;
    const int8_t nullAccel[8] = {-128, 127, -1, 0, 1, 2, -3, 4};
    std::copy(nullAccel, nullAccel + 8, cal.nullCount.accel);
    const int8_t nullRate[6] = {5, -6, 7, -8, 9, -10};
    std::copy(nullRate, nullRate + 6, cal.nullCount.angularRate);
    cal.nullCount.counts[0] = 65535;
    cal.nullCount.counts[1] = 0;
    cal.nullCount.counts[2] = 300;
    const float tempCoefficients[6] = {1.5f, -2.25f, 0.0078125f, -1048576, 0.5f, 2};
    std::copy(tempCoefficients, tempCoefficients + 6, cal.precisionTemp.coefficients);
    cal.precisionTemp.adc[0] = std::numeric_limits<int32_t>::min();
    cal.precisionTemp.adc[1] = std::numeric_limits<int32_t>::max();
    const float pressureCoefficients[9] = {1, 2, 4, 8, 16, 32, 64, 128, -256};
    std::copy(pressureCoefficients, pressureCoefficients + 9, cal.precisionPressure.coefficients);
    cal.precisionPressure.adc[0] = -1;
    cal.precisionPressure.adc[1] = 65536;
    cal.attitudeAdc[0] = 123456789;
    cal.attitudeAdc[1] = -987654321;
    cal.magOffsetCircuit = 0x3AF;
    cal.systemSerialNumber = 1234;
    cal.subRecord11 = 77; // never printed
    cal.systemDashNumber = 200;
    cal.saturation.calibration[0] = -300;
    cal.saturation.calibration[1] = 0;
    cal.saturation.calibration[2] = 32767;
    cal.saturation.enable = -1;
    return cal;
}

TEST(CalFiles, ListingMatchesHandCheckedFileByteForByte) {
    TempFolder folder;
    const CalFilesResult result =
        SaveToCALResultFiles(GoldenRecord(), u"text", folder.Path(), true);
    ASSERT_EQ(result.calFile, CalFileOutcome::Written);
    const std::string written = ReadBytes(folder.Path("CalibrationOLD.CAL"));
    const std::string golden = ReadBytes(AZIMBRA_TEST_DATA "/output/golden.CAL");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written, golden);
    EXPECT_TRUE(OnlyCrLf(written));
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

// English: the Western code page, where "°" is one byte; what it cannot hold is marked, never cut
// down to a unit's low byte (which would be a line feed for U+040A, a NUL for U+2000).
TEST(CalFiles, ResultsTextIsWesternEightBitTextWithCrLfInEnglish) {
    ScopedDisplayLocale english(0x0409);
    struct Case {
        std::u16string text;
        std::string bytes;
    } const cases[] = {
        {u"Typical Heading Error: < 1.250\u00B0\r\n", "Typical Heading Error: < 1.250\xB0\r\n"},
        {u"a\nb\r\nc", "a\r\nb\r\nc"}, // no CR CR LF for lines that already end in CR LF
        {u"\u00E9t\u00E9", "\xE9t\xE9"},
        // A unit's low byte alone would be a line feed here (U+040A) or a NUL (U+2000).
        {u"\u040A\u2000x", "??x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultsTextBytes(c.text), c.bytes);

    TempFolder folder;
    SaveToCALResultFiles(GoldenRecord(), u"Error < 2.0\u00B0\r\nSaved\r\n", folder.Path(), true);
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLD.TXT")), "Error < 2.0\xB0\r\nSaved\r\n");
}

TEST(CalFiles, KeepsThreeGenerationsAndDropsTheOldest) {
    TempFolder folder;
    auto run = [&](uint16_t serial) {
        KobCalData cal = GoldenRecord();
        cal.systemSerialNumber = serial;
        SaveToCALResultFiles(cal, u"run " + std::u16string(1, u'0' + serial), folder.Path(), true);
    };
    auto serialIn = [&](const std::string& name) {
        const std::string bytes = ReadBytes(folder.Path(name));
        const std::string key = "'System Serial Number\r\n";
        const size_t at = bytes.find(key);
        return at == std::string::npos ? std::string("missing") : bytes.substr(at + key.size(), 1);
    };
    for (uint16_t serial = 1; serial <= 3; ++serial)
        run(serial);
    EXPECT_EQ(serialIn("CalibrationOLD.CAL"), "3");
    EXPECT_EQ(serialIn("CalibrationOLDER.CAL"), "2");
    EXPECT_EQ(serialIn("CalibrationOLDEST.CAL"), "1");

    run(4);
    EXPECT_EQ(serialIn("CalibrationOLD.CAL"), "4");
    EXPECT_EQ(serialIn("CalibrationOLDER.CAL"), "3");
    EXPECT_EQ(serialIn("CalibrationOLDEST.CAL"), "2");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLD.TXT")), "run 4");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLDER.TXT")), "run 3");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLDEST.TXT")), "run 2");
    const std::set<std::string> expected = {
        "CalibrationOLD.CAL",        "CalibrationOLDER.CAL",        "CalibrationOLDEST.CAL",
        "CalibrationResultsOLD.TXT", "CalibrationResultsOLDER.TXT", "CalibrationResultsOLDEST.TXT"};
    EXPECT_EQ(folder.Names(), expected); // no plain Calibration.CAL, no temporary files
}

TEST(CalFiles, FileFlagOffTouchesNothing) {
    TempFolder folder;
    WriteBytes(folder.Path("CalibrationOLD.CAL"), "previous");
    WriteBytes(folder.Path("CalibrationOLDER.CAL"), "before that");
    const CalFilesResult result = SaveToCALResultFiles(GoldenRecord(), u"x", folder.Path(), false);
    EXPECT_EQ(result.calFile, CalFileOutcome::Skipped);
    EXPECT_EQ(result.resultsText, CalFileOutcome::Skipped);
    EXPECT_EQ(folder.Names(),
              (std::set<std::string>{"CalibrationOLD.CAL", "CalibrationOLDER.CAL"}));
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLD.CAL")), "previous");
}

// A NaN or infinity printed as "nan" or "inf" would be read back as garbage by anything that
// parses the file; such a record is refused and the generations on disk stay as they were.
TEST(CalFiles, NonFiniteRecordIsRefusedAndLeavesTheFilesAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::function<void(KobCalData&)> spoilers[] = {
        [&](KobCalData& c) { c.fieldMag.offset[1] = nan; },
        [&](KobCalData& c) { c.fieldMag.matrix[8] = -inf; },
        [&](KobCalData& c) { c.factoryMag.matrix[0] = inf; },
        [&](KobCalData& c) { c.accel.matrix[15] = nan; },
        [&](KobCalData& c) { c.angularRate.offset[2] = inf; },
        [&](KobCalData& c) { c.precisionPressure.coefficients[8] = nan; },
        [&](KobCalData& c) { c.closeup.precisionPressure = nan; },
    };
    for (const auto& spoil : spoilers) {
        KobCalData cal = GoldenRecord();
        spoil(cal);
        EXPECT_FALSE(CalDataIsFinite(cal));
        EXPECT_EQ(FormatCalListing(cal), "");

        // The results text of the same run is withheld too: the newest .CAL and the newest
        // results text stay one pair.
        TempFolder folder;
        WriteBytes(folder.Path("CalibrationOLD.CAL"), "previous");
        WriteBytes(folder.Path("CalibrationResultsOLD.TXT"), "previous text");
        const CalFilesResult result = SaveToCALResultFiles(cal, u"text", folder.Path(), true);
        EXPECT_EQ(result.calFile, CalFileOutcome::RefusedNonFinite);
        EXPECT_EQ(result.resultsText, CalFileOutcome::WithheldWithPair);
        EXPECT_FALSE(result.Written());
        EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLD.CAL")), "previous");
        EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLD.TXT")), "previous text");
        EXPECT_EQ(folder.Names().size(), 2u);
    }
    EXPECT_TRUE(CalDataIsFinite(GoldenRecord()));
}

bool FailingReplace(const std::string&, const std::string&) {
    return false;
}

TEST(CalFiles, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const CalFilesResult result =
        SaveToCALResultFiles(GoldenRecord(), u"x", folder.Path(), true, FailingReplace);
    EXPECT_EQ(result.calFile, CalFileOutcome::WriteFailed);
    EXPECT_EQ(result.resultsText, CalFileOutcome::WithheldWithPair);
    EXPECT_TRUE(folder.Names().empty());

    const CalFilesResult missing =
        SaveToCALResultFiles(GoldenRecord(), u"x", folder.Path("no/such/folder"), true);
    EXPECT_EQ(missing.calFile, CalFileOutcome::WriteFailed);
}

// The certificate rotates like the data file, only once its new bytes are on disk; a page that
// could not be made, a write that cannot start or the file flag off leave every generation.
TEST(CalFiles, CertificateKeepsThreeGenerationsAndRotatesOnlyAfterAWrite) {
    TempFolder folder;
    for (const char* pdf : {"%PDF 1", "%PDF 2", "%PDF 3", "%PDF 4"})
        EXPECT_EQ(SaveCertificateFile(pdf, folder.Path(), true), CalFileOutcome::Written);
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLD.pdf")), "%PDF 4");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLDER.pdf")), "%PDF 3");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLDEST.pdf")), "%PDF 2");

    EXPECT_EQ(SaveCertificateFile("", folder.Path(), true), CalFileOutcome::WriteFailed);
    EXPECT_EQ(SaveCertificateFile("%PDF 5", folder.Path("no/such/folder"), true),
              CalFileOutcome::WriteFailed);
    EXPECT_EQ(SaveCertificateFile("%PDF 6", folder.Path(), false), CalFileOutcome::Skipped);
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLD.pdf")), "%PDF 4");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLDER.pdf")), "%PDF 3");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLDEST.pdf")), "%PDF 2");
    const std::set<std::string> expected = {"CalibrationOLD.pdf", "CalibrationOLDER.pdf",
                                            "CalibrationOLDEST.pdf"};
    EXPECT_EQ(folder.Names(), expected);
}

// Puts every new file in place but the results text.
bool ResultsTextRefused(const std::string& from, const std::string& to) {
    return to.find(".TXT") == std::string::npos && std::rename(from.c_str(), to.c_str()) == 0;
}

// When the results text cannot be put in place after the .CAL was, the .CAL goes back too: both
// generations stay as they were, and the outcome says which file failed.
TEST(CalFiles, GenerationsStayPairedWhenOneFileCannotBeWritten) {
    TempFolder folder;
    const std::map<std::string, std::string> before = {
        {"CalibrationOLD.CAL", "cal 3"},        {"CalibrationOLDER.CAL", "cal 2"},
        {"CalibrationOLDEST.CAL", "cal 1"},     {"CalibrationResultsOLDER.TXT", "text 2"},
        {"CalibrationResultsOLDEST.TXT", "text 1"}};
    for (const auto& [name, bytes] : before)
        WriteBytes(folder.Path(name), bytes);
    const CalFilesResult result =
        SaveToCALResultFiles(GoldenRecord(), u"x", folder.Path(), true, ResultsTextRefused);
    EXPECT_EQ(result.calFile, CalFileOutcome::WithheldWithPair);
    EXPECT_EQ(result.resultsText, CalFileOutcome::WriteFailed);
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadBytes(folder.Path(name)), bytes) << name;
    EXPECT_EQ(folder.Names().size(), before.size()); // nothing left over

    // Once the results text can be written, both rotate together.
    ASSERT_TRUE(SaveToCALResultFiles(GoldenRecord(), u"x", folder.Path(), true).Written());
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLDER.CAL")), "cal 3");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLDEST.CAL")), "cal 2");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLD.TXT")), "x");
}

} // namespace
} // namespace azimbra

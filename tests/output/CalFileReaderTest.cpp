// Reading calibration data files back: every file the writer makes restores the very floats it was
// written from, in every calibration unit; files that are not one, are cut short, changed by hand,
// or hold unusable values are refused with the line that shows it; and the results text beside a
// file tells its error in whichever language wrote it.
#include "output/CalFileReader.h"
#include "TempFolder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "calibration/Evaluation.h"
#include "output/CalFiles.h"
#include "output/LineEnds.h"
#include "sim/Physics.h"
#include "strings/StringTables.h"
#include "text/CodePage.h"
#include "text/StringIds.h"
#include "text/Strings.h"

namespace azimbra {
namespace {

using test::ReadBytes;
using test::ScopedDisplayLocale;
using test::TempFolder;
using test::WriteBytes;

bool SameBits(const float* a, const float* b, int n) {
    return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(n)) == 0;
}

// Records as the program writes them: the simulated module's factory record with a field
// calibration in the unit's range, and the same with every value moved to a random float nearby,
// so that all mantissa bits take part.
std::vector<KobCalData> RecordsIn(FieldUnit unit) {
    PhysicsConfig config;
    config.unit = unit;
    const double soft[9] = {1.03, 0.02, -0.01, 0.01, 0.98, 0.015, -0.02, 0.01, 1.01};
    std::copy(soft, soft + 9, config.softIron);
    config.hardIron[0] = 0.02, config.hardIron[1] = -0.015, config.hardIron[2] = 0.01;
    const CPhysics physics(config, COperator());
    KobCalData base = physics.FactoryCalibration();
    std::vector<KobCalData> records{base};
    physics.IdealFieldCalibration(base.fieldMag.matrix, base.fieldMag.offset);
    records.push_back(base);
    std::mt19937 random(static_cast<uint32_t>(unit) + 7);
    std::uniform_real_distribution<double> factor(0.9, 1.1);
    std::uniform_int_distribution<uint32_t> lowBits(0, 0xFFFF);
    for (int n = 0; n < 300; ++n) {
        KobCalData r = base;
        for (float* v : {r.fieldMag.matrix, r.fieldMag.offset})
            for (int i = 0; i < (v == r.fieldMag.matrix ? 9 : 3); ++i) {
                uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(v[i] * factor(random)));
                v[i] = std::bit_cast<float>(bits ^ lowBits(random));
            }
        records.push_back(r);
    }
    return records;
}

TEST(CalFileReader, EveryWrittenFileRestoresTheFloatsItWasWrittenFrom) {
    TempFolder folder;
    for (FieldUnit unit : {FieldUnit::Gauss, FieldUnit::MicroTesla, FieldUnit::Counts}) {
        int checked = 0;
        for (const KobCalData& record : RecordsIn(unit)) {
            const CalFilesResult written =
                SaveToCALResultFiles(record, u"text", folder.Path(), true);
            ASSERT_EQ(written.calFile, CalFileOutcome::Written);
            const CalFileRead read = ReadCalFile(written.calPath);
            ASSERT_TRUE(read.Ok()) << FieldUnitName(unit) << " line " << read.line << "\n"
                                   << ReadBytes(written.calPath);
            EXPECT_TRUE(read.contents.exact);
            EXPECT_TRUE(SameBits(read.contents.matrix, record.fieldMag.matrix, 9))
                << FieldUnitName(unit) << " record " << checked;
            EXPECT_TRUE(SameBits(read.contents.offset, record.fieldMag.offset, 3))
                << FieldUnitName(unit) << " record " << checked;
            EXPECT_EQ(read.contents.systemSerialNumber, record.systemSerialNumber);
            ++checked;
        }
        EXPECT_GT(checked, 300);
    }
}

// Values at the edges of float: zero's sign, the smallest and largest magnitudes, a value the
// seven-digit listing cannot tell from its neighbour.
TEST(CalFileReader, EdgeFloatsComeBackBitForBit) {
    KobCalData record;
    const float matrix[9] = {std::nextafter(1.0f, 2.0f),
                             -0.0f,
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::min(),
                             1.0f,
                             1e-30f,
                             0.0f,
                             3.4e-38f,
                             -std::nextafter(1.0f, 0.0f)};
    const float offset[3] = {-0.0f, 3.0e38f, -123456.789f};
    std::copy(matrix, matrix + 9, record.fieldMag.matrix);
    std::copy(offset, offset + 3, record.fieldMag.offset);
    const CalFileRead read = ParseCalFile(ToCrLf(FormatCalListing(record)));
    ASSERT_TRUE(read.Ok()) << static_cast<int>(read.error) << " line " << read.line;
    EXPECT_TRUE(SameBits(read.contents.matrix, matrix, 9));
    EXPECT_TRUE(SameBits(read.contents.offset, offset, 3));
}

KobCalData Usable() {
    KobCalData record;
    const float matrix[9] = {1.01f, 0.02f, -0.003f, 0.004f, 0.99f, 0.005f, -0.002f, 0.006f, 1.02f};
    const float offset[3] = {41.123456f, -27.5f, 18.000002f};
    std::copy(matrix, matrix + 9, record.fieldMag.matrix);
    std::copy(offset, offset + 3, record.fieldMag.offset);
    record.systemSerialNumber = 4321;
    return record;
}

// The listing of Usable() with CR LF, and the line (from 1) that starts with `text`.
std::string UsableFile() {
    return ToCrLf(FormatCalListing(Usable()));
}
int LineOf(const std::string& file, const std::string& text) {
    const size_t at = file.find(text);
    return at == std::string::npos
               ? -1
               : static_cast<int>(
                     std::count(file.begin(), file.begin() + static_cast<long>(at), '\n')) +
                     1;
}
std::string Replace(std::string file, const std::string& what, const std::string& with) {
    const size_t at = file.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos)
        file.replace(at, what.size(), with);
    return file;
}

struct Refusal {
    const char* name;
    std::string bytes;
    CalFileError error;
    int line; // 0: any
};

TEST(CalFileReader, RefusesWhatIsNoCalibrationToRestoreAndSaysWhere) {
    const std::string good = UsableFile();
    const std::string legacy = good.substr(0, good.find(kExactFieldMatrixComment));
    KobCalData singular = Usable();
    for (int i = 0; i < 3; ++i) // the third row the first one again
        singular.fieldMag.matrix[6 + i] = singular.fieldMag.matrix[i];
    const int exactMatrixLine = LineOf(good, kExactFieldMatrixComment);
    const int fieldMatrixLine = LineOf(good, kFieldMatrixComment);
    const std::vector<Refusal> cases = {
        {"empty", "", CalFileError::NotCalFile, 1},
        {"a results text", "Data From Prior Calibration:\r\n", CalFileError::NotCalFile, 1},
        {"a measurement file", "<?xml version=\"1.0\"?>\r\n<Flowmere/>\r\n",
         CalFileError::NotCalFile, 1},
        {"a comment reworded", Replace(good, "'System Serial Number", "'System Serial No."),
         CalFileError::NotCalFile, LineOf(good, "'System Serial Number")},
        {"a word in a value line", Replace(good, "4321", "four"), CalFileError::NotCalFile,
         LineOf(good, "4321")},
        {"a value missing", Replace(good, "Counts\r\n0 0\r\n", "Counts\r\n0\r\n"),
         CalFileError::NotCalFile, LineOf(good, "'Factory Mag Cal Temp") + 1},
        {"a line added at the end", good + "0\r\n", CalFileError::NotCalFile,
         LineOf(good + "#", "#")},
        {"cut inside the last line", good.substr(0, good.size() - 3), CalFileError::Truncated, 0},
        {"cut after the exact matrix", good.substr(0, good.find(kExactFieldOffsetComment)),
         CalFileError::Truncated, 0},
        {"cut after the field matrix", good.substr(0, good.find(kFieldOffsetComment)),
         CalFileError::Truncated, 0},
        // Another float than the listing shows.
        {"an exact value changed",
         Replace(good, "\r\n1.01 0.02 -0.003\r\n", "\r\n1.02 0.02 -0.003\r\n"),
         CalFileError::Inconsistent, fieldMatrixLine + 1},
        // The same float, but not in the digits the program writes: typed in by hand.
        {"an exact value retyped",
         Replace(good, "\r\n1.01 0.02 -0.003\r\n", "\r\n1.0100000 0.02 -0.003\r\n"),
         CalFileError::Inconsistent, exactMatrixLine + 1},
        {"a listed value changed", Replace(good, "1.010000E+000", "1.010001E+000"),
         CalFileError::Inconsistent, fieldMatrixLine + 1},
        {"not a number (no exact values)", Replace(legacy, "     1.010000E+000", "nan"),
         CalFileError::NonFinite, 0},
        {"infinite in both",
         Replace(Replace(good, "     1.010000E+000", "inf"), "1.01 0.02", "inf 0.02"),
         CalFileError::NonFinite, 0},
        {"a singular matrix", ToCrLf(FormatCalListing(singular)), CalFileError::Singular, 0},
        {"the exact section reworded", Replace(good, kExactFieldMatrixComment, "'Exact values"),
         CalFileError::NotCalFile, exactMatrixLine},
    };
    for (const Refusal& c : cases) {
        const CalFileRead read = ParseCalFile(c.bytes);
        EXPECT_EQ(read.error, c.error) << c.name << " (line " << read.line << ")";
        if (c.line != 0) {
            EXPECT_EQ(read.line, c.line) << c.name;
        }
    }
    TempFolder folder;
    EXPECT_EQ(ReadCalFile(folder.Path("missing.CAL")).error, CalFileError::CannotRead);
    WriteBytes(folder.Path("huge.CAL"), good + std::string(70000, '\''));
    EXPECT_EQ(ReadCalFile(folder.Path("huge.CAL")).error, CalFileError::NotCalFile);
}

// However a file is cut, a shorter one is never taken for a whole one, and once its first line is
// there it is called cut short: only the end of the classic listing (an older file without exact
// values) and the full file are accepted.
TEST(CalFileReader, NoCutOfAFileIsTakenForAWholeOne) {
    const std::string good = UsableFile();
    const size_t legacyEnd = good.find(kExactFieldMatrixComment);
    const size_t firstLine = good.find('\r');
    for (size_t n = 0; n <= good.size(); ++n) {
        const CalFileRead read = ParseCalFile(good.substr(0, n));
        if (n == legacyEnd) {
            ASSERT_TRUE(read.Ok());
            EXPECT_FALSE(read.contents.exact);
        } else if (n == good.size()) {
            ASSERT_TRUE(read.Ok());
            EXPECT_TRUE(read.contents.exact);
        } else {
            EXPECT_EQ(read.error,
                      n < firstLine ? CalFileError::NotCalFile : CalFileError::Truncated)
                << "cut at byte " << n << " of " << good.size();
        }
    }
}

TEST(CalFileReader, AFileWithoutExactValuesRestoresItsListedOnesAndLineFeedsAreFine) {
    const std::string good = UsableFile();
    const std::string legacy = good.substr(0, good.find(kExactFieldMatrixComment));
    const CalFileRead read = ParseCalFile(legacy);
    ASSERT_TRUE(read.Ok());
    EXPECT_FALSE(read.contents.exact);
    // The listing's seven digits and hundredths, as the nearest floats.
    EXPECT_EQ(read.contents.matrix[0], 1.01f);
    EXPECT_EQ(read.contents.offset[0], 41.12f);
    EXPECT_EQ(read.contents.offset[2], 18.0f);
    // A copy whose line ends became LF only is the same file.
    const CalFileRead lf = ParseCalFile(FormatCalListing(Usable()));
    ASSERT_TRUE(lf.Ok());
    EXPECT_TRUE(SameBits(lf.contents.offset, Usable().fieldMag.offset, 3));
}

TEST(CalFileReader, ResultsTextOfTheSameGeneration) {
    const struct {
        const char* cal;
        const char* text;
    } cases[] = {
        {"CalibrationOLD.CAL", "CalibrationResultsOLD.TXT"},
        {"/data/boat/CalibrationOLDEST.CAL", "/data/boat/CalibrationResultsOLDEST.TXT"},
        {"copies/calibration-2024.cal", "copies/calibrationResults-2024.txt"},
        {"Boat.CAL", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultsTextPathFor(c.cal), c.text) << c.cal;
}

// A results text as a run in one language stored it, read back while another language is shown.
std::u16string StoredAndReadBack(const std::u16string& text, uint32_t writer, uint32_t reader) {
    std::string bytes;
    {
        ScopedDisplayLocale writing(writer);
        bytes = ResultsTextBytes(text);
    }
    ScopedDisplayLocale reading(reader);
    return ResultsTextToUtf16(bytes);
}

TEST(CalFileReader, RecordedErrorIsFoundInTheTextOfEveryLanguage) {
    EvaluationResults e;
    const float verification[kCoefCount] = {0.01f, 0.3f, 0.4f, 10.0f, 20.0f};
    std::copy(verification, verification + kCoefCount, e.verification);
    for (const strings::StringTable& table : strings::StringTables()) {
        std::u16string saved, notSaved, restored;
        {
            ScopedDisplayLocale language(table.language);
            saved = GetCalibrationResultString(e, true, 1.25, 0.5);
            notSaved = GetCalibrationResultString(e, false, 0.25, 0.5);
            restored =
                FormatNumber(LoadLocalizedString(ids::kRestoreTypicalError), 0.123) + u"\r\n";
        }
        for (uint32_t reader : {0x0409u, 0x0419u, 0x0804u}) {
            const RecordedError s =
                RecordedErrorOf(StoredAndReadBack(saved, table.language, reader));
            EXPECT_EQ(s.kind, RecordedError::Kind::Saved)
                << table.language << " read in " << reader;
            EXPECT_DOUBLE_EQ(s.typicalError, 0.5);
            EXPECT_EQ(RecordedErrorOf(StoredAndReadBack(notSaved, table.language, reader)).kind,
                      RecordedError::Kind::NotSaved)
                << table.language << " read in " << reader;
        }
        const RecordedError r = RecordedErrorOf(restored);
        EXPECT_EQ(r.kind, RecordedError::Kind::Restored) << table.language;
        EXPECT_DOUBLE_EQ(r.typicalError, 0.123);
    }
    EXPECT_EQ(RecordedErrorOf(u"").kind, RecordedError::Kind::Unknown);
    EXPECT_EQ(RecordedErrorOf(u"Typical Heading Error: < 0.500\u00B0\r\n").kind,
              RecordedError::Kind::Unknown); // the prior calibration's, not the file's
}

} // namespace
} // namespace azimbra

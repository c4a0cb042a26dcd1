// azimbra-replay on a calibration data file: the field calibration as a restore would put it back,
// bit for bit, the error its results text recorded, and with --truth the true heading error on
// kobsim's default instrument in the words of kobsim's own TRUTH lines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e-main/RunProgram.h"
#include "output/CalFiles.h"
#include "sim/KobsimDefaults.h"
#include "text/Strings.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

// A path below the build folder: RunProgram joins it to AZIMBRA_BINARY_DIR.
const std::string kReplay = "tools/azimbra-replay";

// The floats of the JSON array that follows `key`.
std::vector<float> FloatsAfter(const std::string& json, const std::string& key) {
    std::vector<float> values;
    size_t at = json.find("\"" + key + "\":[");
    if (at == std::string::npos)
        return values;
    // Skips the searched text, which is the key plus four characters (two quotes, the colon and
    // the bracket); for "matrix" that is 6 + 4 = 10.
    const char* p = json.c_str() + at + key.size() + 4;
    while (*p && *p != ']') {
        char* end = nullptr;
        values.push_back(std::strtof(p, &end));
        // A comma after a number is stepped over; the loop ends at the closing bracket or at the
        // end of the text.
        p = *end == ',' ? end + 1 : end;
    }
    return values;
}

TEST(ReplayCalFile, PrintsTheCalibrationAsRestoredAndItsTruthOnKobsim) {
    TempFolder home;
    SetThreadLocale(0x0409);
    const CPhysics physics(KobsimPhysics(), COperator(KobsimOperator()));
    KobCalData record = physics.FactoryCalibration();
    physics.IdealFieldCalibration(record.fieldMag.matrix, record.fieldMag.offset);
    // Moves offset[1] one float step toward zero, so only a file that keeps every bit passes the
    // byte comparison below.
    record.fieldMag.offset[1] = std::nextafter(record.fieldMag.offset[1], 0.0f);
    ASSERT_TRUE(SaveToCALResultFiles(record,
                                     u"New Calibration with Typical Error 0.017\u00B0 Saved\r\n",
                                     home.Path(), true)
                    .Written());
    // The truth is computed from the record as saved, so the replay's figures can be matched
    // against it exactly.
    const HeadingErrorStats truth =
        physics.TrueHeadingError(record.fieldMag.matrix, record.fieldMag.offset);

    // Runs in the folder where SaveToCALResultFiles wrote CalibrationOLD.CAL.
    const Outcome json = RunProgram(kReplay, "--json --truth CalibrationOLD.CAL", home);
    ASSERT_EQ(json.code, 0) << json.err;
    const std::vector<float> matrix = FloatsAfter(json.out, "matrix");
    const std::vector<float> offset = FloatsAfter(json.out, "offset");
    ASSERT_EQ(matrix.size(), 9u) << json.out;
    ASSERT_EQ(offset.size(), 3u) << json.out;
    // 36 and 12 bytes are nine and three 4-byte floats; comparing bytes demands exact equality,
    // not closeness.
    EXPECT_EQ(std::memcmp(matrix.data(), record.fieldMag.matrix, 36), 0) << json.out;
    EXPECT_EQ(std::memcmp(offset.data(), record.fieldMag.offset, 12), 0) << json.out;
    EXPECT_NE(json.out.find("\"exact\":true"), std::string::npos);
    EXPECT_NE(json.out.find("\"recordedTypicalError\":0.017"), std::string::npos) << json.out;
    char levelRms[64];
    // The expected levelRms is printed with %.9g, so the replay's JSON must show it in that same
    // form.
    std::snprintf(levelRms, sizeof levelRms, "\"levelRms\":%.9g", truth.levelRms);
    EXPECT_NE(json.out.find(levelRms), std::string::npos) << json.out;

    const Outcome text = RunProgram(kReplay, "--truth CalibrationOLD.CAL", home);
    ASSERT_EQ(text.code, 0) << text.err;
    // The text form must use TruthText's words, the same as kobsim's own TRUTH lines.
    EXPECT_NE(text.out.find("TRUTH on kobsim's default instrument: " + TruthText(truth) + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("typical error when it was made: 0.017"), std::string::npos);
    // Without --truth the simulator is not asked.
    EXPECT_EQ(RunProgram(kReplay, "CalibrationOLD.CAL", home).out.find("TRUTH"), std::string::npos);
}

TEST(ReplayCalFile, RefusesWhatARestoreWouldRefuse) {
    TempFolder home;
    // A file with a .CAL name whose first line is not a calibration line.
    WriteAll(home.File("notes.CAL"), "not a calibration\r\n");
    const struct {
        std::string arguments;
        int code;
        std::string told;
    } cases[] = {
        {"notes.CAL", 1, "is not a calibration data file (line 1)"},
        {"--truth missing.CAL", 1, "cannot be read"},
        {"--best-cell notes.CAL", 2, "--best-cell does not go with a calibration data file"},
        {"--truth StreamOLD.CMP", 2, "--truth goes with a calibration data file"},
    };
    // Exit 1 is for a file that cannot be read or is not a calibration file, and exit 2 is for
    // options that do not go with the file given. The reason is expected on standard error.
    for (const auto& c : cases) {
        const Outcome o = RunProgram(kReplay, c.arguments, home);
        EXPECT_EQ(o.code, c.code) << c.arguments << "\n" << o.out << o.err;
        EXPECT_NE(o.err.find(c.told), std::string::npos) << c.arguments << "\n" << o.err;
    }
}

} // namespace

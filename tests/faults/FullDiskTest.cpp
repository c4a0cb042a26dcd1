// Every writer on a disk that fills up mid-write, and the results log in places it cannot go:
// the caller hears of the failure, and what was on disk before is still there, byte for byte.
#include "app/ConfigFile.h"
#include "link/DiagnosticStream.h"
#include "faults/Faults.h"
#include "output/CalFiles.h"
#include "output/MeasurementFile.h"
#include "output/ResultsLog.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace azimbra {
namespace {

using faults::FullDiskAt;
using faults::kData;
using faults::ReadBytes;
using faults::TempFolder;
using faults::WriteBytes;

std::vector<ResultItem> OneOfEach() {
    return {{kResultCalibration, u"24/05/02 11:00:00\r\n", std::u16string(300, u'c')},
            {kResultEvaluation, u"24/05/02 11:00:01\r\n", std::u16string(300, u'e')}};
}

std::map<std::string, std::string> Snapshot(const TempFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

KobCalData Record() {
    KobCalData cal{};
    for (int i = 0; i < 9; ++i)
        cal.fieldMag.matrix[i] = i % 4 == 0 ? 1.0f : 0.0f;
    cal.systemSerialNumber = 1234;
    return cal;
}

TEST(FullDisk, SettingsSave) {
    TempFolder home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    ResetConfigFilePath();
    CConfigFile config;
    const std::string path = ConfigFilePath();
    WriteBytes(path, ReadBytes(kData + "Config.xml"));
    config.Load();
    config.logPath = std::string(400, 'L'); // the new file is larger than the disk allows
    const std::string before = ReadBytes(path);
    {
        FullDiskAt full(before.size());
        ASSERT_TRUE(full.Active());
        EXPECT_FALSE(config.Save());
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                  std::filesystem::directory_iterator()),
              1);
    ResetConfigFilePath();
}

// The generations rotate only when the new file made it: a failed write costs none of them.
TEST(FullDisk, CalibrationFiles) {
    TempFolder folder;
    const std::string folderPath = folder.Path() + "/";
    for (const char* name : {"CalibrationOLD.CAL", "CalibrationOLDER.CAL", "CalibrationOLDEST.CAL",
                             "CalibrationResultsOLD.TXT", "CalibrationResultsOLDER.TXT",
                             "CalibrationResultsOLDEST.TXT"})
        WriteBytes(folder.Path(name), std::string("generation ") + name);
    const auto before = Snapshot(folder);
    CalFilesResult result;
    {
        FullDiskAt full(64);
        ASSERT_TRUE(full.Active());
        result = SaveToCALResultFiles(Record(), std::u16string(200, u'r'), folderPath, true);
    }
    EXPECT_EQ(result.calFile, CalFileOutcome::WriteFailed);
    EXPECT_EQ(result.resultsText, CalFileOutcome::WriteFailed);
    EXPECT_EQ(Snapshot(folder), before);

    // With room again the rotation goes on as usual.
    result = SaveToCALResultFiles(Record(), u"new", folderPath, true);
    EXPECT_EQ(result.resultsText, CalFileOutcome::Written);
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLD.TXT")), "new");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLDER.TXT")),
              before.at("CalibrationResultsOLD.TXT"));
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLDEST.TXT")),
              before.at("CalibrationResultsOLDER.TXT"));
}

// Appending to a log, and starting a log over the size limit afresh: a block that does not fit
// leaves the log as it was and is reported.
TEST(FullDisk, ResultsLog) {
    struct Case {
        const char* name;
        size_t existing;
    };
    for (const Case& c :
         {Case{"append", 900}, Case{"start afresh", kResultsLogLimit + 1}, Case{"new log", 0}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Path("AzimbraResults.txt");
        const std::string old = std::string(c.existing, 'o');
        if (c.existing)
            WriteBytes(path, old);
        bool ok = true;
        {
            FullDiskAt full(c.existing > 0 && c.existing < 1000 ? c.existing + 100 : 100);
            ASSERT_TRUE(full.Active());
            ok = AppendResultsLog(path, OneOfEach());
        }
        EXPECT_FALSE(ok);
        if (c.existing) {
            EXPECT_EQ(ReadBytes(path), old);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        EXPECT_EQ(folder.Count(), c.existing ? 1u : 0u);
    }
    // A device that is always full.
    EXPECT_FALSE(AppendResultsLog("/dev/full", OneOfEach()));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(FullDisk, MeasurementFile) {
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    const std::string before = ReadBytes(kData + "measurement.xml");
    WriteBytes(path, before);
    QaQcOutcome outcome;
    {
        FullDiskAt full(before.size());
        ASSERT_TRUE(full.Active());
        outcome = WriteQaQcRecord(path, OneOfEach());
    }
    EXPECT_EQ(outcome, QaQcOutcome::SaveFailed);
    EXPECT_FALSE(QaQcSucceeded(outcome));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Count(), 1u);
}

// What the replay tool says of a stream, and its exit status.
int Replay(const std::string& stream, std::string& said) {
    const std::string out = stream + ".out";
    const int status = std::system((std::string(AZIMBRA_BINARY_DIR) + "/tools/azimbra-replay '" +
                                    stream + "' > '" + out + "' 2>&1")
                                       .c_str());
    said = ReadBytes(out);
    std::remove(out.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The diagnostic stream on a disk that fills up: it is not called complete, and the replay tool
// refuses what is on the disk, as it refuses an empty stream, with a reason.
TEST(FullDisk, DiagnosticStream) {
    TempFolder folder;
    const std::string path = folder.Path("StreamOLD.CMP");
    CDiagnosticStream& stream = CDiagnosticStream::Instance();
    std::vector<uint8_t> response = {0x7F, 0x7D, 20, 0, 3};
    response.resize(22, 0x11);
    const int32_t cells[kStreamCells] = {};
    // Fifty responses and the trailer, as a run records them; true when the trailer went in.
    const auto record = [&] {
        EXPECT_TRUE(stream.Open(path));
        for (int i = 0; i < 50; ++i) {
            stream.AppendResponse(response.data(), static_cast<uint32_t>(response.size()));
            stream.AppendFiller();
        }
        return stream.AppendTrailer(cells);
    };
    {
        FullDiskAt full(64);
        ASSERT_TRUE(full.Active());
        EXPECT_FALSE(record());
    }
    EXPECT_FALSE(stream.TrailerWritten());
    EXPECT_LE(ReadBytes(path).size(), 64u);

    std::string said;
    EXPECT_EQ(Replay(path, said), 1);
    EXPECT_NE(said.find("is cut short"), std::string::npos) << said;
    WriteBytes(path, "");
    EXPECT_EQ(Replay(path, said), 1);
    EXPECT_NE(said.find("is empty"), std::string::npos) << said;

    // With room, the same stream is complete and ends with its trailer.
    EXPECT_TRUE(record());
    EXPECT_TRUE(stream.TrailerWritten());
    const std::string whole = ReadBytes(path);
    EXPECT_EQ(whole.size(), 50u * 22 + kStreamTrailerLength);
    // One byte short of it is a stream cut short.
    WriteBytes(path, whole.substr(0, whole.size() - 1));
    EXPECT_EQ(Replay(path, said), 1);
    EXPECT_NE(said.find("is cut short"), std::string::npos) << said;
}

// The results log where no file can be: a folder, a missing folder, a read-only file.
TEST(ResultsLogPlaces, UnusablePathsAreReportedAndChangeNothing) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path("log"));
    EXPECT_FALSE(AppendResultsLog(folder.Path("log"), OneOfEach()));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("log")));
    EXPECT_FALSE(AppendResultsLog(folder.Path("none/log.txt"), OneOfEach()));

    const std::string path = folder.Path("log.txt");
    WriteBytes(path, "old results\r\n");
    faults::SetMode(path, 0444);
    faults::SetMode(folder.Path(), 0777);
    const int appended =
        faults::RunUnprivileged([&] { return AppendResultsLog(path, OneOfEach()) ? 1 : 0; });
    if (appended < 0)
        GTEST_SKIP() << "cannot run as an ordinary user here (root without setuid)";
    EXPECT_EQ(appended, 0);
    EXPECT_EQ(ReadBytes(path), "old results\r\n");
}

} // namespace
} // namespace azimbra

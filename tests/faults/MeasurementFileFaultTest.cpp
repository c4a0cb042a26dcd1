// Damaged, foreign, huge and protected measurement files: the QA/QC writer never crashes, never
// loses what the file held, and never calls a file written that it left alone.
#include "faults/Faults.h"
#include "output/MeasurementFile.h"
#include "output/ResultsLog.h"

#include <optional>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace azimbra {
namespace {

using faults::kData;
using faults::OneOfEach;
using faults::ReadBytes;
using faults::TempFolder;
using faults::WriteBytes;

// Every cut of a realistic file: before the root element closes, the file is left byte for byte
// and is XML that cannot be changed, so nobody appends a text log to it.
TEST(MeasurementFileFaults, TruncatedAtEveryByte) {
    const std::string whole = ReadBytes(kData + "measurement.xml");
    ASSERT_EQ(whole[0], '<');
    const size_t rootClosed = whole.find("</Flowmere>") + 11;
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string bytes = whole.substr(0, cut);
        WriteBytes(path, bytes);
        const QaQcOutcome outcome = WriteQaQcRecord(path, OneOfEach());
        SCOPED_TRACE("cut at " + std::to_string(cut) + ": " + QaQcOutcomeName(outcome));
        if (cut < rootClosed) {
            ASSERT_FALSE(QaQcSucceeded(outcome));
            ASSERT_EQ(ReadBytes(path), bytes);
        }
        if (cut > 0 && cut < rootClosed) {
            ASSERT_EQ(outcome, QaQcOutcome::UnsafeToRewrite);
        }
        if (QaQcSucceeded(outcome)) {
            const std::string after = ReadBytes(path);
            EXPECT_NE(after.find("New calibration saved"), std::string::npos);
            EXPECT_NE(after.find("Velocity=\"0.477\""), std::string::npos);
        } else {
            ASSERT_EQ(ReadBytes(path), bytes);
        }
    }
    EXPECT_EQ(folder.Count(), 1u); // no temporary file left behind
}

// Files that are not measurement files are not touched; measurement files in a form the library
// cannot carry through are not touched either and say so.
TEST(MeasurementFileFaults, ForeignAndEncodedFiles) {
    const std::string whole = ReadBytes(kData + "measurement.xml");
    auto utf16 = [](const std::string& ascii, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : ascii) {
            out.push_back(little ? c : '\0');
            out.push_back(little ? '\0' : c);
        }
        return out;
    };
    const std::string flowmere = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                 "<Flowmere><Project><Site_Discharge/></Project></Flowmere>\n";
    struct Case {
        const char* name;
        std::string bytes;
        QaQcOutcome expected;
    };
    const Case cases[] = {
        {"empty", "", QaQcOutcome::NotMeasurementFile},
        {"plain text log", "---------\r\n24/05/01 09:00:00\r\nold results\r\n",
         QaQcOutcome::NotMeasurementFile},
        {"binary", std::string("\x00\x01\xFF\xFE\x7F<", 6), QaQcOutcome::NotMeasurementFile},
        {"zeros", std::string(4096, '\0'), QaQcOutcome::NotMeasurementFile},
        {"UTF-16 LE with BOM", utf16(flowmere, true), QaQcOutcome::UnsafeToRewrite},
        {"UTF-16 BE with BOM", utf16(flowmere, false), QaQcOutcome::UnsafeToRewrite},
        {"UTF-16 LE without BOM", utf16(flowmere, true).substr(2), QaQcOutcome::UnsafeToRewrite},
        {"UTF-16 other root", utf16("<Other><Project/></Other>", true), QaQcOutcome::ForeignXml},
        {"odd UTF-16 byte count", utf16(flowmere, true) + "x", QaQcOutcome::UnsafeToRewrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Path("m.xml");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(WriteQaQcRecord(path, OneOfEach()), c.expected);
        EXPECT_EQ(ReadBytes(path), c.bytes);
        EXPECT_EQ(folder.Count(), 1u);
    }
}

// A UTF-8 byte order mark stays in front; the rest of the file survives and takes the record.
TEST(MeasurementFileFaults, ByteOrderMarkIsKept) {
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    WriteBytes(path, "\xEF\xBB\xBF" + ReadBytes(kData + "measurement.xml"));
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);
    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(after.find("\xEF\xBB\xBF", 3), std::string::npos);
    EXPECT_NE(after.find("New calibration saved 0.4&#176;"), std::string::npos);
}

// A file that declares ISO-8859-1 keeps its own bytes; the new "°" is a character reference that
// reads right in that encoding.
TEST(MeasurementFileFaults, Latin1FileKeepsItsBytes) {
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<Flowmere><Project><General Site=\"Br\xFC"
                               "cke\"/><Site_Discharge>12\xB0</Site_Discharge>"
                               "</Project></Flowmere>\n";
    WriteBytes(path, latin1);
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);
    const std::string after = ReadBytes(path);
    const size_t cut = latin1.find("</Site_Discharge>") + 17;
    EXPECT_EQ(after.substr(0, cut), latin1.substr(0, cut));
    EXPECT_EQ(after.substr(after.size() - (latin1.size() - cut)), latin1.substr(cut));
    EXPECT_NE(after.find("saved 0.4&#176;"), std::string::npos);
}

// 50 MB of stations: read, checked and rewritten without losing a station.
TEST(MeasurementFileFaults, HugeFile) {
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Flowmere><Project>"
                        "<Site_Discharge><Stations>\n";
    const std::string station = "<Station Index=\"1\" Depth=\"0.85\" Velocity=\"0.412\" />\n";
    size_t stations = 0;
    for (; bytes.size() < 50u * 1024 * 1024; ++stations)
        bytes += station;
    bytes += "</Stations></Site_Discharge></Project></Flowmere>\n";
    WriteBytes(path, bytes);

    // How fast and how lean: bench/measurement_file_bench.
    const QaQcOutcome outcome = WriteQaQcRecord(path, OneOfEach());
    ASSERT_EQ(outcome, QaQcOutcome::Written);
    const std::string after = ReadBytes(path);
    size_t found = 0;
    for (size_t at = after.find("<Station "); at != std::string::npos;
         at = after.find("<Station ", at + 1))
        ++found;
    EXPECT_EQ(found, stations);
    EXPECT_NE(after.find("<QA_QC"), std::string::npos);

    // The same size as garbage that starts as markup: refused, untouched.
    std::string garbage(bytes.size(), 'x');
    garbage[0] = '<';
    WriteBytes(path, garbage);
    EXPECT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::UnsafeToRewrite);
    EXPECT_EQ(ReadBytes(path).size(), garbage.size());
}

// A read-only file as an ordinary user: nothing changes, and the writer says so.
TEST(MeasurementFileFaults, ReadOnlyFileIsLeftAlone) {
    const std::string whole = ReadBytes(kData + "measurement.xml");
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    WriteBytes(path, whole);
    faults::SetMode(path, 0444);
    faults::SetMode(folder.Path(), 0777);
    const int outcome = faults::RunUnprivileged(
        [&] { return static_cast<int>(WriteQaQcRecord(path, OneOfEach())); });
    if (outcome < 0)
        GTEST_SKIP() << "cannot run as an ordinary user here (root without setuid)";
    EXPECT_EQ(static_cast<QaQcOutcome>(outcome), QaQcOutcome::SaveFailed);
    EXPECT_EQ(ReadBytes(path), whole);
    EXPECT_EQ(folder.Count(), 1u);
}

// Regular files below `folder`, at any depth.
size_t FilesBelow(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// A writable file in a folder that takes no new files, as an ordinary user: the record is
// written into the file itself, which keeps its inode (so its other hard link sees the record),
// owner and mode; on a failure after the write, and on a disk that fills up during it, the
// original comes back byte for byte. The backup in the state folder is gone afterwards.
TEST(MeasurementFileFaults, FolderReadOnlyFileWritable) {
    const std::string whole = ReadBytes(kData + "measurement.xml");
    enum class Fault { None, AfterWrite, FullDisk };
    struct Case {
        const char* name;
        Fault fault;
        QaQcOutcome expected;
    };
    for (const Case& c : {Case{"record lands", Fault::None, QaQcOutcome::Written},
                          Case{"failure after the write", Fault::AfterWrite,
                               QaQcOutcome::SaveFailed},
                          Case{"disk full during the write", Fault::FullDisk,
                               QaQcOutcome::SaveFailed}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder state;
        const std::string path = folder.Path("m.xml");
        const std::string link = folder.Path("second name.xml");
        WriteBytes(path, whole);
        ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
        faults::SetMode(path, 0666);
        faults::SetMode(folder.Path(), 0555);
        faults::SetMode(state.Path(), 0777);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        const int result = faults::RunUnprivileged([&] {
            ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
            QaQcHooks hooks;
            if (c.fault == Fault::AfterWrite)
                hooks.at = [](QaQcStep step, int) { return step != QaQcStep::Verified; };
            std::optional<faults::FullDiskAt> full;
            if (c.fault == Fault::FullDisk)
                full.emplace(whole.size() + 16);
            const QaQcReport report = WriteQaQcRecordReport(path, OneOfEach(), hooks);
            return static_cast<int>(report.outcome) + (report.inPlace ? 16 : 0);
        });
        if (result < 0)
            GTEST_SKIP() << "cannot run as an ordinary user here (root without setuid)";
        EXPECT_EQ(result & 16, 16) << "not written in place";
        EXPECT_EQ(static_cast<QaQcOutcome>(result & 15), c.expected);

        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(ReadBytes(link), bytes);
        if (c.expected == QaQcOutcome::Written) {
            // Every byte of the original is still there, in order, around the insertions.
            size_t prefix = 0;
            while (prefix < whole.size() && whole[prefix] == bytes[prefix])
                ++prefix;
            size_t suffix = 0;
            while (suffix < whole.size() - prefix &&
                   whole[whole.size() - 1 - suffix] == bytes[bytes.size() - 1 - suffix])
                ++suffix;
            const std::string between = whole.substr(prefix, whole.size() - prefix - suffix);
            EXPECT_NE(bytes.substr(prefix, bytes.size() - prefix - suffix).find(between),
                      std::string::npos);
            EXPECT_NE(bytes.find("<Compass_Calibration Type=\"18\""), std::string::npos);
        } else {
            EXPECT_EQ(bytes, whole);
        }
        EXPECT_EQ(folder.Count(), 2u);
        EXPECT_EQ(FilesBelow(state.Path()), 0u); // the backup went once it was not needed
    }
}

// A folder, a device and a missing folder in place of the measurement file.
TEST(MeasurementFileFaults, PathsThatAreNoFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path("m.xml"));
    for (const std::string& path :
         {folder.Path("m.xml"), std::string("/dev/null"), folder.Path("none/m.xml")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::NotMeasurementFile);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("m.xml")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("m.xml")));
}

} // namespace
} // namespace azimbra

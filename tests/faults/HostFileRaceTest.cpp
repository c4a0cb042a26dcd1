// Another program saves the measurement file at each step of a write into it, taking no lock of
// ours: through a handle it kept, in place by its path, or as a new file renamed over it. Its
// change and the record both end up in the file, whether the record goes through a new file or
// into the file itself, and the write says so.
#include "faults/Faults.h"
#include "faults/OtherWriter.h"
#include "output/MeasurementFile.h"

#include <gtest/gtest.h>

namespace azimbra {
namespace {

using faults::COtherWriter;
using faults::kData;
using faults::OneOfEach;
using faults::ReadBytes;
using faults::TempFolder;
using faults::WriteBytes;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool WellFormed(const std::string& path) {
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// Files below `folder` whose names end in `extension`.
size_t FilesEndingIn(const std::string& folder, const std::string& extension) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        n += entry.path().extension() == extension ? 1 : 0;
    return n;
}

TEST(HostFileRace, AnotherProgramSavingAtAnyStepLosesNothing) {
    const std::string original = ReadBytes(kData + "measurement.xml");
    // The other program's version: a station added to the file as it read it.
    std::string theirs = original;
    const std::string added = "<Station Index=\"4\" Depth=\"1.05\" Velocity=\"0.501\" />";
    theirs.insert(theirs.find("</Stations>"), added + "\n            ");
    using Step = QaQcStep;
    using Save = COtherWriter::Save;
    struct Route {
        const char* name;
        bool inPlace; // the file has a second hard link: written in place
        std::vector<Step> steps;
    };
    const Route routes[] = {
        {"through a new file", false,
         {Step::Read, Step::Staged, Step::BeforeReplace, Step::Replaced}},
        {"in place", true,
         {Step::Read, Step::BackupWritten, Step::JournalWritten, Step::BeforeTail,
          Step::TailWritten, Step::Verified, Step::JournalCleared}},
    };
    for (const Route& route : routes) {
        for (const Step step : route.steps) {
            for (const Save how : {Save::ThroughKeptHandle, Save::InPlaceByPath, Save::ByRename}) {
                SCOPED_TRACE(std::string(route.name) + ", other program saves at " +
                             QaQcStepName(step) + " " + static_cast<char>(how));
                TempFolder folder;
                TempFolder state;
                ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
                const std::string path = folder.Path("m.xml");
                WriteBytes(path, original);
                if (route.inPlace) {
                    ASSERT_EQ(::link(path.c_str(), folder.Path("second name.xml").c_str()), 0);
                }
                COtherWriter other(path);
                ASSERT_TRUE(other.Open());

                QaQcHooks hooks;
                hooks.at = [&](Step now, int attempt) {
                    if (now == step && attempt == 0) {
                        EXPECT_TRUE(other.SaveAs(how, theirs));
                    }
                    return true;
                };
                const QaQcReport report = WriteQaQcRecordReport(path, OneOfEach(), hooks);
                const std::string after = ReadBytes(path);
                EXPECT_EQ(report.outcome, QaQcOutcome::Written)
                    << QaQcOutcomeName(report.outcome) << ": " << report.detail;
                EXPECT_EQ(report.inPlace, route.inPlace);
                EXPECT_GE(report.attempts, 1);
                EXPECT_EQ(Occurrences(after, added), 1u) << after;
                EXPECT_EQ(Occurrences(after, "New calibration saved"), 1u) << after;
                EXPECT_EQ(Occurrences(after, "<Compass_Evaluation"), 1u) << after;
                EXPECT_TRUE(WellFormed(path)) << after;
                // Nothing of ours left beside the file or in the state folder.
                EXPECT_EQ(folder.Count(), route.inPlace ? 2u : 1u);
                EXPECT_EQ(FilesEndingIn(state.Path(), ".journal"), 0u);
                EXPECT_EQ(FilesEndingIn(state.Path(), ".backup"), 0u);
            }
        }
    }
    ::unsetenv("XDG_STATE_HOME");
}

// A program that never stops saving: the record is not forced in, its last version stands, and
// the write says that the file kept changing.
TEST(HostFileRace, ChangesAtEveryAttemptEndWithTheOtherProgramsVersion) {
    const std::string original = ReadBytes(kData + "measurement.xml");
    for (const QaQcStep step : {QaQcStep::Read, QaQcStep::Replaced}) {
        SCOPED_TRACE(QaQcStepName(step));
        TempFolder folder;
        const std::string path = folder.Path("m.xml");
        WriteBytes(path, original);
        COtherWriter other(path);
        std::string last;
        int saves = 0;
        QaQcHooks hooks;
        hooks.at = [&](QaQcStep now, int) {
            if (now == step) {
                last = original;
                last.insert(last.find("</Stations>"),
                            "<Station Index=\"" + std::to_string(10 + ++saves) + "\" />");
                EXPECT_TRUE(other.SaveAs(COtherWriter::Save::ByRename, last));
            }
            return true;
        };
        const QaQcReport report = WriteQaQcRecordReport(path, OneOfEach(), hooks);
        EXPECT_EQ(report.outcome, QaQcOutcome::ChangedByAnother) << report.detail;
        EXPECT_GT(saves, 1);
        EXPECT_EQ(ReadBytes(path), last);
        EXPECT_EQ(folder.Count(), 1u);
    }
}

} // namespace
} // namespace azimbra

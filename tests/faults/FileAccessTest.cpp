// Who may read and write the host's file after the record went in: its access control list and
// extended attributes stay as they were (or the file is written in place when a new file could
// not carry one of them), and no copy of it (new version, backup) is ever more readable than the
// file itself. Judged by getfacl, the tool an administrator would use.
#include "faults/Faults.h"
#include "output/MeasurementFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace azimbra {
namespace {

using faults::kData;
using faults::OneOfEach;
using faults::ReadBytes;
using faults::TempFolder;
using faults::WriteBytes;

// The output of a command, and whether it succeeded.
bool Shell(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    size_t got = 0;
    std::string text;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    if (out)
        *out = text;
    return ::pclose(pipe) == 0;
}

std::string Acl(const std::string& path) {
    std::string out;
    Shell("getfacl --omit-header --absolute-names '" + path + "'", &out);
    return out;
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(n));
}

uint32_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// A named user who may write, a group that may only read, and an attribute of the host's own:
// all of them on the file that replaces the original.
TEST(FileAccess, AccessControlListAndAttributesStayOnTheReplacedFile) {
    if (!Shell("setfacl --version"))
        GTEST_SKIP() << "setfacl is not installed (package acl)";
    TempFolder folder;
    const std::string path = folder.Path("m.xml");
    WriteBytes(path, ReadBytes(kData + "measurement.xml"));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(Shell("setfacl -m u:nobody:rw-,g::r--,m::rw- '" + path + "'"));
    ASSERT_EQ(::setxattr(path.c_str(), "user.flowmere.project", "17", 2, 0), 0)
        << "no user attributes on this file system";
    const std::string acl = Acl(path);
    ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
    const uint32_t mode = ModeOf(path);

    const QaQcReport report = WriteQaQcRecordReport(path, OneOfEach());
    ASSERT_EQ(report.outcome, QaQcOutcome::Written) << report.detail;
    EXPECT_FALSE(report.inPlace);
    EXPECT_NE(ReadBytes(path).find("New calibration saved"), std::string::npos);
    EXPECT_EQ(Acl(path), acl);
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(Attribute(path, "user.flowmere.project"), "17");
}

// An attribute that this user may read but not set on a new file: the file is written in place,
// and keeps everything it had.
TEST(FileAccess, AnAttributeANewFileCannotTakeMeansWritingInPlace) {
    TempFolder folder;
    TempFolder state;
    const std::string path = folder.Path("m.xml");
    WriteBytes(path, ReadBytes(kData + "measurement.xml"));
    // The file is the ordinary user's; a change of owner would drop the capability below.
    if (::chown(path.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give the file to another user here (not root)";
    ::chmod(path.c_str(), 0644);
    // A file capability (revision 2, nothing granted) may only be set with a privilege.
    const uint32_t capability[5] = {0x02000000, 0, 0, 0, 0};
    ASSERT_EQ(::setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0), 0);
    ASSERT_EQ(::setxattr(path.c_str(), "user.flowmere.project", "17", 2, 0), 0);
    faults::SetMode(folder.Path(), 0777);
    faults::SetMode(state.Path(), 0777);
    const int result = faults::RunUnprivileged([&] {
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        const QaQcReport report = WriteQaQcRecordReport(path, OneOfEach());
        return static_cast<int>(report.outcome) + (report.inPlace ? 16 : 0);
    });
    if (result < 0)
        GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_EQ(static_cast<QaQcOutcome>(result & 15), QaQcOutcome::Written);
    EXPECT_EQ(result & 16, 16) << "not written in place";
    EXPECT_NE(ReadBytes(path).find("New calibration saved"), std::string::npos);
    EXPECT_EQ(Attribute(path, "user.flowmere.project"), "17");
    EXPECT_EQ(folder.Count(), 1u);
}

// The new version beside the file and the backup in the state folder, looked at while they
// exist: never readable by anyone the original keeps out; the state folders are private.
TEST(FileAccess, CopiesAreNeverMoreReadableThanTheOriginal) {
    for (const uint32_t mode : {0600u, 0640u, 0604u}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (inPlace ? " in place" : " through a new file"));
            TempFolder folder;
            TempFolder state;
            ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
            const std::string path = folder.Path("m.xml");
            WriteBytes(path, ReadBytes(kData + "measurement.xml"));
            ::chmod(path.c_str(), mode);
            if (inPlace) {
                ASSERT_EQ(::link(path.c_str(), folder.Path("other.xml").c_str()), 0);
            }
            std::vector<std::pair<std::string, uint32_t>> seen;
            QaQcHooks hooks;
            hooks.at = [&](QaQcStep step, int) {
                if (step == QaQcStep::Staged || step == QaQcStep::BackupWritten) {
                    for (const auto& entry :
                         std::filesystem::recursive_directory_iterator(
                             step == QaQcStep::Staged ? folder.Path() : state.Path()))
                        if (entry.is_regular_file() && entry.path() != path &&
                            entry.path().filename() != "other.xml")
                            seen.emplace_back(entry.path().string(),
                                              ModeOf(entry.path().string()));
                }
                return true;
            };
            ASSERT_EQ(WriteQaQcRecordReport(path, OneOfEach(), hooks).outcome,
                      QaQcOutcome::Written);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].second & ~mode, 0u) << seen[0].first; // no bit the original lacks
            if (inPlace) {
                EXPECT_EQ(seen[0].second & 077, 0u) << seen[0].first; // the backup: owner only
                for (auto p = std::filesystem::path(seen[0].first).parent_path();
                     p != std::filesystem::path(state.Path()); p = p.parent_path())
                    EXPECT_EQ(ModeOf(p.string()), 0700u) << p;
            }
        }
    }
    ::unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace azimbra

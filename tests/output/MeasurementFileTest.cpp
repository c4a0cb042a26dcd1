// The QA/QC record in the host's measurement file: where it goes, what it holds, and that every
// byte outside it stays as the host wrote it. An independent parser (xmllint) judges the result.
#include "output/MeasurementFile.h"
#include "Splice.h"
#include "TempFolder.h"
#include "text/Text.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace azimbra {
namespace {

using test::HasBareLf;
using test::OnlyInsertions;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Tests WriteQaQcRecord and WriteQaQcRecordReport on host measurement files, each case working in
// a fresh TempFolder that holds a copied fixture or bytes written by the test. The result is
// judged twice: by bytes, where OnlyInsertions compares the file before and after and the inserted
// stretches are checked for ASCII and line ends, and by xmllint, run through popen, whose XPath
// queries are built from local-name() steps so that namespaced fixtures match too. Later tests
// cover failure paths in order: an injected replace step, stale temporary files, mode and symbolic
// link, a hook that lets another writer save during the read, and forked copies writing at once.
const std::u16string kCalText = u"Data From Prior Calibration:\r\n\tOffset: 0.1234\r\n"
                                u"Typical Heading Error: < 1.250\u00B0 & \"more\"";
// Double and trailing blanks here must come back unchanged; kCalText above carries '<', '&', '"'
// and a degree sign, which the file must escape.
const std::u16string kEvalText = u"Data for Calibration Used:\r\nDip Angle:  65.000  ";
// The stamps xmllint must return for the last TestResult, CR LF included; they equal the stamps in
// OneOfEach as UTF-8.
const std::string kCalStamp = "24/05/01 10:00:00\r\n";
const std::string kEvalStamp = "24/05/01 10:00:01\r\n";

// One item of each known type, calibration first; every write of it adds one TestResult to each
// section, which the counts below rely on.
std::vector<ResultItem> OneOfEach() {
    return {{kResultCalibration, u"24/05/01 10:00:00\r\n", kCalText},
            {kResultEvaluation, u"24/05/01 10:00:01\r\n", kEvalText}};
}

// Copies under the bare file name, so "host/crlf.xml" becomes "crlf.xml" in the folder;
// folder.Names() checks later expect that name.
std::string Fixture(const TempFolder& folder, const std::string& name) {
    const std::string path = folder.Path(std::filesystem::path(name).filename().string());
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA "/output/") + name, path);
    return path;
}

// Runs xmllint; its standard output, and whether it accepted the file.
struct Lint {
    // Stays false when popen fails or when xmllint ends by a signal or with a nonzero status.
    bool ok = false;
    std::string out;
};

Lint XmlLint(const std::string& arguments) {
    Lint result;
    // Standard error is dropped so that out holds only xmllint's answer; the command goes through
    // the shell, so callers quote the path themselves.
    FILE* pipe = ::popen(("xmllint " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    const int status = ::pclose(pipe);
    // WIFEXITED rules out a process killed by a signal before its exit status is read.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

bool WellFormed(const std::string& path) {
    // With --noout xmllint only parses, so its exit status alone says whether the file is well
    // formed.
    return XmlLint("--noout '" + path + "'").ok;
}

// The string value of an XPath expression (namespaces ignored through local-name()).
std::string XPath(const std::string& path, const std::string& expression) {
    // Wrapping the expression in string() makes xmllint print one value, such as "3" for a count
    // or the text of the first node matched.
    Lint lint = XmlLint("--xpath \"string(" + expression + ")\" '" + path + "'");
    if (!lint.out.empty() && lint.out.back() == '\n')
        lint.out.pop_back(); // xmllint ends its output with a line feed of its own
    return lint.out;
}

std::string Step(const std::string& name) {
    return "/*[local-name()='" + name + "']";
}
// The root may have any name; only its Project child, and the first QA_QC below it, are looked at.
const std::string kProject = "/*" + Step("Project");
const std::string kQaQc = kProject + Step("QA_QC") + "[1]";
const std::string kCalSection = kQaQc + Step("Compass_Calibration") + "[1]";
const std::string kEvalSection = kQaQc + Step("Compass_Evaluation") + "[1]";

int Count(const std::string& path, const std::string& section) {
    const std::string n = XPath(path, "count(" + section + Step("TestResult") + ")");
    // An empty answer, as when xmllint fails, gives -1 so that it never equals an expected count.
    return n.empty() ? -1 : std::stoi(n);
}

// For kCalSection and "Text" this is
// "(...QA_QC[1]/Compass_Calibration[1]/TestResult)[last()]/Text", the TestResult last in document
// order, which the checks expect to be the one just written.
std::string LastResult(const std::string& path, const std::string& section, const char* field) {
    return XPath(path, "(" + section + Step("TestResult") + ")[last()]" + Step(field));
}

// Every host-file fixture, written into twice: the first run places the record, the second
// finds it and adds to it. Outside the record no byte changes; xmllint reads the texts back.
TEST(MeasurementFile, HostFilesKeepEveryByteOutsideTheRecord) {
    struct Case {
        const char* fixture;
        QaQcOutcome outcome;
        // Only existing_qaqc starts with one TestResult in each section; the rest start with none.
        int calBefore = 0; // TestResults already in the file
        int evalBefore = 0;
    } const cases[] = {
        {"host/processing_instructions.xml", QaQcOutcome::Written},
        {"host/comments_cdata.xml", QaQcOutcome::Written},
        {"host/whitespace_texts.xml", QaQcOutcome::Written},
        {"host/mixed_content.xml", QaQcOutcome::Written},
        {"host/crlf.xml", QaQcOutcome::Written},
        {"host/bom_tabs.xml", QaQcOutcome::Written},
        {"host/latin1.xml", QaQcOutcome::Written},
        {"host/windows1252.xml", QaQcOutcome::Written},
        {"host/namespaces.xml", QaQcOutcome::Written},
        {"host/existing_qaqc.xml", QaQcOutcome::Written, 1, 1},
        {"host/qaqc_no_evaluation.xml", QaQcOutcome::Written},
        {"host/one_line.xml", QaQcOutcome::Written},
        {"realistic.xml", QaQcOutcome::Written},
        {"section_root.xml", QaQcOutcome::Written},
        {"host/no_site_discharge.xml", QaQcOutcome::NoSiteDischarge},
        {"host/no_project.xml", QaQcOutcome::NoProject},
        {"doctype_subset.xml", QaQcOutcome::UnsafeToRewrite},
        {"other_root.xml", QaQcOutcome::ForeignXml},
        {"plain.txt", QaQcOutcome::NotMeasurementFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        const std::string path = Fixture(folder, c.fixture);
        const std::string original = ReadBytes(path);
        // Decided from the original: a file with any CR LF must get no bare LF from the record,
        // any other file no CR at all.
        const bool crlf = original.find("\r\n") != std::string::npos;
        // The second run must find the QA_QC the first placed and add to it rather than make
        // another.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const std::string before = ReadBytes(path);
            const QaQcOutcome outcome = WriteQaQcRecord(path, OneOfEach());
            ASSERT_EQ(outcome, c.outcome) << QaQcOutcomeName(outcome);
            const std::string after = ReadBytes(path);
            // The fixture must be the only name in the folder, so the writer's temporary file is
            // gone.
            EXPECT_EQ(folder.Names().size(), 1u); // no temporary file left
            // A file the writer refuses stays byte for byte, and the second run is skipped.
            if (outcome != QaQcOutcome::Written) {
                EXPECT_FALSE(QaQcSucceeded(outcome));
                EXPECT_EQ(after, before);
                break;
            }
            std::vector<std::string> inserted;
            ASSERT_TRUE(OnlyInsertions(before, after, inserted)) << after;
            for (const std::string& bytes : inserted) {
                // Only ASCII is inserted, so non-ASCII text reaches Latin-1 or Windows-1252 files
                // as character references.
                for (char ch : bytes)
                    ASSERT_EQ(static_cast<unsigned char>(ch) & 0x80, 0) << bytes;
                if (crlf)
                    EXPECT_FALSE(HasBareLf(bytes)) << bytes;
                else
                    EXPECT_EQ(bytes.find('\r'), std::string::npos) << bytes;
            }
            ASSERT_TRUE(WellFormed(path)) << after;
            // The counts grow by one a run: existing_qaqc has 2 after the first run, 3 after the
            // second.
            EXPECT_EQ(Count(path, kCalSection), c.calBefore + run);
            EXPECT_EQ(Count(path, kEvalSection), c.evalBefore + run);
            // xmllint decodes the references, so the text comes back as the UTF-8 of kCalText, its
            // CR LF and escaped characters whole.
            EXPECT_EQ(LastResult(path, kCalSection, "Text"), Utf16ToUtf8(kCalText));
            EXPECT_EQ(LastResult(path, kCalSection, "TimeStamp"), kCalStamp);
            EXPECT_EQ(LastResult(path, kEvalSection, "Text"), Utf16ToUtf8(kEvalText));
            EXPECT_EQ(LastResult(path, kEvalSection, "TimeStamp"), kEvalStamp);
            EXPECT_EQ(XPath(path, "count(" + kProject + Step("QA_QC") + ")"), "1");
        }
    }
}

// The record takes the file's own layout: its line end, its indentation step and depth, and no
// line breaks at all in a file written on one line.
TEST(MeasurementFile, RecordFollowsTheFilesLayout) {
    struct Case {
        const char* fixture;
        // In crlf.xml CR LF inside Text is written as "&#13;&#10;", while line ends between tags
        // are the file's CR LF; in existing_qaqc the old TimeStamp's bytes stay as they were.
        std::string expected; // a stretch of the new file
    } const cases[] = {
        {"host/crlf.xml", "    <Site_Discharge Total=\"1.5\"/>\r\n"
                          "    <QA_QC Type=\"3\" Checked=\"1\" Status=\"0\">\r\n"
                          "      <Compass_Calibration Type=\"18\" Checked=\"1\" Status=\"0\">\r\n"
                          "        <TestResult>\r\n"
                          "          <Text>Data From Prior Calibration:&#13;&#10;\tOffset"},
        {"host/bom_tabs.xml", "\t\t<Site_Discharge Total=\"2.0\"/>\n\t\t<QA_QC Type=\"3\" "
                              "Checked=\"1\" Status=\"0\">\n\t\t\t<Compass_Calibration"},
        {"host/one_line.xml", "<Site_Discharge Total=\"9\"/><QA_QC Type=\"3\" Checked=\"1\" "
                              "Status=\"0\"><Compass_Calibration Type=\"18\" Checked=\"1\" "
                              "Status=\"0\"><TestResult><Text>"},
        {"host/existing_qaqc.xml", "          <TimeStamp>23/11/02 09:15:00&#13;\n</TimeStamp>\n"
                                   "        </TestResult>\n"
                                   "        <TestResult>\n"
                                   "          <Text>Data From Prior"},
        {"host/qaqc_no_evaluation.xml",
         "      <Compass_Calibration Type=\"18\" Checked=\"1\" Status=\"0\">\r\n"
         "        <TestResult>\r\n"},
        {"host/qaqc_no_evaluation.xml",
         "      <Moving_Bed_Test Type=\"5\"/>\r\n"
         "      <Compass_Evaluation Type=\"19\" Checked=\"1\" Status=\"0\">\r\n"
         "        <TestResult>\r\n"},
        // Mixed content around the insertion point: no white space is added to it.
        {"host/mixed_content.xml", "m3/s</Site_Discharge><QA_QC Type=\"3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        const std::string path = Fixture(folder, c.fixture);
        ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);
        const std::string after = ReadBytes(path);
        EXPECT_NE(after.find(c.expected), std::string::npos) << after;
        // A file written on one line must get no CR and no LF at all.
        if (std::string(c.fixture) == "host/one_line.xml") {
            EXPECT_EQ(after.find_first_of("\r\n"), std::string::npos);
        }
    }
}

// Where the sections go: a new QA_QC right after the first Site_Discharge with its attributes in
// order; an existing one keeps its attributes and gains what it lacks, even without items of
// that type; items of other types are not written.
TEST(MeasurementFile, SectionsArePlacedAsTheHostExpects) {
    TempFolder folder;
    const std::string fresh = Fixture(folder, "site_discharge.xml");
    ASSERT_EQ(WriteQaQcRecord(fresh, OneOfEach()), QaQcOutcome::Written);
    // following-sibling::*[1] is the element right after Site_Discharge, which must be the new
    // QA_QC.
    EXPECT_EQ(XPath(fresh, "local-name(" + kProject + Step("Site_Discharge") +
                               "/following-sibling::*[1])"),
              "QA_QC");
    const std::string text = ReadBytes(fresh);
    EXPECT_NE(text.find("<QA_QC Type=\"3\" Checked=\"1\" Status=\"0\">"), std::string::npos);
    EXPECT_NE(text.find("<Compass_Evaluation Type=\"19\" Checked=\"1\" Status=\"0\">"),
              std::string::npos);
    EXPECT_LT(text.find("<Compass_Calibration"), text.find("<Compass_Evaluation"));
    // The degree sign goes in by number and '&' as "&amp;", while '"' stays literal in element
    // text.
    EXPECT_NE(text.find("1.250&#176; &amp; \"more\""), std::string::npos); // "°" by number

    // A second fixture in the same folder under its own name; its QA_QC has no Compass_Evaluation.
    const std::string existing = Fixture(folder, "host/qaqc_no_evaluation.xml");
    // Type 7 is none of the known types, so its text must not appear anywhere in the file.
    const std::vector<ResultItem> items = {{kResultCalibration, u"24/05/01 10:00:00\r\n", u"cal"},
                                           {7, u"24/05/01 10:00:00\r\n", u"of no known type"}};
    ASSERT_EQ(WriteQaQcRecord(existing, items), QaQcOutcome::Written);
    EXPECT_EQ(XPath(existing, kQaQc + "/@Checked"), "1");
    // The missing Compass_Evaluation is added as the last child with Type 19, though no evaluation
    // item was given, so it holds no TestResult.
    EXPECT_EQ(XPath(existing, "local-name(" + kQaQc + "/*[last()])"), "Compass_Evaluation");
    EXPECT_EQ(XPath(existing, kEvalSection + "/@Type"), "19");
    EXPECT_EQ(Count(existing, kEvalSection), 0);
    EXPECT_EQ(Count(existing, kCalSection), 1);
    EXPECT_EQ(ReadBytes(existing).find("of no known type"), std::string::npos);
}

// Texts XML cannot hold as they are still arrive, exactly or as near as XML allows.
TEST(MeasurementFile, ItemTextsReadBackExactly) {
    struct Case {
        std::u16string text;
        // read is the UTF-8 that both QaQcStoredText and xmllint must give.
        std::string read;
    } const cases[] = {
        {u"Warning:  two blanks ", "Warning:  two blanks "},
        {u"\r\n", "\r\n"},
        {u"", ""},
        {u"a < b && c > d ]]> e", "a < b && c > d ]]> e"},
        {std::u16string(u"cut\0here\x1B", 9), "cut\xEF\xBF\xBDhere\xEF\xBF\xBD"},
        {u"\U0001F9ED compass", "\xF0\x9F\xA7\xAD compass"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(QaQcStoredText(c.text), c.read);
        TempFolder folder;
        const std::string path = Fixture(folder, "site_discharge.xml");
        ASSERT_EQ(WriteQaQcRecord(path, {{kResultCalibration, u"t", c.text}}),
                  QaQcOutcome::Written);
        ASSERT_TRUE(WellFormed(path));
        EXPECT_EQ(LastResult(path, kCalSection, "Text"), c.read);
    }
}

// Files that cannot be changed safely stay as they are, byte for byte, and say so.
TEST(MeasurementFile, FilesThatCannotBeSplicedAreLeftByteForByte) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const std::string body = "<Flowmere><Project><Site_Discharge/>";
    // UTF-16 little endian: the FF FE mark, then each ASCII byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char ch : body + "</Project></Flowmere>") {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"internal subset",
         "<!DOCTYPE Flowmere [<!ENTITY e \"v\">]>\n" + body + "</Project></Flowmere>"},
        {"undeclared entity", head + body + "<Note>a &river; b</Note></Project></Flowmere>"},
        {"NUL reference", head + body + "<Note>a&#0;b</Note></Project></Flowmere>"},
        {"elements after the root", head + body + "</Project></Flowmere><Extra/>"},
        {"text after the root", head + body + "</Project></Flowmere>stray"},
        {"unclosed", head + body + "</Project>"},
        {"invalid UTF-8", head + body + "<Note>\xC3\x28</Note></Project></Flowmere>"},
        {"multi-byte encoding",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + body + "</Project></Flowmere>"},
        {"UTF-16", utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.Path("m.xml");
        WriteBytes(path, c.text);
        EXPECT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::UnsafeToRewrite);
        EXPECT_EQ(ReadBytes(path), c.text);
        // A refused file leaves no temporary file beside it.
        EXPECT_EQ(folder.Names(), std::set<std::string>{"m.xml"});
    }
    TempFolder folder;
    // A missing file and a directory both count as not a measurement file, and nothing is created
    // in the folder.
    EXPECT_EQ(WriteQaQcRecord(folder.Path("missing.xml"), OneOfEach()),
              QaQcOutcome::NotMeasurementFile);
    EXPECT_EQ(WriteQaQcRecord(folder.Path(), OneOfEach()), QaQcOutcome::NotMeasurementFile);
    EXPECT_TRUE(folder.Names().empty());
}

// Filled by CrashBeforeReplace with the path the writer would have renamed from; a plain function,
// because WriteQaQcRecord takes the replace step as its third argument.
std::string g_replacedFrom;

// Returning false makes the replace step fail after the new file is written.
bool CrashBeforeReplace(const std::string& from, const std::string&) {
    g_replacedFrom = from;
    return false;
}

TEST(MeasurementFile, InterruptedSaveLeavesTheOriginalAndNoTemporaryFile) {
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    const std::string before = ReadBytes(path);
    g_replacedFrom.clear();
    EXPECT_EQ(WriteQaQcRecord(path, OneOfEach(), CrashBeforeReplace), QaQcOutcome::SaveFailed);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(g_replacedFrom.empty()); // the new file had been written
    // The temporary file existed when replace was asked for and is removed after the failure.
    EXPECT_FALSE(std::filesystem::exists(g_replacedFrom));
    EXPECT_EQ(folder.Names(), std::set<std::string>{"site_discharge.xml"});
}

// A temporary file left by a process that died is removed on the next write; one of a process
// that still runs is not.
TEST(MeasurementFile, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
    // A child that exits at once and is reaped, so its pid names a process that no longer runs.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    const std::string stale = ".site_discharge.xml.azimbra-" + std::to_string(child) + "-1.tmp";
    const std::string live = ".site_discharge.xml.azimbra-1-1.tmp"; // pid 1 always runs
    const std::string foreign = ".site_discharge.xml.other-5-1.tmp";
    for (const std::string& name : {stale, live, foreign})
        WriteBytes(folder.Path(name), "partial");
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"site_discharge.xml", live, foreign}));
}

TEST(MeasurementFile, ReplacedFileKeepsItsModeAndSymbolicLink) {
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = folder.Path("link.xml");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // The write goes through the link: the link stays a link, and the target gets the record and
    // keeps mode 0640.
    ASSERT_EQ(WriteQaQcRecord(link, OneOfEach()), QaQcOutcome::Written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadBytes(path).find("QA_QC"), std::string::npos);
}

// Another program saves the file between our read and our replace. Once: the record is added to
// its new contents. Every time: nothing of ours is written over its change.
TEST(MeasurementFile, AnotherWriterLosesNothing) {
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    const std::string original = ReadBytes(path);
    // Each save replaces the 22 bytes of the Stations tag with Count n+3 and renames a new file
    // over the old one; n=0 gives Count="3".
    const auto hostSaves = [&](int n) {
        std::string text = original;
        text.replace(text.find("<Stations Count=\"2\" />"), 22,
                     "<Stations Count=\"" + std::to_string(n + 3) + "\" />");
        // As an editor saves: a new file put in the old one's place.
        WriteBytes(path + ".new", text);
        std::filesystem::rename(path + ".new", path);
    };
    QaQcHooks once;
    // Only the first read is followed by a save, so the first attempt sees a changed file and the
    // second writes: attempts is 2.
    once.at = [&](QaQcStep step, int attempt) {
        if (step == QaQcStep::Read && attempt == 0)
            hostSaves(0);
        return true;
    };
    QaQcReport report = WriteQaQcRecordReport(path, OneOfEach(), once);
    EXPECT_EQ(report.outcome, QaQcOutcome::Written);
    EXPECT_EQ(report.attempts, 2);
    std::string after = ReadBytes(path);
    EXPECT_NE(after.find("<Stations Count=\"3\" />"), std::string::npos);
    EXPECT_EQ(Count(path, kCalSection), 1);

    WriteBytes(path, original);
    QaQcHooks always;
    int saves = 0;
    // Every read is followed by a save, so no attempt can replace safely; the host's last Count
    // stays and no QA_QC is written.
    always.at = [&](QaQcStep step, int) {
        if (step == QaQcStep::Read)
            hostSaves(++saves);
        return true;
    };
    report = WriteQaQcRecordReport(path, OneOfEach(), always);
    EXPECT_EQ(report.outcome, QaQcOutcome::ChangedByAnother);
    EXPECT_FALSE(QaQcSucceeded(report.outcome));
    EXPECT_NE(ReadBytes(path).find("<Stations Count=\"" + std::to_string(saves + 3) + "\" />"),
              std::string::npos); // the last save stands
    EXPECT_EQ(ReadBytes(path).find("QA_QC"), std::string::npos);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"site_discharge.xml"});
}

// Two copies of the program writing into the same file at once: every record arrives.
TEST(MeasurementFile, ConcurrentCopiesOfTheProgramKeepEveryRecord) {
    TempFolder folder;
    const std::string path = Fixture(folder, "host/existing_qaqc.xml");
    // Three writers of four records each: 12 TestResults per section on top of the fixture's one,
    // so 13.
    constexpr int kWriters = 3;
    constexpr int kRecords = 4;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The exit status counts a child's failed writes, so status 0 means all four were
            // Written.
            int failures = 0;
            for (int i = 0; i < kRecords; ++i)
                failures += WriteQaQcRecord(path, OneOfEach()) == QaQcOutcome::Written ? 0 : 1;
            ::_exit(failures);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(WellFormed(path));
    EXPECT_EQ(Count(path, kCalSection), 1 + kWriters * kRecords);
    EXPECT_EQ(Count(path, kEvalSection), 1 + kWriters * kRecords);
    // No writer's temporary file is left after all have finished.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"existing_qaqc.xml"});
}

} // namespace
} // namespace azimbra

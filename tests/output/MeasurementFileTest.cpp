// The QA/QC record in the measurement file: where it goes, what it holds, what the rest of the
// file keeps, and the files that must be left exactly as they were.
#include "output/MeasurementFile.h"
#include "TempFolder.h"
#include "text/Text.h"
#include "platform/XmlFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

namespace azimbra {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::u16string kCalText = u"Data From Prior Calibration:\r\n\tOffset: 0.1234\r\n"
                                u"Typical Heading Error: < 1.250\u00B0";
const std::u16string kEvalText = u"Data for Calibration Used:\r\nDip Angle: 65.000";

std::vector<ResultItem> OneOfEach() {
    return {{kResultCalibration, u"24/05/01 10:00:00\r\n", kCalText},
            {kResultEvaluation, u"24/05/01 10:00:01\r\n", kEvalText}};
}

// A copy of a fixture in a private folder.
std::string Fixture(const TempFolder& folder, const std::string& name) {
    const std::string path = folder.Path(name);
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA "/output/") + name, path);
    return path;
}

TiXmlDocument Load(const std::string& path) {
    TiXmlDocument doc;
    EXPECT_TRUE(LoadXmlFile(path, doc)) << path;
    return doc;
}

std::vector<std::string> ChildNames(const TiXmlNode* node) {
    std::vector<std::string> names;
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
        names.push_back(e->ValueStr());
    return names;
}

std::vector<std::string> Attributes(const TiXmlElement* element) {
    std::vector<std::string> out;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        out.push_back(a->NameTStr() + "=" + a->ValueStr());
    return out;
}

// Every node with its kind, value, attributes and children, for comparing whole trees.
std::string Dump(const TiXmlNode* node, int depth = 0) {
    std::string out;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        out += std::string(depth * 2, ' ') + std::to_string(child->Type());
        if (const TiXmlText* text = child->ToText())
            out += text->CDATA() ? " cdata" : " text";
        out += " [" + child->ValueStr() + "]";
        if (const TiXmlElement* element = child->ToElement())
            for (const std::string& a : Attributes(element))
                out += " " + a;
        out += '\n';
        out += Dump(child, depth + 1);
    }
    return out;
}

const TiXmlElement* Path(const TiXmlNode* from, std::initializer_list<const char*> names) {
    const TiXmlNode* node = from;
    for (const char* name : names) {
        node = node ? node->FirstChildElement(name) : nullptr;
    }
    return node ? node->ToElement() : nullptr;
}

void ExpectTestResult(const TiXmlElement* result, const std::u16string& text,
                      const std::string& stamp) {
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ChildNames(result), (std::vector<std::string>{"Text", "TimeStamp"}));
    EXPECT_EQ(result->FirstChildElement("Text")->GetText(), Utf16ToUtf8(text));
    EXPECT_EQ(result->FirstChildElement("TimeStamp")->GetText(), stamp);
}

TEST(MeasurementFile, NewSectionFollowsSiteDischarge) {
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);

    const TiXmlDocument doc = Load(path);
    const TiXmlElement* project = Path(&doc, {"Flowmere", "Project"});
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(ChildNames(project),
              (std::vector<std::string>{"General", "Site_Discharge", "QA_QC", "Stations"}));
    const TiXmlElement* qaqc = project->FirstChildElement("QA_QC");
    EXPECT_EQ(Attributes(qaqc), (std::vector<std::string>{"Type=3", "Checked=1", "Status=0"}));
    EXPECT_EQ(ChildNames(qaqc),
              (std::vector<std::string>{"Compass_Calibration", "Compass_Evaluation"}));
    const TiXmlElement* calibration = qaqc->FirstChildElement("Compass_Calibration");
    const TiXmlElement* evaluation = qaqc->FirstChildElement("Compass_Evaluation");
    EXPECT_EQ(Attributes(calibration),
              (std::vector<std::string>{"Type=18", "Checked=1", "Status=0"}));
    EXPECT_EQ(Attributes(evaluation),
              (std::vector<std::string>{"Type=19", "Checked=1", "Status=0"}));
    EXPECT_EQ(ChildNames(calibration), (std::vector<std::string>{"TestResult"}));
    EXPECT_EQ(ChildNames(evaluation), (std::vector<std::string>{"TestResult"}));
    ExpectTestResult(calibration->FirstChildElement(), kCalText, "24/05/01 10:00:00\r\n");
    ExpectTestResult(evaluation->FirstChildElement(), kEvalText, "24/05/01 10:00:01\r\n");

    // The degree sign is stored as UTF-8; no temporary file is left beside the file.
    EXPECT_NE(ReadBytes(path).find("&lt; 1.250\xC2\xB0<"), std::string::npos);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"site_discharge.xml"});
}

TEST(MeasurementFile, LaterRunsAppendToTheExistingSection) {
    TempFolder folder;
    const std::string path = Fixture(folder, "existing_qaqc.xml");
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);

    const TiXmlDocument doc = Load(path);
    const TiXmlElement* project = Path(&doc, {"Flowmere", "Project"});
    EXPECT_EQ(ChildNames(project), (std::vector<std::string>{"Site_Discharge", "QA_QC"}));
    const TiXmlElement* qaqc = project->FirstChildElement("QA_QC");
    EXPECT_EQ(Attributes(qaqc), (std::vector<std::string>{"Type=3", "Checked=0", "Status=2"}));
    EXPECT_EQ(ChildNames(qaqc), (std::vector<std::string>{"Moving_Bed_Test", "Compass_Calibration",
                                                          "Compass_Evaluation"}));
    const TiXmlElement* calibration = qaqc->FirstChildElement("Compass_Calibration");
    EXPECT_EQ(Attributes(calibration),
              (std::vector<std::string>{"Type=18", "Checked=0", "Status=2"}));
    EXPECT_EQ(ChildNames(calibration), std::vector<std::string>(3, "TestResult"));
    ExpectTestResult(calibration->FirstChildElement(), u"Earlier calibration",
                     "23/11/02 09:15:00\r\n");
    ExpectTestResult(calibration->FirstChildElement()->NextSiblingElement(), kCalText,
                     "24/05/01 10:00:00\r\n");
    EXPECT_EQ(ChildNames(qaqc->FirstChildElement("Compass_Evaluation")),
              std::vector<std::string>(2, "TestResult"));
}

TEST(MeasurementFile, MissingEvaluationSectionIsAddedEvenWithoutEvaluationItems) {
    TempFolder folder;
    const std::string path = Fixture(folder, "qaqc_no_evaluation.xml");
    const std::vector<ResultItem> items = {{kResultCalibration, u"24/05/01 10:00:00\r\n", u"cal"},
                                           {7, u"24/05/01 10:00:00\r\n", u"of no known type"}};
    ASSERT_EQ(WriteQaQcRecord(path, items), QaQcOutcome::Written);

    const TiXmlDocument doc = Load(path);
    const TiXmlElement* qaqc = Path(&doc, {"Flowmere", "Project", "QA_QC"});
    ASSERT_NE(qaqc, nullptr);
    EXPECT_EQ(ChildNames(qaqc), (std::vector<std::string>{"Compass_Calibration", "Moving_Bed_Test",
                                                          "Compass_Evaluation"}));
    EXPECT_EQ(ChildNames(qaqc->FirstChildElement("Compass_Calibration")),
              (std::vector<std::string>{"TestResult"}));
    const TiXmlElement* evaluation = qaqc->FirstChildElement("Compass_Evaluation");
    EXPECT_EQ(Attributes(evaluation),
              (std::vector<std::string>{"Type=19", "Checked=1", "Status=0"}));
    EXPECT_EQ(evaluation->FirstChild(), nullptr);
    EXPECT_EQ(ReadBytes(path).find("of no known type"), std::string::npos);
}

TEST(MeasurementFile, OutcomesOfFilesThatTakeNoRecord) {
    struct Case {
        const char* fixture;
        QaQcOutcome outcome;
        bool succeeded;
        bool unchanged;
    } const cases[] = {
        {"no_site_discharge.xml", QaQcOutcome::NoSiteDischarge, true, false},
        {"no_project.xml", QaQcOutcome::NoProject, true, true},
        {"plain.txt", QaQcOutcome::NotMeasurementFile, false, true},
        {"other_root.xml", QaQcOutcome::NotMeasurementFile, false, true},
        {"doctype_subset.xml", QaQcOutcome::UnsafeToRewrite, false, true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = Fixture(folder, c.fixture);
        const std::string before = ReadBytes(path);
        const QaQcOutcome outcome = WriteQaQcRecord(path, OneOfEach());
        EXPECT_EQ(outcome, c.outcome) << c.fixture << ": " << QaQcOutcomeName(outcome);
        EXPECT_EQ(QaQcSucceeded(outcome), c.succeeded) << c.fixture;
        if (c.unchanged)
            EXPECT_EQ(ReadBytes(path), before) << c.fixture;
        else
            EXPECT_EQ(ReadBytes(path).find("QA_QC"), std::string::npos) << c.fixture;
    }
    TempFolder folder;
    EXPECT_EQ(WriteQaQcRecord(folder.Path("missing.xml"), OneOfEach()),
              QaQcOutcome::NotMeasurementFile);
    EXPECT_EQ(WriteQaQcRecord(folder.Path(), OneOfEach()), QaQcOutcome::NotMeasurementFile);
    EXPECT_TRUE(folder.Names().empty());
}

TEST(MeasurementFile, SectionRootIsAMeasurementFileToo) {
    TempFolder folder;
    const std::string path = Fixture(folder, "section_root.xml");
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);
    const TiXmlDocument doc = Load(path);
    EXPECT_NE(Path(&doc, {"Section", "Project", "QA_QC", "Compass_Calibration", "TestResult"}),
              nullptr);
}

// Comments, CDATA, character references, a byte order mark and attributes of every kind survive;
// the tree after the write is the tree before it plus the new section.
TEST(MeasurementFile, RealisticFileKeepsEverythingElse) {
    TempFolder folder;
    const std::string path = Fixture(folder, "realistic.xml");
    const TiXmlDocument original = Load(path);
    const std::string before = Dump(&original);
    ASSERT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::Written);

    TiXmlDocument after = Load(path);
    TiXmlElement* project = after.FirstChildElement("Flowmere")->FirstChildElement("Project");
    EXPECT_EQ(ChildNames(project), (std::vector<std::string>{"General", "Site_Discharge", "QA_QC",
                                                             "Discharge_Summary"}));
    project->RemoveChild(project->FirstChildElement("QA_QC"));
    EXPECT_EQ(Dump(&after), before);
    EXPECT_NE(before.find("cdata [Gauge <B> read at 10:05 & 10:35]"), std::string::npos);
    EXPECT_NE(before.find("Operator=K. M\xC3\xBCller & team"), std::string::npos);
    EXPECT_NE(before.find("first line\r\nsecond line"), std::string::npos);
    EXPECT_EQ(ReadBytes(path).substr(0, 3), "\xEF\xBB\xBF");
}

// Each of these reads without an error in the XML library yet would come back changed or cut.
TEST(MeasurementFile, FilesTheLibraryWouldChangeAreLeftByteForByte) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const std::string body = "<Flowmere><Project><Site_Discharge/>";
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"internal subset",
         "<!DOCTYPE Flowmere [<!ENTITY e \"v\">]>\n" + body + "</Project></Flowmere>"},
        {"unknown entity in text", head + body + "<Note>a &river; b</Note></Project></Flowmere>"},
        {"unknown entity in attribute",
         head + body + "<Note At=\"&river;\"/></Project></Flowmere>"},
        {"NUL reference", head + body + "<Note>a&#0;b</Note></Project></Flowmere>"},
        {"elements after the root", head + body + "</Project></Flowmere><Extra/>"},
        {"DOCTYPE with > in a quoted id",
         "<!DOCTYPE Flowmere SYSTEM \"a>b\">" + body + "</Project></Flowmere>"},
        {"text after the root", head + body + "</Project></Flowmere>stray"},
        {"wide reference, no encoding known", body + "<Note>&#x20AC;</Note></Project></Flowmere>"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.Path("m.xml");
        WriteBytes(path, c.text);
        EXPECT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::UnsafeToRewrite) << c.what;
        EXPECT_EQ(ReadBytes(path), c.text) << c.what;
        EXPECT_EQ(folder.Names(), std::set<std::string>{"m.xml"}) << c.what;
    }
}

// Item texts that the library cannot carry as they are still reach the file, as near as it allows.
TEST(MeasurementFile, AwkwardItemTextsAreStoredAsNearAsPossible) {
    struct Case {
        std::u16string text;
        std::string stored;
    } const cases[] = {
        {std::u16string(u"cut\0here", 8), "cut\xEF\xBF\xBDhere"}, // not cut at the NUL
        {u"Warning:  two blanks", "Warning: two blanks"},         // as the library reads it
        {u"", ""},
        {u"\r\n", ""}, // white space alone cannot be kept: an empty element instead
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = Fixture(folder, "site_discharge.xml");
        const std::vector<ResultItem> items = {
            {kResultCalibration, u"24/05/01 10:00:00\r\n", c.text}};
        ASSERT_EQ(WriteQaQcRecord(path, items), QaQcOutcome::Written) << Utf16ToUtf8(c.text);
        const TiXmlDocument doc = Load(path);
        const TiXmlElement* text = Path(
            &doc, {"Flowmere", "Project", "QA_QC", "Compass_Calibration", "TestResult", "Text"});
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText() ? text->GetText() : "", c.stored) << Utf16ToUtf8(c.text);
    }
}

std::string g_replacedFrom;

bool CrashBeforeReplace(const std::string& from, const std::string&) {
    g_replacedFrom = from;
    return false;
}

TEST(MeasurementFile, InterruptedSaveLeavesTheOriginal) {
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    const std::string before = ReadBytes(path);
    g_replacedFrom.clear();
    EXPECT_EQ(WriteQaQcRecord(path, OneOfEach(), CrashBeforeReplace), QaQcOutcome::SaveFailed);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(g_replacedFrom.empty()); // the temporary file had been written
    EXPECT_FALSE(std::filesystem::exists(g_replacedFrom));
    EXPECT_EQ(folder.Names(), std::set<std::string>{"site_discharge.xml"});
}

TEST(MeasurementFile, ReplacedFileKeepsItsPermissionsAndLinks) {
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = folder.Path("link.xml");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(WriteQaQcRecord(link, OneOfEach()), QaQcOutcome::Written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadBytes(path).find("QA_QC"), std::string::npos);
}

TEST(MeasurementFile, ReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    TempFolder folder;
    const std::string path = Fixture(folder, "site_discharge.xml");
    const std::string before = ReadBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(WriteQaQcRecord(path, OneOfEach()), QaQcOutcome::SaveFailed);
    EXPECT_EQ(ReadBytes(path), before);
}

} // namespace
} // namespace azimbra

// What kind of file the results path names, and what each kind gets in the operator's mode and in
// the host's: a measurement file takes the record and keeps every other byte; XML that cannot be
// changed (refused encodings, broken markup, however long its prolog) is left byte for byte and
// never gets a text block; only a file that is not XML at all takes the text log.
#include "Splice.h"
#include "TempFolder.h"
#include "output/ResultsDispatch.h"

#include <gtest/gtest.h>

namespace azimbra {
namespace {

using test::OnlyInsertions;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::vector<ResultItem> kItems = {
    {kResultCalibration, u"24/05/01 10:00:00\r\n", u"New calibration 0.4\u00B0"},
    {kResultEvaluation, u"24/05/01 10:00:01\r\n", u"Data for calibration used"}};

constexpr size_t kMiB = 1 << 20;

// A measurement file with a header comment of `prolog` bytes (more than the 4 KB a prefix guess
// would look at), 150 stations, and `text` (bytes in the declared encoding) in its attributes.
std::string Measurement(const std::string& encoding, const std::string& text, size_t prolog,
                        const std::string& newline = "\r\n") {
    std::string bytes = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + newline +
                        "<!-- " + std::string(prolog, '=') + " " + text + " -->" + newline +
                        "<Flowmere>" + newline + "  <Project Name=\"" + text + "\">" + newline +
                        "    <Site_Discharge Total=\"12.5\"/>" + newline + "    <Stations>" +
                        newline;
    for (int i = 0; i < 150; ++i)
        bytes += "      <Station Index=\"" + std::to_string(i) + "\" Remark=\"" + text + "\"/>" +
                 newline;
    return bytes + "    </Stations>" + newline + "  </Project>" + newline + "</Flowmere>" +
           newline;
}

// A measurement file whose `marker` starts at byte `at`: the bytes before it are a note of
// filler, with a three-byte UTF-8 character across `splitAt` when that is not 0.
std::string MarkerAt(size_t at, const std::string& marker, size_t splitAt = 0,
                     const std::string& after = "") {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Flowmere>\n  <Project>\n"
                             "    <Note>";
    const std::string close = "</Note>\n    ";
    std::string filler(at - head.size() - close.size(), 'x');
    if (splitAt)
        filler.replace(splitAt - 1 - head.size(), 3, "\xE2\x82\xAC"); // the euro sign
    return head + filler + close + marker + after + "\n  </Project>\n</Flowmere>\n";
}

enum class Gets {
    Record,      // the record goes in, every other byte stays
    TextBlock,   // the operator's own log: a text block in interactive mode
    Nothing,     // left byte for byte; the results go to the other file
};

struct Case {
    const char* name;
    std::string bytes;
    QaQcOutcome outcome;
    Gets gets;
};

std::vector<Case> Cases() {
    const std::string sjis = "\x83\x81\x83\x82 \x90\xEC\x8C\xFB"; // "メモ 川口"
    const std::string koi8 = "\xD2\xC5\xCB\xC1";                 // "река"
    std::string brokenEarly = Measurement("utf-8", "ok", 6000);
    brokenEarly.replace(brokenEarly.find("<Project Name=\"ok\">"), 19, "<Project Name=\"ok>");
    std::string brokenProlog = Measurement("utf-8", "ok", 6000);
    brokenProlog.insert(brokenProlog.find("<Flowmere>"), "<!- not a comment ->");
    std::string cut = Measurement("utf-8", "ok", 6000);
    cut.resize(cut.find("<Flowmere>") + 5);
    // An existing QA_QC whose end tag lies across 1 MiB, and a character across 2 MiB after it.
    const std::string qaqc = "<Site_Discharge/><QA_QC Type=\"3\"><Compass_Calibration Type=\"18\">"
                             "<TestResult><Text>old</Text><TimeStamp>t</TimeStamp></TestResult>"
                             "</Compass_Calibration></QA_QC>";
    std::string existing = MarkerAt(kMiB + 4 - qaqc.size(), qaqc, 0,
                                    "\n    <Remark>" + std::string(kMiB, 'y') + "</Remark>");
    existing.replace(2 * kMiB - 1, 3, "\xE2\x82\xAC");
    // What the first megabyte suggests (a new QA_QC after Site_Discharge, laid out on lines) is
    // proved wrong by what comes later: a QA_QC of its own, text directly inside Project.
    const std::string late = "<?xml version=\"1.0\"?>\n<Flowmere>\n  <Project>\n"
                             "    <Site_Discharge/>\n    <Remark>" +
                             std::string(2 * kMiB, 'z') + "</Remark>\n";
    const std::string lateQaQc =
        late + "    <QA_QC Type=\"3\"/>\n  </Project>\n</Flowmere>\n";
    const std::string lateText = late + "  loose text</Project>\n</Flowmere>\n";
    return {
        {"QA_QC 2 MiB after Site_Discharge", lateQaQc, QaQcOutcome::Written, Gets::Record},
        {"text inside Project 2 MiB after Site_Discharge", lateText, QaQcOutcome::Written,
         Gets::Record},
        // Encodings the reader refuses, behind a long prolog.
        {"Shift_JIS, 6 KB prolog", Measurement("Shift_JIS", sjis, 6000),
         QaQcOutcome::UnsafeToRewrite, Gets::Nothing},
        {"KOI8-R, 5 KB prolog", Measurement("KOI8-R", koi8, 5000), QaQcOutcome::UnsafeToRewrite,
         Gets::Nothing},
        {"GB2312", Measurement("GB2312", "\xBA\xD3", 4500), QaQcOutcome::UnsafeToRewrite,
         Gets::Nothing},
        {"mislabelled UTF8", Measurement("UTF8", "plain", 4200), QaQcOutcome::UnsafeToRewrite,
         Gets::Nothing},
        {"syntax error in the prolog, after 6 KB", brokenProlog, QaQcOutcome::UnsafeToRewrite,
         Gets::Nothing},
        {"syntax error in the root's first child", brokenEarly, QaQcOutcome::UnsafeToRewrite,
         Gets::Nothing},
        {"cut inside the root's start tag", cut, QaQcOutcome::UnsafeToRewrite, Gets::Nothing},
        {"blank lines, then markup that is not XML", "\r\n\r\n  <notes> a < b & c\r\n",
         QaQcOutcome::UnsafeToRewrite, Gets::Nothing},
        {"byte order mark, then text", "\xEF\xBB\xBFresults\r\n", QaQcOutcome::UnsafeToRewrite,
         Gets::Nothing},
        {"another program's XML after a long prolog",
         "<?xml version=\"1.0\"?>\n<!-- " + std::string(5000, '=') + " -->\n<Other/>\n",
         QaQcOutcome::ForeignXml, Gets::Nothing},
        // Measurement files that take the record.
        {"Latin-1, 6 KB prolog", Measurement("ISO-8859-1", "Br\xFC" "cke", 6000),
         QaQcOutcome::Written, Gets::Record},
        {"CR-only line ends", Measurement("utf-8", "cr", 100, "\r"), QaQcOutcome::Written,
         Gets::Record},
        {"Site_Discharge across 1 MiB", MarkerAt(kMiB - 7, "<Site_Discharge Total=\"1\"/>"),
         QaQcOutcome::Written, Gets::Record},
        {"insertion point at 1 MiB, a character across it",
         MarkerAt(kMiB - 27, "<Site_Discharge Total=\"1\"/>", kMiB - 40),
         QaQcOutcome::Written, Gets::Record},
        {"QA_QC end tag across 1 MiB, a character across 2 MiB", existing, QaQcOutcome::Written,
         Gets::Record},
        // Files that are not XML at all: the operator's log in interactive mode.
        {"plain text log", "------\r\n24/05/01 09:00:00\r\nold results\r\n",
         QaQcOutcome::NotMeasurementFile, Gets::TextBlock},
        {"empty", "", QaQcOutcome::NotMeasurementFile, Gets::TextBlock},
        {"blank lines only", "\r\n \r\n", QaQcOutcome::NotMeasurementFile, Gets::TextBlock},
    };
}

// Both modes over every kind: what the file gets, what the writer says, and where the results go
// when the file takes none of them.
TEST(HostFileKinds, EachKindGetsWhatIsSafeInBothModes) {
    for (const Case& c : Cases()) {
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (interactive ? ", interactive" : ", automatic"));
            TempFolder folder;
            const std::string path = folder.Path("measurement.xml");
            const std::string other = folder.Path("AzimbraResults.txt");
            WriteBytes(path, c.bytes);
            const ResultsDelivery delivery = DeliverResults(path, kItems, interactive, other);
            EXPECT_EQ(delivery.record.outcome, c.outcome)
                << QaQcOutcomeName(delivery.record.outcome) << ": " << delivery.record.detail;
            const std::string after = ReadBytes(path);
            const Gets gets = c.gets == Gets::TextBlock && !interactive ? Gets::Nothing : c.gets;
            switch (gets) {
            case Gets::Record: {
                std::vector<std::string> inserted;
                ASSERT_TRUE(OnlyInsertions(c.bytes, after, inserted));
                ASSERT_FALSE(inserted.empty());
                for (const std::string& bytes : inserted) {
                    // The file's own line end, and nothing that is not ASCII.
                    if (std::string(c.name) == "CR-only line ends") {
                        EXPECT_EQ(bytes.find('\n'), std::string::npos);
                    }
                    for (char ch : bytes)
                        ASSERT_EQ(static_cast<unsigned char>(ch) & 0x80, 0);
                }
                EXPECT_NE(after.find("<Compass_Evaluation"), std::string::npos);
                EXPECT_EQ(after.find("<QA_QC"), after.rfind("<QA_QC")); // one, never a second
                EXPECT_EQ(delivery.writtenTo, path);
                break;
            }
            case Gets::TextBlock:
                ASSERT_EQ(after.compare(0, c.bytes.size(), c.bytes), 0);
                EXPECT_NE(after.find("New calibration 0.4\xB0", c.bytes.size()), std::string::npos);
                EXPECT_EQ(delivery.writtenTo, path);
                break;
            case Gets::Nothing:
                EXPECT_EQ(after, c.bytes);
                EXPECT_EQ(delivery.writtenTo, other);
                EXPECT_NE(ReadBytes(other).find("New calibration 0.4\xB0"), std::string::npos);
                if (c.outcome != QaQcOutcome::NotMeasurementFile) {
                    EXPECT_FALSE(delivery.record.detail.empty()); // the message says why
                }
                break;
            }
        }
    }
}

} // namespace
} // namespace azimbra

// Where the results of a run go: the measurement file, the operator's own text log, or the
// rescue file when the chosen file cannot take them; never a text block into an XML file.
#include "output/ResultsDispatch.h"
#include "output/ResultsLog.h"
#include "text/Text.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace azimbra {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kMeasurement = "<?xml version=\"1.0\"?>\n<Flowmere>\n  <Project>\n"
                                 "    <Site_Discharge/>\n  </Project>\n</Flowmere>\n";
const std::string kNoProject = "<?xml version=\"1.0\"?>\n<Flowmere>\n  <General/>\n</Flowmere>\n";

TEST(ResultsDispatch, ResultsReachTheChosenFileOrTheRescueFile) {
    struct Case {
        const char* name;
        std::string contents; // empty: no file
        bool operatorsLog;    // interactive: a plain file is the operator's own log
        bool toChosen, toRescue;
        QaQcOutcome record;
    } const cases[] = {
        {"measurement file", kMeasurement, true, true, false, QaQcOutcome::Written},
        {"measurement file without Project", kNoProject, true, false, true,
         QaQcOutcome::NoProject},
        {"plain log, interactive", "earlier results\r\n", true, true, false,
         QaQcOutcome::NotMeasurementFile},
        {"plain file, automatic", "earlier results\r\n", false, false, true,
         QaQcOutcome::NotMeasurementFile},
        {"missing file, automatic", "", false, false, true, QaQcOutcome::NotMeasurementFile},
        {"UTF-16 measurement file", std::string("\xFF\xFE<\0F\0l\0o\0w\0m\0e\0r\0e\0>\0", 22),
         true, false, true, QaQcOutcome::UnsafeToRewrite},
    };
    const std::vector<ResultItem> items = {{kResultCalibration, u"24/05/01 10:00:00\r\n", u"cal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string chosen = folder.Path("chosen.xml");
        const std::string rescue = folder.Path("AzimbraRescuedResults.txt");
        if (!c.contents.empty())
            WriteBytes(chosen, c.contents);
        const ResultsDelivery delivery = DeliverResults(chosen, items, c.operatorsLog, rescue);
        EXPECT_EQ(delivery.record.outcome, c.record);
        EXPECT_EQ(delivery.rescued, c.toRescue);
        EXPECT_EQ(delivery.writtenTo, c.toChosen ? chosen : c.toRescue ? rescue : "");
        const std::string after = ReadBytes(chosen);
        if (!c.toChosen) {
            EXPECT_EQ(after, c.contents); // untouched, or still missing
        }
        EXPECT_EQ(ReadBytes(rescue).find("cal") != std::string::npos, c.toRescue);
    }
}

TEST(ResultsDispatch, NoRescueFileLeavesTheResultsUnwrittenAndSaysSo) {
    TempFolder folder;
    const std::string chosen = folder.Path("chosen.xml");
    WriteBytes(chosen, kNoProject);
    const ResultsDelivery delivery =
        DeliverResults(chosen, {{kResultEvaluation, u"t\r\n", u"eval"}}, false,
                       folder.Path("no/such/folder/AzimbraRescuedResults.txt"));
    EXPECT_TRUE(delivery.writtenTo.empty());
    EXPECT_FALSE(delivery.rescued);
    EXPECT_TRUE(delivery.RecordRefused());
    EXPECT_EQ(ReadBytes(chosen), kNoProject);
}

// Rescued results are never thrown away to make room: the rescue file grows past the results
// log's limit and keeps every block, while the results log starts afresh past it.
TEST(ResultsDispatch, TheRescueFileKeepsEveryBlock) {
    TempFolder folder;
    const std::string refusing = folder.Path("refusing.xml");
    WriteBytes(refusing, kNoProject);
    const std::string rescue = folder.Path("AzimbraRescuedResults.txt");
    const std::string log = folder.Path("AzimbraResults.txt");
    constexpr int kRuns = 30;
    for (int run = 0; run < kRuns; ++run) {
        const std::u16string text = u"run " + NarrowToUtf16(std::to_string(run)) + u" " +
                                    std::u16string(400, u'r');
        const std::vector<ResultItem> items = {{kResultCalibration, u"t\r\n", text}};
        const ResultsDelivery delivery = DeliverResults(refusing, items, true, rescue);
        ASSERT_TRUE(delivery.rescued);
        ASSERT_EQ(delivery.writtenTo, rescue);
        ASSERT_TRUE(AppendResultsLog(log, items));
    }
    const std::string kept = ReadBytes(rescue);
    EXPECT_GT(kept.size(), kResultsLogLimit);
    for (int run = 0; run < kRuns; ++run)
        EXPECT_NE(kept.find("run " + std::to_string(run) + " "), std::string::npos) << run;
    EXPECT_LE(ReadBytes(log).size(), kResultsLogLimit + 1000); // the log keeps its own rule
    EXPECT_EQ(ReadBytes(log).find("run 0 "), std::string::npos);
    EXPECT_EQ(ReadBytes(refusing), kNoProject);
}

} // namespace
} // namespace azimbra

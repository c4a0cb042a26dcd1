// Where the results of a run go: the measurement file, the operator's own text log, or the
// fallback log when the chosen file cannot take them; never a text block into a measurement file.
#include "output/ResultsDispatch.h"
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

TEST(ResultsDispatch, ResultsReachTheChosenFileOrTheFallbackLog) {
    struct Case {
        const char* name;
        std::string contents; // empty: no file
        bool operatorsLog;    // interactive: a plain file is the operator's own log
        bool toChosen, toFallback;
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
        const std::string fallback = folder.Path("AzimbraResults.txt");
        if (!c.contents.empty())
            WriteBytes(chosen, c.contents);
        const ResultsDelivery delivery = DeliverResults(chosen, items, c.operatorsLog, fallback);
        EXPECT_EQ(delivery.record.outcome, c.record);
        EXPECT_EQ(delivery.fellBack, c.toFallback);
        EXPECT_EQ(delivery.writtenTo, c.toChosen ? chosen : c.toFallback ? fallback : "");
        const std::string after = ReadBytes(chosen);
        if (!c.toChosen) {
            EXPECT_EQ(after, c.contents); // untouched, or still missing
        }
        EXPECT_EQ(ReadBytes(fallback).find("cal") != std::string::npos, c.toFallback);
    }
}

TEST(ResultsDispatch, NoFallbackLeavesTheResultsUnwrittenAndSaysSo) {
    TempFolder folder;
    const std::string chosen = folder.Path("chosen.xml");
    WriteBytes(chosen, kNoProject);
    const ResultsDelivery delivery =
        DeliverResults(chosen, {{kResultEvaluation, u"t\r\n", u"eval"}}, false,
                       folder.Path("no/such/folder/AzimbraResults.txt"));
    EXPECT_TRUE(delivery.writtenTo.empty());
    EXPECT_FALSE(delivery.fellBack);
    EXPECT_TRUE(delivery.RecordRefused());
    EXPECT_EQ(ReadBytes(chosen), kNoProject);
}

} // namespace
} // namespace azimbra

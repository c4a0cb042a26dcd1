// The plain-text results log: the block's lines, the size limit, and paths that cannot be used.
#include "output/ResultsLog.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace azimbra {
namespace {

using test::OnlyCrLf;
using test::ReadBytes;
using test::ScopedDisplayLocale;
using test::TempFolder;
using test::WriteBytes;

const std::string kHyphens(45, '-');

// The first text holds two lines and neither text ends with a line break, so the expected block
// below shows what the log adds itself.
std::vector<ResultItem> TwoItems() {
    return {{kResultCalibration, u"24/05/01 10:00:00\r\n",
             u"Data From Prior Calibration:\r\n"
             u"Typical Heading Error: < 1.250\u00B0"},
            {kResultEvaluation, u"24/05/01 10:00:01\r\n", u"Data for Calibration Used:"}};
}

// Splits only at CRLF. A tail without one comes back marked "<unterminated>", so a block missing
// its last line end fails the comparison: "a\r\nb" gives {"a", "<unterminated>b"}.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start != bytes.size())
        lines.push_back("<unterminated>" + bytes.substr(start));
    return lines;
}

TEST(ResultsLog, TwoItemBlockLineByLine) {
    ScopedDisplayLocale english(0x0409); // "°" is the byte B0 of the Western code page
    TempFolder folder;
    const std::string path = folder.Path("AzimbraResults.txt");
    ASSERT_TRUE(AppendResultsLog(path, TwoItems()));
    const std::string bytes = ReadBytes(path);
    EXPECT_TRUE(OnlyCrLf(bytes));
    // The block opens with the hyphen line, gives each item's stamp and then its text, and closes
    // with an empty line.
    const std::vector<std::string> expected = {kHyphens,
                                               "24/05/01 10:00:00",
                                               "Data From Prior Calibration:",
                                               "Typical Heading Error: < 1.250\xB0",
                                               "24/05/01 10:00:01",
                                               "Data for Calibration Used:",
                                               ""};
    EXPECT_EQ(Lines(bytes), expected);

    // A second run is appended after the first.
    ASSERT_TRUE(AppendResultsLog(path, TwoItems()));
    // The appended run adds exactly one more copy of the block, and nothing before it is
    // rewritten.
    EXPECT_EQ(ReadBytes(path), bytes + bytes);
}

TEST(ResultsLog, LogOverTheLimitStartsAfresh) {
    struct Case {
        size_t existing;
        bool kept;
    } const cases[] = {{0, true}, {10000, true}, {10001, false}, {25000, false}};
    TempFolder folder;
    const std::string path = folder.Path("log.txt");
    // The first append to a missing file gives the bare block, which is the expected tail in every
    // case.
    ASSERT_TRUE(AppendResultsLog(path, TwoItems()));
    const std::string block = ReadBytes(path);
    for (const Case& c : cases) {
        const std::string before(c.existing, 'a');
        // WriteBytes replaces the file, so each case starts from exactly its own byte count.
        WriteBytes(path, before);
        ASSERT_TRUE(AppendResultsLog(path, TwoItems()));
        EXPECT_EQ(ReadBytes(path), c.kept ? before + block : block) << c.existing;
    }
}

TEST(ResultsLog, UnusablePathIsFalseAndWritesNothing) {
    TempFolder folder;
    EXPECT_FALSE(AppendResultsLog(folder.Path("missing/log.txt"), TwoItems()));
    EXPECT_FALSE(AppendResultsLog(folder.Path(), TwoItems())); // the folder itself
    EXPECT_FALSE(AppendResultsLog("", TwoItems()));
    // No stray file is left by any of the three refused paths.
    EXPECT_TRUE(folder.Names().empty());
}

TEST(ResultsLog, EmptyListOpensNothing) {
    TempFolder folder;
    // An empty list still counts as success, but no file is created.
    EXPECT_TRUE(AppendResultsLog(folder.Path("log.txt"), {}));
    EXPECT_TRUE(folder.Names().empty());
}

} // namespace
} // namespace azimbra

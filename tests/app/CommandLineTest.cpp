// The command line as the host program and operators write it.
#include "app/CommandLine.h"

#include "app/TempFolder.h"
#include "text/Text.h"

#include <climits>
#include <gtest/gtest.h>

using namespace azimbra;
using azimbra::test::ScopedEnv;
using azimbra::test::TempFolder;

namespace {

// A documents folder of our own, so the default path is known and never the real one.
class CommandLineTest : public ::testing::Test {
protected:
    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home.Path() + "/.config"};
    std::string defaultPath = home.Path() + "/Documents/AzimbraResults.txt";
};

} // namespace

TEST_F(CommandLineTest, ReadsEveryKeyTheWayTheHostWritesIt) {
    struct Case {
        std::vector<std::u16string> args;
        int32_t port;
        int32_t baud;
        std::string path; // empty: the default results path
        std::string language;
        bool automatic;
    } cases[] = {
        {{}, 0, 0, "", "", false},
        {{u"com:3", u"baud:9600"}, 3, 9600, "", "", true},
        {{u"com:3"}, 3, 0, "", "", false},
        {{u"baud:9600"}, 0, 9600, "", "", false},
        {{u"com:0", u"baud:9600"}, 0, 9600, "", "", false},
        {{u"com:-3", u"baud:9600"}, -3, 9600, "", "", false},
        {{u"mmt:/data/run.mmt"}, 0, 0, "/data/run.mmt", "", false},
        // The key may sit anywhere in the argument, in any case.
        {{u"/COM:5", u"-Baud:19200"}, 5, 19200, "", "", true},
        {{u"xcom:7"}, 7, 0, "", "", false},
        // White space inside one quoted argument, and junk after the digits.
        {{u"com:  12  ", u"baud:\t4800 bps"}, 12, 4800, "", "", true},
        {{u"com:abc", u"baud:"}, 0, 0, "", "", false},
        {{u"com:+8"}, 8, 0, "", "", false},
        // The key is found in any case; the path keeps its letters (file names are
        // case-sensitive here), while the language code arrives lower-cased.
        {{u"MMT:/Data/Run.MMT"}, 0, 0, "/Data/Run.MMT", "", false},
        {{u"mmt:/Данные/Съёмка.mmt"}, 0, 0, "/Данные/Съёмка.mmt", "", false},
        {{u"lang:RU"}, 0, 0, "", "ru", false},
        {{u"lang:  zh "}, 0, 0, "", "zh", false},
        // The last argument with a key wins.
        {{u"com:3", u"com:4", u"lang:en", u"lang:de"}, 4, 0, "", "de", false},
        // Only the first key, in the order com, baud, mmt, lang, counts in one argument.
        {{u"com:3 baud:9600"}, 3, 0, "", "", false},
        {{u"baud:9600 com:3"}, 3, 0, "", "", false},
        {{u"lang:en mmt:/x.mmt"}, 0, 0, "/x.mmt", "", false},
        {{u"unrelated", u"", u"com"}, 0, 0, "", "", false},
    };
    for (const auto& c : cases) {
        std::string shown;
        std::vector<std::string> bytes;
        for (const auto& a : c.args) {
            shown += Utf16ToUtf8(a) + " | ";
            bytes.push_back(Utf16ToUtf8(a));
        }
        // The same rules whether the arguments come as text or, as on Linux, as bytes.
        for (const CommandLineValues& v : {ParseCommandLine(c.args), ParseCommandLineBytes(bytes)}) {
            EXPECT_EQ(v.port, c.port) << shown;
            EXPECT_EQ(v.baud, c.baud) << shown;
            EXPECT_EQ(v.resultsPath, c.path.empty() ? defaultPath : c.path) << shown;
            EXPECT_EQ(v.languageCode, c.language) << shown;
            EXPECT_EQ(IsAutomaticMode(v.port, v.baud), c.automatic) << shown;
        }
    }
}

// A file name in another encoding than the locale's (here Latin-1 and a stray byte): the path
// reaches the program byte for byte, so it still names the host's file.
TEST_F(CommandLineTest, APathKeepsBytesThatAreNotText) {
    char program[] = "azimbra";
    char port[] = "com:2";
    char baud[] = "baud:9600";
    char path[] = "MMT:/data/Messung \xE4\xFF.mmt";
    char* argv[] = {program, port, baud, path, nullptr};
    const CommandLineValues v = ParseCommandLine(4, argv);
    EXPECT_EQ(v.resultsPath, "/data/Messung \xE4\xFF.mmt");
    EXPECT_EQ(v.port, 2);
    EXPECT_EQ(v.baud, 9600);
    EXPECT_EQ(ParseCommandLineBytes({"x mmt:  /a\x80" "b.xml "}).resultsPath, "/a\x80" "b.xml");
}

TEST_F(CommandLineTest, TakesTheProcessArgumentsAfterTheProgramName) {
    char program[] = "com:9";
    char port[] = "/com:2";
    char baud[] = "baud:38400";
    char path[] = "mmt: /home/Ölmühle/a.mmt ";
    char* argv[] = {program, port, baud, path, nullptr};
    const CommandLineValues v = ParseCommandLine(4, argv);
    EXPECT_EQ(v.port, 2);
    EXPECT_EQ(v.baud, 38400);
    EXPECT_EQ(v.resultsPath, "/home/Ölmühle/a.mmt");
    EXPECT_EQ(ParseCommandLine(1, argv).port, 0);
}

// --help and --version are whole arguments of their own; a host's value that merely holds one
// is still read as the value it is, and the options leave the keys as they were.
TEST_F(CommandLineTest, InfoOptionsAreWholeArgumentsAndLeaveTheKeysAlone) {
    struct Case {
        std::vector<std::string> args;
        InfoRequest request;
    } cases[] = {
        {{}, InfoRequest::None},
        {{"--help"}, InfoRequest::Help},
        {{"-h"}, InfoRequest::Help},
        {{"com:3", "baud:9600", "--version"}, InfoRequest::Version},
        {{"--version", "--help"}, InfoRequest::Version},
        {{"mmt:/data/--help.xml", "lang:--version"}, InfoRequest::None},
        {{"--helper", "-version", "--VERSION", "/?"}, InfoRequest::None},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("azimbra")};
        std::string shown;
        for (const auto& a : c.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
            shown += a + " | ";
        }
        argv.push_back(nullptr);
        EXPECT_EQ(FindInfoRequest(static_cast<int>(argv.size()) - 1, argv.data()), c.request)
            << shown;
    }

    char program[] = "azimbra";
    char help[] = "--help";
    char port[] = "com:3";
    char version[] = "--version";
    char baud[] = "baud:9600";
    char path[] = "mmt:/data/--help.xml";
    char* argv[] = {program, help, port, version, baud, path, nullptr};
    const CommandLineValues v = ParseCommandLine(6, argv);
    EXPECT_EQ(v.port, 3);
    EXPECT_EQ(v.baud, 9600);
    EXPECT_EQ(v.resultsPath, "/data/--help.xml");
    EXPECT_EQ(v.languageCode, "");
}

TEST(LeadingInteger, ConvertsLikeTheRuntimeAndSaturates) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"  \t-17", -17},
        {"+5x", 5},
        {"12 34", 12},
        {"", 0},
        {"-", 0},
        {"x1", 0},
        {"- 1", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"000000000000000000000007", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingInteger(std::string_view(c.text)), c.value) << c.text;
        EXPECT_EQ(LeadingInteger(std::u16string_view(Utf8ToUtf16(c.text))), c.value) << c.text;
    }
}

TEST(DefaultResultsPath, FallsBackToTheBareFileNameWithoutADocumentsFolder) {
    TempFolder home;
    {
        ScopedEnv homeEnv("HOME", home.Path());
        ScopedEnv configEnv("XDG_CONFIG_HOME", home.Path());
        EXPECT_EQ(DefaultResultsPath(), home.Path() + "/Documents/AzimbraResults.txt");
        // The documents folder named in the user's folder settings wins.
        azimbra::test::WriteAll(home.File("user-dirs.dirs"),
                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        EXPECT_EQ(DefaultResultsPath(), home.Path() + "/Dokumente/AzimbraResults.txt");
    }
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(DefaultResultsPath(), "/AzimbraResults.txt");
    EXPECT_EQ(ParseCommandLine(std::vector<std::u16string>{}).resultsPath, "/AzimbraResults.txt");
}

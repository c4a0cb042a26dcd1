// The settings file: first run, reading with its range rules, saving into the existing file.
#include "app/ConfigFile.h"

#include "app/CommandLine.h"
#include "app/TempFolder.h"
#include "platform/Folders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace azimbra;
using azimbra::test::ReadAll;
using azimbra::test::ScopedEnv;
using azimbra::test::TempFolder;
using azimbra::test::WriteAll;

namespace {

// The printed form of the default document as the XML library writes it.
const std::string kPrintedDefault = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                    "<AzimbraConfig>\n"
                                    "    <Com>1</Com>\n"
                                    "    <Baud>115200</Baud>\n"
                                    "    <Log>_</Log>\n"
                                    "</AzimbraConfig>\n";

// Builds a whole settings document with the three elements in Com, Baud, Log order. The values go
// in verbatim, without escaping, so a case can pass entity references such as &amp; or numbers
// with junk around them.
std::string Settings(const std::string& com, const std::string& baud, const std::string& log) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<AzimbraConfig><Com>" + com +
           "</Com><Baud>" + baud + "</Baud><Log>" + log + "</Log></AzimbraConfig>\n";
}

// Private HOME and application-data folder; the settings path is looked up afresh per test.
class ConfigFileTest : public ::testing::Test {
protected:
    // Clears the settings path the program remembers, before and after each test, so
    // ConfigFilePath is worked out from this test's XDG_CONFIG_HOME and not from one a previous
    // test set.
    void SetUp() override { ResetConfigFilePath(); }
    void TearDown() override { ResetConfigFilePath(); }

    // Mirrors the layout ConfigFilePathFor produces: the application-data folder, the vendor
    // folder, the executable's name, then Config.xml. The ConfigFilePath test at the end checks
    // that layout directly.
    std::string Vendor() const { return appData + "/Corvane Instruments"; }
    std::string Folder() const { return Vendor() + "/" + GetExecutableName(); }
    std::string File() const { return Folder() + "/Config.xml"; }
    // Places a settings file where the program looks for it.
    void Place(const std::string& text) {
        std::filesystem::create_directories(Folder());
        WriteAll(File(), text);
    }

    // Members start in declaration order: home must exist before appData and both ScopedEnvs read
    // home.Path(). They are destroyed in reverse, so the variables are restored before the folder
    // goes. appData lies inside home but is not created, which is what the first-run test relies
    // on.
    TempFolder home;
    std::string appData = home.Path() + "/config";
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", appData};
};

} // namespace

TEST_F(ConfigFileTest, FirstRunCreatesTheFoldersAndTheDefaultFile) {
    // Not even the application-data folder exists yet, as on a fresh account.
    ASSERT_FALSE(std::filesystem::exists(appData));
    // Construction alone does the load. With no file present it creates both folder levels and
    // writes the default document.
    CConfigFile config;
    EXPECT_TRUE(std::filesystem::is_directory(Vendor()));
    EXPECT_TRUE(std::filesystem::is_directory(Folder()));
    EXPECT_EQ(ConfigFilePath(), File());
    EXPECT_EQ(ReadAll(File()), kPrintedDefault);
    EXPECT_EQ(config.port, 1);
    EXPECT_EQ(config.baud, 115200);
    // The default file stores "_" as Log, and that reads back as the default results path, here
    // the Documents folder under this test's HOME.
    EXPECT_EQ(config.logPath, home.Path() + "/Documents/AzimbraResults.txt");
    EXPECT_EQ(config.logPath, DefaultResultsPath());
}

TEST_F(ConfigFileTest, AppliesTheRangeRulesToEveryValue) {
    const std::string byDefault = home.Path() + "/Documents/AzimbraResults.txt";
    // As the cases show: Com outside 1..254 becomes 1 and Baud outside 1200..115200 becomes
    // 115200. A leading number is read and text after it ignored, so " 7 " gives 7 and "19200
    // baud" gives 19200. A Log starting with "_" means the default path, while "x_" and "" stay as
    // they are.
    struct Case {
        std::string com, baud, log;
        int32_t port, rate;
        std::string path;
    } cases[] = {
        {"254", "1200", "/data/log.txt", 254, 1200, "/data/log.txt"},
        {"255", "1199", "_", 1, 115200, byDefault},
        {"0", "115201", "_anything at all", 1, 115200, byDefault},
        {"word", "4000", "", 1, 4000, ""},
        {"-5", "-9600", "x_", 1, 115200, "x_"},
        {" 7 ", "19200 baud", "a &amp; b &lt;c&gt;", 7, 19200, "a & b <c>"},
        {"12abc", "115200", "/ünïcode/лог.txt", 12, 115200, "/ünïcode/лог.txt"},
        {"4294967297", "99999999999", "C:\\Logs\\run.txt", 1, 115200, "C:\\Logs\\run.txt"},
    };
    // Every case overwrites the same file and reads it with a fresh CConfigFile; the environment
    // does not change inside the test, so the remembered path stays correct.
    for (const auto& c : cases) {
        Place(Settings(c.com, c.baud, c.log));
        CConfigFile config;
        EXPECT_EQ(config.port, c.port) << c.com;
        EXPECT_EQ(config.baud, c.rate) << c.baud;
        EXPECT_EQ(config.logPath, c.path) << c.log;
    }
}

TEST_F(ConfigFileTest, BrokenOrForeignFilesGiveDefaultsAndAreNotRewrittenByLoad) {
    // Unlike a first run, a file that cannot be used gives an empty logPath, not the default
    // results path. The fourth text is built with an explicit length of 10 so its leading zero
    // byte does not end the string.
    const std::string cases[] = {
        "",
        "<AzimbraConfig><Com>7</Com><Baud>9600</Baud><Log>/x",
        "<AzimbraConfig><Com>7\xE4",
        std::string("\x00\x01\x02garbage", 10),
        "<Other><Com>7</Com><Baud>9600</Baud></Other>",
    };
    for (const std::string& text : cases) {
        Place(text);
        CConfigFile config;
        EXPECT_EQ(config.port, 1) << text;
        EXPECT_EQ(config.baud, 115200) << text;
        EXPECT_EQ(config.logPath, "") << text;
        EXPECT_EQ(ReadAll(File()), text) << "Load changed the file";
    }
}

// The truncated file loads as defaults, and Save then reports false and leaves every byte in
// place, so a damaged file is not replaced by a document built from defaults.
TEST_F(ConfigFileTest, SaveLeavesAFileThatCannotBeLoadedAlone) {
    const std::string truncated = "<AzimbraConfig><Com>7</Com><Baud>96";
    Place(truncated);
    CConfigFile config;
    config.port = 5;
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(ReadAll(File()), truncated);
}

// The elements come in Baud, Com order and Log is absent. Save updates only what is there: the new
// logPath is dropped, and the reload gives "" again for Log.
TEST_F(ConfigFileTest, SaveWritesOnlyTheElementsTheFileHas) {
    Place("<AzimbraConfig><Baud>9600</Baud><Com>3</Com></AzimbraConfig>");
    CConfigFile config;
    EXPECT_EQ(config.port, 3);
    EXPECT_EQ(config.baud, 9600);
    EXPECT_EQ(config.logPath, "");
    config.port = 4;
    config.baud = 57600;
    config.logPath = "/somewhere/log.txt";
    ASSERT_TRUE(config.Save());
    const std::string saved = ReadAll(File());
    EXPECT_EQ(saved.find("<Log>"), std::string::npos);
    EXPECT_NE(saved.find("<Com>4</Com>"), std::string::npos);
    CConfigFile again;
    EXPECT_EQ(again.port, 4);
    EXPECT_EQ(again.baud, 57600);
    EXPECT_EQ(again.logPath, "");
}

// 300 and 50 are out of range and load as 1 and 115200, and Save writes those replaced values. The
// path is over 400 characters and holds & and <, which must survive escaping on the way out and
// back.
TEST_F(ConfigFileTest, SaveRoundTripsLongAndSpecialPathsAndReplacesOutOfRangeValues) {
    Place(Settings("300", "50", "_"));
    CConfigFile config;
    const std::string longPath = "/" + std::string(400, 'p') + "/r&d <log>.txt";
    config.logPath = longPath;
    ASSERT_TRUE(config.Save());
    CConfigFile again;
    EXPECT_EQ(again.port, 1);
    EXPECT_EQ(again.baud, 115200);
    EXPECT_EQ(again.logPath, longPath);
    const std::string saved = ReadAll(File());
    EXPECT_NE(saved.find("<Com>1</Com>"), std::string::npos);
    EXPECT_NE(saved.find("<Baud>115200</Baud>"), std::string::npos);
}

TEST_F(ConfigFileTest, SaveReplacesTheWholeValueOfAnElement) {
    // A comment before the value: keeping the old text would bring it back on the next Load.
    Place("<AzimbraConfig><Com><!-- port -->9</Com><Baud>9600<!-- b --></Baud><Log/>"
          "</AzimbraConfig>");
    // <Log/> has no text node at all, yet after Save it must read back as "/l.txt".
    CConfigFile config;
    config.port = 6;
    config.baud = 4800;
    config.logPath = "/l.txt";
    ASSERT_TRUE(config.Save());
    CConfigFile again;
    EXPECT_EQ(again.port, 6);
    EXPECT_EQ(again.baud, 4800);
    EXPECT_EQ(again.logPath, "/l.txt");
}

TEST_F(ConfigFileTest, ADamagedFileThatWouldNotReadBackIsLeftAsItIs) {
    // Found by fuzzing: a mangled declaration makes the library read the bytes one by one and a
    // zero byte ends the text early, yet it reports no error. Printed back under a plain
    // declaration, the bytes are broken UTF-8 whose lead byte swallows the "<" of "</Log>": the
    // next start would find no settings at all.
    const std::string damaged = ReadAll(AZIMBRA_TEST_DATA "/app/damaged-Config.xml");
    ASSERT_FALSE(damaged.empty());
    Place(damaged);
    // Port 12 shows the library did read the damaged file. Save then returns false, and the lines
    // below confirm the file and the next load's values are unchanged.
    CConfigFile config;
    ASSERT_EQ(config.port, 12);
    config.port = 5;
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(ReadAll(File()), damaged);
    CConfigFile again;
    EXPECT_EQ(again.port, 12);
    EXPECT_EQ(again.baud, 4800);
}

// A foreign root loads as defaults, yet Save still returns true and leaves the root as Other and
// Com as 7. The test checks this by parsing the file itself with the XML library.
TEST_F(ConfigFileTest, AForeignRootIsSavedBackUnchanged) {
    Place("<Other><Com>7</Com></Other>");
    CConfigFile config;
    config.port = 9;
    ASSERT_TRUE(config.Save());
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(File()));
    EXPECT_STREQ(doc.RootElement()->Value(), "Other");
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("Com")->GetText(), "7");
}

TEST_F(ConfigFileTest, ADeletedFileIsCreatedAgainOnTheNextStart) {
    std::filesystem::create_directories(appData);
    {
        CConfigFile config;
        config.port = 8;
        ASSERT_TRUE(config.Save());
    }
    // After the file is removed and the path reset, the next construction writes the default
    // again, and port goes back to 1 instead of the saved 8.
    std::filesystem::remove(File());
    ResetConfigFilePath(); // what a new process starts with
    CConfigFile config;
    EXPECT_EQ(config.port, 1);
    EXPECT_EQ(ReadAll(File()), kPrintedDefault);
}

// With both XDG_CONFIG_HOME and HOME unset there is no settings path at all. Loading gives the
// defaults with an empty logPath, and Save fails.
TEST_F(ConfigFileTest, WithoutAnApplicationDataFolderNothingIsUsed) {
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv noHome("HOME", std::nullopt);
    CConfigFile config;
    EXPECT_EQ(ConfigFilePath(), "");
    EXPECT_EQ(config.port, 1);
    EXPECT_EQ(config.baud, 115200);
    EXPECT_EQ(config.logPath, "");
    EXPECT_FALSE(config.Save());
}

TEST_F(ConfigFileTest, FoldersThatCannotBeCreatedLeaveDefaults) {
    // A regular file where the application-data folder should be blocks folder creation.
    // Construction still succeeds with defaults, Save fails, and the blocking file keeps its
    // content.
    WriteAll(appData, "a file where the folder should be");
    CConfigFile config;
    EXPECT_EQ(config.port, 1);
    EXPECT_EQ(config.logPath, "");
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(ReadAll(appData), "a file where the folder should be");
}

TEST(ConfigFilePath, EachExecutableNameHasItsOwnFolder) {
    EXPECT_EQ(ConfigFilePathFor("/home/u/.config", "azimbra"),
              "/home/u/.config/Corvane Instruments/azimbra/Config.xml");
    EXPECT_EQ(ConfigFilePathFor("/home/u/.config", "azimbra-field"),
              "/home/u/.config/Corvane Instruments/azimbra-field/Config.xml");
    // The folders and the .exe extension are dropped from the path.
    EXPECT_EQ(ExecutableNameFromPath("/opt/bin/Azimbra2.exe"), "Azimbra2");
    // The same folder that keeps the COM device map.
    TempFolder home;
    // With XDG_CONFIG_HOME pointed at home, GetSettingsFolder must resolve to the same folder that
    // ConfigFilePathFor builds.
    ScopedEnv configEnv("XDG_CONFIG_HOME", home.Path());
    EXPECT_EQ(ConfigFilePathFor(home.Path(), GetExecutableName()),
              GetSettingsFolder() + "/Config.xml");
}

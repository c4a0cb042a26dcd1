// Damaged, foreign, huge and protected settings files: Load falls back to the defaults, Save
// either writes a file that loads again or leaves the old bytes exactly as they were.
#include "app/ConfigFile.h"
#include "faults/Faults.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace azimbra {
namespace {

using faults::kData;
using faults::ReadBytes;
using faults::TempFolder;
using faults::WriteBytes;

// A private application-data folder holding the settings file under test.
class SettingsFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        ResetConfigFilePath();
        CConfigFile locate; // creates the folders and a default file
        path = ConfigFilePath();
        ASSERT_FALSE(path.empty());
    }
    void TearDown() override { ResetConfigFilePath(); }

    // Load must give values in range; Save either fails and leaves `bytes`, or writes a file
    // that loads to the same values.
    void CheckLoadAndSave(const std::string& bytes) {
        WriteBytes(path, bytes);
        CConfigFile config;
        ASSERT_GE(config.port, 1);
        ASSERT_LE(config.port, 254);
        ASSERT_GE(config.baud, 1200);
        ASSERT_LE(config.baud, 115200);
        config.port = 42;
        if (config.Save()) {
            CConfigFile again;
            EXPECT_EQ(again.baud, config.baud);
            EXPECT_EQ(again.logPath, config.logPath);
        } else {
            ASSERT_EQ(ReadBytes(path), bytes);
        }
    }

    TempFolder home;
    std::string path;
};

TEST_F(SettingsFileFaults, TruncatedAtEveryByte) {
    const std::string whole = ReadBytes(kData + "Config.xml");
    const size_t rootClosed = whole.find("</AzimbraConfig>") + 16;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string bytes = whole.substr(0, cut);
        CheckLoadAndSave(bytes);
        CConfigFile config;
        if (cut < rootClosed) {
            // Nothing of a broken file is trusted, and Save leaves it alone.
            EXPECT_EQ(config.port, kDefaultConfigPort);
            EXPECT_EQ(config.baud, kDefaultConfigBaud);
            EXPECT_EQ(ReadBytes(path), bytes);
        } else {
            EXPECT_EQ(config.baud, 9600);
        }
    }
}

TEST_F(SettingsFileFaults, ForeignFilesLoadDefaults) {
    const std::string good = ReadBytes(kData + "Config.xml");
    auto utf16le = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii)
            out += std::string{c, '\0'};
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int32_t port; // what Load finds
    };
    const Case cases[] = {
        {"empty", "", kDefaultConfigPort},
        {"not XML", "port=7\nbaud=9600\n", kDefaultConfigPort},
        {"zeros", std::string(512, '\0'), kDefaultConfigPort},
        {"other root", "<Settings><Com>7</Com></Settings>", kDefaultConfigPort},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + good, 7},
        {"ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AzimbraConfig><Com>7</Com>"
         "<Baud>9600</Baud><Log>/home/J\xFCrgen/log.txt</Log></AzimbraConfig>",
         7},
        {"UTF-16 with BOM", utf16le(good), kDefaultConfigPort},
        {"cut inside a UTF-8 sequence", "<AzimbraConfig><Com>7</Com><Log>\xC3\xBC\xE2\x82",
         kDefaultConfigPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckLoadAndSave(c.bytes);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(CConfigFile().port, c.port);
    }
}

// The Latin-1 letters of a log path survive a save unchanged.
TEST_F(SettingsFileFaults, Latin1LogPathSurvivesSave) {
    WriteBytes(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AzimbraConfig><Com>7</Com>"
                     "<Baud>9600</Baud><Log>/home/J\xFCrgen/log.txt</Log></AzimbraConfig>");
    CConfigFile config;
    const std::string log = config.logPath;
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(CConfigFile().logPath, log);
    EXPECT_NE(ReadBytes(path).find("J\xFCrgen"), std::string::npos);
}

TEST_F(SettingsFileFaults, HugeFiles) {
    const std::string good = ReadBytes(kData + "Config.xml");
    const size_t size = 50u * 1024 * 1024;
    std::string padded = good;
    padded.insert(padded.find("<AzimbraConfig>"), "<!--" + std::string(size, '-') + " -->\n");
    const std::string huge[] = {std::string(size, 'x'), std::string(size, '<'), padded};
    for (const std::string& bytes : huge) {
        const auto start = std::chrono::steady_clock::now();
        CheckLoadAndSave(bytes);
        std::printf(
            "50 MB settings file: %.1f s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// As an ordinary user: a read-only settings file, and one whose folder takes no new files.
TEST_F(SettingsFileFaults, ProtectedFileOrFolder) {
    const std::string good = ReadBytes(kData + "Config.xml");
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Every folder on the way must be open to the ordinary user.
    for (std::filesystem::path p = folder; p.string().size() >= home.Path().size();
         p = p.parent_path())
        faults::SetMode(p.string(), 0777);
    struct Case {
        const char* name;
        mode_t fileMode, folderMode;
    };
    for (const Case& c : {Case{"read-only file", 0444, 0777}, Case{"locked folder", 0666, 0555}}) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, good);
        faults::SetMode(path, c.fileMode);
        faults::SetMode(folder, c.folderMode);
        const int saved = faults::RunUnprivileged([] {
            CConfigFile config;
            if (config.port != 7)
                return 2;
            config.port = 9;
            return config.Save() ? 1 : 0;
        });
        faults::SetMode(folder, 0777);
        faults::SetMode(path, 0666);
        if (saved < 0)
            GTEST_SKIP() << "cannot run as an ordinary user here (root without setuid)";
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(ReadBytes(path), good);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST_F(SettingsFileFaults, FolderInPlaceOfTheFile) {
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    CConfigFile config;
    EXPECT_EQ(config.port, kDefaultConfigPort);
    EXPECT_FALSE(config.Save());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace
} // namespace azimbra

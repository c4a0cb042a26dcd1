// Choosing the display language from the command line's code.
#include "app/Language.h"

#include "app/CommandLine.h"
#include "text/Strings.h"

#include <gtest/gtest.h>

using namespace azimbra;

namespace {

// kGerman is the locale the fixture installs as the system one. kCommunicationsError is a string
// id whose English text is expected to be "Communications Error".
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kCommunicationsError = 35029;

// Every test starts on a German system and leaves the locale as it found it.
class LanguageTest : public ::testing::Test {
protected:
    // Keeps the thread's current locale before forcing kGerman; TearDown puts it back, so a locale
    // chosen through ApplyLanguage cannot carry into later tests.
    void SetUp() override {
        before_ = GetThreadLocale();
        SetThreadLocale(kGerman);
    }
    void TearDown() override { SetThreadLocale(before_); }

private:
    uint32_t before_ = 0;
};

} // namespace

// Only exact lower-case codes match, with no trimming or case folding. Lower-casing is left to
// ParseCommandLine, which the "/LANG:RU" test below depends on.
TEST(LanguageLocale, KnowsExactlyThreeCodes) {
    struct Case {
        const char* code;
        std::optional<uint32_t> locale;
    } cases[] = {
        {"en", 0x0409},       {"ru", 0x0019},     {"zh", 0x0804},        {"RU", std::nullopt},
        {"de", std::nullopt}, {"", std::nullopt}, {"en ", std::nullopt}, {"english", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageLocale(c.code), c.locale) << '"' << c.code << '"';
}

TEST_F(LanguageTest, EnglishOnAGermanSystemGivesEnglishTexts) {
    const std::u16string german = LoadLocalizedString(kCommunicationsError);
    ApplyLanguage("en");
    EXPECT_EQ(GetThreadLocale(), 0x0409u);
    EXPECT_EQ(LoadLocalizedString(kCommunicationsError), u"Communications Error");
    EXPECT_NE(german, u"Communications Error");
}

TEST_F(LanguageTest, UnknownCodesLeaveTheSystemLocale) {
    // An unknown code leaves the locale untouched rather than resetting it, so kGerman must still
    // be set after each call.
    for (const char* code : {"de", "", "EN", "fr", "zh-cn"}) {
        ApplyLanguage(code);
        EXPECT_EQ(GetThreadLocale(), kGerman) << '"' << code << '"';
    }
}

TEST_F(LanguageTest, CapitalCodeOnTheCommandLineStillSelectsRussian) {
    const CommandLineValues values = ParseCommandLine(std::vector<std::u16string>{u"/LANG:RU"});
    ApplyLanguage(values.languageCode);
    EXPECT_EQ(GetThreadLocale(), 0x0019u);
    const std::u16string text = LoadLocalizedString(kCommunicationsError);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, u"Communications Error");
}

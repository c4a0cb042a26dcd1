// The ANSI code page of each display language, and what the conversions do with characters a
// code page lacks and with bytes that are no character.
#include "text/CodePage.h"
#include "text/Strings.h"

#include <gtest/gtest.h>

namespace azimbra {
namespace {

TEST(CodePage, EachDisplayLanguageHasTheCodePageOfAWindowsPcInIt) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0409, 1252}, {0x0407, 1252}, {0x0C0A, 1252}, {0x040C, 1252}, {0x0416, 1252},
        {0x0816, 1252}, {0x040E, 1250}, {0x0419, 1251}, {0x0411, 932},  {0x0804, 936},
        {0x1004, 936},  {0x0404, 936},  {0x0C04, 936},  {0x0415, 1252},
    };
    for (const auto& [lcid, codePage] : cases)
        EXPECT_EQ(AnsiCodePage(lcid), codePage) << std::hex << lcid;
}

TEST(CodePage, MissingCharactersBecomeQuestionMarksAndBadBytesReplacementCharacters) {
    struct Case {
        std::u16string text;
        uint32_t codePage;
        std::string bytes;
    };
    const Case cases[] = {
        {u"a\u00B0b", 1252,
         "a\xB0"
         "b"},
        {u"\u0416\u00B0", 1251, "\xC6\xB0"},
        {u"\u0416\u00B0", 1252, "?\xB0"},        // Cyrillic is not Western
        {u"\u0151", 1250, "\xF5"},               // Hungarian o with double acute
        {u"\u65E5\u672C", 932, "\x93\xFA\x96{"}, // two bytes per character
        {u"x\U0001F600y", 936, "x?y"},           // a surrogate pair is one missing character
        {u"\u040A\nz", 1252, "?\nz"},            // never a unit's low byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(Utf16ToCodePage(c.text, c.codePage), c.bytes);
    }
    EXPECT_EQ(CodePageToUtf16("\xC6\xB0", 1251), u"\u0416\u00B0");
    // A lead byte of Shift-JIS at the end, and a byte that is no character of 932.
    EXPECT_EQ(CodePageToUtf16("a\x93", 932), u"a\uFFFD");
    EXPECT_EQ(CodePageToUtf16("\xA0z", 932).back(), u'z');
}

// A results text read back (the replay's certificate does) in another display language than the
// run's: each file comes back as written, in every reader's language.
TEST(CodePage, AResultsTextReadsBackWhicheverLanguageWroteIt) {
    const uint32_t saved = GetThreadLocale();
    const uint32_t writers[] = {0x0409, 0x0419, 0x0411, 0x0804, 0x040E, 0x0407};
    const uint32_t readers[] = {0x0409, 0x0804, 0x0419, 0x0411};
    for (uint32_t writer : writers) {
        SCOPED_TRACE(writer);
        SetThreadLocale(writer);
        for (uint32_t opening : {36000u, 36014u}) {
            const std::u16string text = LoadLocalizedString(opening) +
                                        u"\r\n\tOffset: -0.2320\r\n" + LoadLocalizedString(36002) +
                                        u" 4.542\u00B0\r\n";
            const std::string bytes = Utf16ToFileText(text);
            for (uint32_t reader : readers) {
                SetThreadLocale(reader);
                EXPECT_EQ(ResultsTextToUtf16(bytes), text) << "read in " << std::hex << reader;
            }
            SetThreadLocale(writer);
        }
    }
    SetThreadLocale(saved);
}

} // namespace
} // namespace azimbra

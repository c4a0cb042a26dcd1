// Conversions between UTF-8, UTF-16 and the narrow code page.
#include "text/Text.h"

#include <gtest/gtest.h>

using namespace azimbra;

// The compass character lies outside the Basic Multilingual Plane, so UTF-16 holds it as a
// surrogate pair and the round trip must keep the pair whole.
TEST(Text, RoundTripsEveryPlane) {
    const std::u16string text = u"Kompass ° Компас 指南针 \U0001F9ED";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(u"°"), "\xC2\xB0");
}

// An overlong pair gives two replacement characters, one per byte, while an encoded surrogate of
// three bytes gives just one.
TEST(Text, InvalidInputBecomesReplacementCharacter) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"a\xC2", u"a\uFFFD"},         // ends inside a sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong
        {"\xED\xA0\x80", u"\uFFFD"},   // encoded surrogate
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
    // A lone high surrogate is written as the UTF-8 of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, LowerCasesLatinAndCyrillic) {
    // Digits, the colon and the slash are left alone; Latin and Cyrillic capitals, Ё included,
    // become small.
    std::u16string text = u"COM:3 ÄÖ ЁЖ /Lang:RU";
    LowerInPlace(text);
    EXPECT_EQ(text, u"com:3 äö ёж /lang:ru");
}

// The 8-bit text of the result files: written in the Windows ANSI code page that a PC set to the
// display language uses, so no character of any of the nine languages is lost.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace azimbra {

// The ANSI code page of a display locale, as Windows assigns it: 1250 Hungarian, 1251 Russian,
// 932 Japanese, 936 Chinese, 1252 for English, German, Spanish, French, Portuguese and any
// other language. Chinese is 936 in every region: the one Chinese table is simplified Chinese.
uint32_t AnsiCodePage(uint32_t lcid);

// UTF-16 text in a code page and back. A character the code page cannot hold becomes "?", as
// the system's conversion writes it; bytes that are no character of the code page read as
// U+FFFD. An unknown code page behaves like one without any non-ASCII character.
std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage);
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage);

// The one rule for every 8-bit text file (results text, results log): the ANSI code page of the
// current display language.
std::string Utf16ToFileText(std::u16string_view text);

// A results text read back, whatever display language wrote it: the language whose own opening
// line (the prior calibration's or the evaluation's heading) the text starts with names the code
// page; a text that starts with neither is read in the current display language's.
std::u16string ResultsTextToUtf16(std::string_view bytes);

} // namespace azimbra

// Text conversions in one place: UTF-16 texts for people, narrow paths in the process code page.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace azimbra {

// UTF-16 <-> UTF-8. Invalid sequences become U+FFFD; nothing throws.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The narrow code page of paths and the results log: UTF-8 on Linux, the ANSI code page on Windows.
std::string Utf16ToNarrow(std::u16string_view text);
std::u16string NarrowToUtf16(std::string_view text);

// The text with its first "%s" replaced by value, or its first "%d" by the decimal number; a
// text without that conversion is returned as it is. Meant for translated formats: nothing else
// in them is read as a conversion, so a translation can never misread an argument.
std::u16string FillIn(std::u16string_view format, std::u16string_view value);
std::u16string FillIn(std::u16string_view format, int value);
// Each "%s" in turn gets the next value; values are never read as formats (paths hold any
// character), and a "%s" beyond the values stays as it is.
std::u16string FillInAll(std::u16string_view format, std::initializer_list<std::u16string> values);

// Lower-cases a UTF-16 text in place: ASCII and the Latin-1, Greek and Cyrillic letters the
// system's lower-casing would map; other characters stay.
void LowerInPlace(std::u16string& text);

// The separator between a folder and a file name on this platform.
constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

} // namespace azimbra

// Code-page conversions: the system's converter on Windows, glibc's iconv elsewhere.
#include "text/CodePage.h"

#include "text/Strings.h"
#include "text/Text.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace azimbra {

uint32_t AnsiCodePage(uint32_t lcid) {
    switch (lcid & 0x3FF) {
    case 0x04:
        // The Chinese texts are in simplified characters, which only 936 holds whole; 950 (the
        // code page of Taiwan and Hong Kong) would turn many of them into "?".
        return 936;
    case 0x0E:
        return 1250;
    case 0x11:
        return 932;
    case 0x19:
        return 1251;
    default:
        return 1252;
    }
}

#ifdef _WIN32

std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage) {
    if (text.empty())
        return {};
    // No code page used here holds a character beyond the 16-bit range: such a character (a
    // surrogate pair) is one missing character, one "?", where the system would write two.
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                ++i;
            units += u'?';
        } else {
            units += c;
        }
    }
    const auto* w = reinterpret_cast<const wchar_t*>(units.data());
    const int n =
        WideCharToMultiByte(codePage, 0, w, int(units.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, w, int(units.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
    // One character at a time (a lead byte takes its trail byte along), so that bytes which are
    // no character become U+FFFD rather than the code page's own default character.
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = 1;
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size())
            length = 2;
        wchar_t unit[2];
        const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                          int(length), unit, 2);
        if (n > 0) {
            out.append(reinterpret_cast<const char16_t*>(unit), size_t(n));
            i += length;
        } else {
            out += u'\uFFFD';
            ++i;
        }
    }
    return out;
}

#else

namespace {

// Runs iconv over the whole input; at a sequence it cannot convert, appends replacement and goes
// on after that sequence (its length from step).
template <class Step>
std::string Convert(const std::string& from, const char* fromCode, const char* toCode,
                    std::string_view replacement, Step step) {
    iconv_t cd = iconv_open(toCode, fromCode);
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: ASCII passes, anything else is replaced.
        for (size_t i = 0; i < from.size();) {
            const auto c = static_cast<unsigned char>(from[i]);
            if (c < 0x80) {
                out += from[i];
                ++i;
            } else {
                out += replacement;
                i += step(from, i);
            }
        }
        return out;
    }
    char buffer[256];
    size_t at = 0;
    while (at < from.size()) {
        char* in = const_cast<char*>(from.data()) + at;
        size_t inLeft = from.size() - at;
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        at = from.size() - inLeft;
        if (r == static_cast<size_t>(-1) && error != E2BIG) {
            // EILSEQ or a sequence cut off at the end (EINVAL).
            out += replacement;
            at += step(from, at);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    iconv_close(cd);
    return out;
}

// Length of the UTF-8 sequence at i (1 for a stray byte).
size_t Utf8Step(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t k = 1;
    while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
        ++k;
    return k;
}

size_t ByteStep(const std::string&, size_t) {
    return 1;
}

std::string IconvName(uint32_t codePage) {
    return "CP" + std::to_string(codePage);
}

} // namespace

std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage) {
    return Convert(Utf16ToUtf8(text), "UTF-8", IconvName(codePage).c_str(), "?", Utf8Step);
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
    return Utf8ToUtf16(Convert(std::string(bytes), IconvName(codePage).c_str(), "UTF-8",
                               "\xEF\xBF\xBD", ByteStep));
}

#endif

std::string Utf16ToFileText(std::u16string_view text) {
    return Utf16ToCodePage(text, AnsiCodePage(GetThreadLocale()));
}

std::u16string ResultsTextToUtf16(std::string_view bytes) {
    // The headings a results text opens with: the calibration item's (a stored calibration's or
    // a calibration attempt's), the evaluation's when that came first (a calibration that was not
    // stored), or a restore's, up to the file name in it.
    constexpr uint32_t kOpenings[] = {36000, 36012, 36014, 37511};
    for (const strings::StringTable& table : strings::StringTables()) {
        const uint32_t codePage = AnsiCodePage(table.language);
        const std::u16string text = CodePageToUtf16(bytes, codePage);
        for (const strings::StringEntry& entry : table.entries)
            for (uint32_t id : kOpenings) {
                const std::u16string_view opening = entry.text.substr(0, entry.text.find(u'%'));
                if (entry.id == id && !opening.empty() &&
                    std::u16string_view(text).starts_with(opening))
                    return text;
            }
    }
    return CodePageToUtf16(bytes, AnsiCodePage(GetThreadLocale()));
}

} // namespace azimbra

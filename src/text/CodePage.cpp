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
    const auto* w = reinterpret_cast<const wchar_t*>(text.data());
    const int n =
        WideCharToMultiByte(codePage, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, w, int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()),
                            reinterpret_cast<wchar_t*>(out.data()), n);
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

} // namespace azimbra

// Text conversions: UTF-8, UTF-16 and the narrow code page.
#include "text/Text.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace azimbra {

// Decodes each UTF-16 unit or surrogate pair to one code point, then writes that code point as one
// to four UTF-8 bytes. The reserve is only a lower bound, since every unit gives at least one
// byte.
std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one joins into one code point, and the low unit is
        // skipped: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner, such as a low one first or a high one at the end,
            // becomes U+FFFD and is written as three bytes.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Only a joined pair reaches this branch, so cp is at most 0x10FFFF and the lead byte
            // at most 0xF4.
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Each step reads one lead byte and its continuation bytes. It emits one UTF-16 unit, a surrogate
// pair, or a single U+FFFD for each rejected sequence, so the output never has more units than the
// input has bytes.
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            // Only lead bytes 0xC2 to 0xF4 start a sequence. Bytes 0x80 to 0xC1 are continuations
            // or two-byte overlongs, and bytes above 0xF4 would exceed U+10FFFF; each of these
            // gives U+FFFD one byte at a time.
            size_t need = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            char32_t v = c & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
            size_t k = 1;
            // Takes up to need continuation bytes and stops at the end of the text or at a byte
            // that is not 10xxxxxx. Example: E2 82 AC makes v 0x2, then 0x82, then 0x20AC.
            for (; k <= need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
                v = (v << 6) | (s[i + k] & 0x3F);
            if (k == need + 1) {
                // The lead byte range already excludes two-byte overlongs, so only three- and
                // four-byte sequences need the check. Surrogates and values past U+10FFFF are
                // rejected too, and the whole sequence is consumed as one U+FFFD.
                const bool overlong = (need == 2 && v < 0x800) || (need == 3 && v < 0x10000);
                const bool bad = overlong || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF);
                if (!bad)
                    cp = v;
                len = need + 1;
            } else {
                // A sequence cut short consumes its lead byte and the continuations it had, giving
                // one U+FFFD; the byte that stopped it starts the next step.
                len = k;
            }
        }
        i += len;
        // Code points above the BMP go out as a surrogate pair: 0x1F600 becomes 0xD83D, then
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

#ifdef _WIN32
// Converts in two calls: the first, with no buffer, returns the size needed, and the second fills
// a string of that size. CP_THREAD_ACP is the calling thread's ANSI code page. An empty text
// returns before any call.
std::string Utf16ToNarrow(std::u16string_view text) {
    if (text.empty())
        return {};
    // wchar_t is 16 bits on Windows, so the UTF-16 units pass through unchanged.
    const auto* w = reinterpret_cast<const wchar_t*>(text.data());
    int n =
        WideCharToMultiByte(CP_THREAD_ACP, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, w, int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
// Uses the same two-step sizing in the other direction.
std::u16string NarrowToUtf16(std::string_view text) {
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), int(text.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}
#else
// Elsewhere the narrow code page is UTF-8, so these functions are the UTF-8 conversions.
std::string Utf16ToNarrow(std::u16string_view text) {
    return Utf16ToUtf8(text);
}
std::u16string NarrowToUtf16(std::string_view text) {
    return Utf8ToUtf16(text);
}
#endif

namespace {
// Replaces only the first occurrence of the conversion. The value is inserted as it is and is
// never searched again.
std::u16string Replaced(std::u16string_view format, std::u16string_view conversion,
                        std::u16string_view value) {
    std::u16string text(format);
    const size_t at = text.find(conversion);
    if (at != std::u16string::npos)
        text.replace(at, conversion.size(), value);
    return text;
}
} // namespace

std::u16string FillIn(std::u16string_view format, std::u16string_view value) {
    return Replaced(format, u"%s", value);
}

// to_string gives only ASCII digits and a minus sign, so widening each byte to char16_t is exact:
// -42 becomes u"-42".
std::u16string FillIn(std::u16string_view format, int value) {
    const std::string digits = std::to_string(value);
    return Replaced(format, u"%d", std::u16string(digits.begin(), digits.end()));
}

// Copies the format text between conversions and appends one value at each. The search always runs
// on the format, never on the output, so a value holding "%s" stays literal. Example: "%s in %s"
// with {a} gives "a in %s", because the loop stops once the values run out.
std::u16string FillInAll(std::u16string_view format, std::initializer_list<std::u16string> values) {
    std::u16string out;
    auto value = values.begin();
    size_t from = 0;
    for (size_t at = format.find(u"%s"); at != std::u16string_view::npos && value != values.end();
         at = format.find(u"%s", from)) {
        out += format.substr(from, at - from);
        out += *value++;
        from = at + 2;
    }
    out += format.substr(from);
    return out;
}

// Shifts upper-case code units by a fixed offset per range. ASCII, Latin-1, Greek and Cyrillic А
// to Я move by 0x20, and Cyrillic Ѐ to Џ by 0x50, so Ё 0x0401 becomes ё 0x0451. U+00D7 and U+03A2
// are skipped, and each UTF-16 unit is treated alone.
void LowerInPlace(std::u16string& text) {
    for (auto& c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
            (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
            c = static_cast<char16_t>(c + 0x20);
        else if (c >= 0x400 && c <= 0x40F)
            c = static_cast<char16_t>(c + 0x50);
    }
}

} // namespace azimbra

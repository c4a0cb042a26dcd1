// A raw scan of an XML file's markup, kept apart from the XML library so that it can check it.
#include "output/XmlScan.h"

#include <cctype>
#include <cstdint>

namespace azimbra {
namespace {

// How the library turns a character reference into bytes: UTF-8 only once it knows the document
// is UTF-8; otherwise the value is cut to one byte.
enum class RefRange { Ascii, Latin1, Unicode };

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWith(std::string_view text, size_t pos, std::string_view prefix) {
    return text.substr(pos, prefix.size()) == prefix;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The encoding the library settles on from a declaration: UTF-8 when it names none or UTF-8.
RefRange RangeFromDeclaration(std::string_view declaration) {
    // A declaration that names no encoding leaves the document UTF-8.
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return RefRange::Unicode;
    const size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string_view::npos)
        return RefRange::Unicode;
    const size_t close = declaration.find(declaration[open], open + 1);
    // An unclosed quote around the name is taken as a non-UTF-8 encoding.
    if (close == std::string_view::npos)
        return RefRange::Latin1;
    const std::string name = Lower(declaration.substr(open + 1, close - open - 1));
    // The match is a case-insensitive prefix: "UTF-8" and "utf8" give Unicode, while "ISO-8859-1"
    // gives Latin1.
    if (name.empty() || name.rfind("utf-8", 0) == 0 || name.rfind("utf8", 0) == 0)
        return RefRange::Unicode;
    return RefRange::Latin1;
}

// True when the reference starting at text[pos] ('&') reads back as what it means.
bool SafeReference(std::string_view text, size_t pos, RefRange range) {
    // These are the five predefined entities. Any other name, such as "&nbsp;", fails the "&#"
    // test below and counts as unsafe.
    static constexpr std::string_view kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (std::string_view named : kNamed)
        if (StartsWith(text, pos, named))
            return true;
    if (!StartsWith(text, pos, "&#"))
        return false;
    size_t i = pos + 2;
    // Only a lowercase 'x' marks hex, so in "&#X41;" the 'X' is not a digit and the reference is
    // rejected.
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex)
        ++i;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] != ';'; ++i, ++digits) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Allowing at most eight digits keeps the value within uint32_t: for example "&#x41;"
        // gives 65 from two digits, and ten decimal digits are refused.
        if (digit < 0 || digits >= 8)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    }
    if (i >= text.size() || digits == 0 || value == 0)
        return false; // unterminated, empty, or NUL: the library cuts the text there
    switch (range) {
    case RefRange::Ascii:
        return value < 0x80;
    case RefRange::Latin1:
        return value < 0x100;
    case RefRange::Unicode:
        // Surrogate code points and anything above U+10FFFF cannot be encoded as UTF-8.
        return value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
    }
    return false;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    XmlScan Run() {
        // A byte order mark fixes the range at Unicode, and a later declaration cannot lower it.
        // Without a mark the scan starts at Ascii.
        if (StartsWith(text_, 0, "\xEF\xBB\xBF")) {
            pos_ = 3;
            range_ = RefRange::Unicode;
        }
        while (pos_ < text_.size()) {
            if (text_[pos_] != '<') {
                Character();
                continue;
            }
            bool ok = true;
            if (StartsWith(text_, pos_, "<!--"))
                ok = SkipPast("-->", false);
            else if (StartsWith(text_, pos_, "<![CDATA["))
                ok = SkipPast("]]>", depth_ == 0);
            else if (StartsWith(text_, pos_, "<?"))
                ok = Instruction();
            else if (StartsWith(text_, pos_, "<!"))
                ok = Declaration();
            else if (StartsWith(text_, pos_, "</"))
                ok = EndTag();
            else
                ok = StartTag();
            // An unclosed construct stops the scan. complete stays false, but the flags and
            // elements gathered so far are still returned.
            if (!ok)
                return result_; // incomplete
        }
        // Complete means a root was opened and then closed at depth 0.
        result_.complete = rootSeen_ && rootClosed_;
        return result_;
    }

private:
    void Character() {
        const char c = text_[pos_];
        if (c == '&' && !SafeReference(text_, pos_, range_))
            result_.unsafeReference = true;
        // Any non-space character outside the root, before it or after it, is trailing content.
        if (depth_ == 0 && !IsSpace(c))
            result_.trailingContent = true;
        ++pos_;
    }

    bool SkipPast(std::string_view end, bool stray) {
        const size_t found = text_.find(end, pos_);
        if (found == std::string_view::npos)
            return false;
        if (stray)
            result_.trailingContent = true;
        pos_ = found + end.size();
        return true;
    }

    bool Instruction() {
        const size_t start = pos_;
        if (!SkipPast("?>", false))
            return false;
        const std::string_view body = text_.substr(start, pos_ - start);
        // Only the first declaration before the root decides the encoding.
        if (!rootSeen_ && !declarationSeen_ && StartsWith(body, 0, "<?xml") && body.size() > 5 &&
            IsSpace(body[5])) {
            declarationSeen_ = true;
            if (range_ != RefRange::Unicode)
                range_ = RangeFromDeclaration(body);
        }
        return true;
    }

    // <!DOCTYPE ...> and its kind: quoted strings, an internal subset in brackets, comments.
    bool Declaration() {
        // A DOCTYPE that follows the root counts as content outside it.
        if (rootSeen_)
            result_.trailingContent = true;
        int brackets = 0;
        size_t i = pos_ + 2;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '"' || c == '\'') {
                // Quoted strings are skipped whole, so a '>' or '[' inside them neither ends the
                // declaration nor counts as a bracket. i lands on the closing quote, and the ++i
                // below steps past it.
                i = text_.find(c, i + 1);
                if (i == std::string_view::npos)
                    return false;
            } else if (StartsWith(text_, i, "<!--")) {
                i = text_.find("-->", i + 4);
                if (i == std::string_view::npos)
                    return false;
                // With the ++i below, this moves i just past "-->".
                i += 2;
            } else if (c == '[') {
                ++brackets;
                result_.internalSubset = true;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                pos_ = i + 1;
                return true;
            }
            ++i;
        }
        return false;
    }

    bool EndTag() {
        const size_t close = text_.find('>', pos_);
        // An end tag with no open element is treated like an unclosed construct and stops the
        // scan.
        if (close == std::string_view::npos || depth_ == 0)
            return false;
        pos_ = close + 1;
        if (--depth_ == 0)
            rootClosed_ = true;
        return true;
    }

    bool StartTag() {
        size_t i = pos_ + 1;
        const size_t nameStart = i;
        // The name runs up to whitespace, '/' or '>'. "<>" and "< a>" give an empty name, which
        // stops the scan as incomplete.
        while (i < text_.size() && !IsSpace(text_[i]) && text_[i] != '/' && text_[i] != '>')
            ++i;
        if (i == nameStart)
            return false;
        // A second top-level element after the root has closed is trailing content.
        if (rootClosed_)
            result_.trailingContent = true;
        rootSeen_ = true;
        // Every start tag is recorded, self-closing ones included.
        result_.elements.emplace_back(text_.substr(nameStart, i - nameStart));
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '>') {
                ++depth_;
                pos_ = i + 1;
                return true;
            }
            // A self-closing tag leaves the depth unchanged; at depth 0 it is the whole root.
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '>') {
                if (depth_ == 0)
                    rootClosed_ = true;
                pos_ = i + 2;
                return true;
            }
            if (c == '"' || c == '\'') {
                const size_t close = text_.find(c, i + 1);
                if (close == std::string_view::npos)
                    return false;
                // References in an attribute value are checked only up to its closing quote.
                CheckReferences(i + 1, close);
                i = close + 1;
                continue;
            }
            // Passing only i+1 as the limit makes SafeReference see a lone "&", so any '&' inside
            // a tag but outside quotes is flagged as unsafe.
            if (c == '&')
                CheckReferences(i, i + 1);
            ++i;
        }
        return false;
    }

    void CheckReferences(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (text_[i] == '&' && !SafeReference(text_.substr(0, to), i, range_))
                result_.unsafeReference = true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool rootSeen_ = false;
    bool rootClosed_ = false;
    bool declarationSeen_ = false;
    RefRange range_ = RefRange::Ascii;
    XmlScan result_;
};

} // namespace

XmlScan ScanXml(std::string_view text) {
    return Scanner(text).Run();
}

} // namespace azimbra

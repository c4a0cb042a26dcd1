// Reading a calibration data file back against the layout the program writes, and what the
// results text of its generation recorded about the calibration in it.
#include "output/CalFileReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "calibration/CalibrationStep.h"
#include "output/CalFiles.h"
#include "strings/StringTables.h"
#include "text/StringIds.h"

namespace azimbra {
namespace {

// Far more than any listing: a larger file is something else.
constexpr size_t kMostBytes = 64 * 1024;

// Lines without their ends (LF, and a CR before it).
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

// The numbers of a value line, one after the other: blanks between them, or none where a minus
// sign follows digits (a wide "% 10.2f" value runs into the one before it). Hexadecimal for the
// one line the listing prints that way. Nothing when anything else stands in the line.
template <typename T>
std::optional<std::vector<T>> Numbers(std::string_view line, bool hex = false) {
    std::vector<T> values;
    const char* p = line.data();
    const char* end = p + line.size();
    while (true) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == end)
            return values;
        T value{};
        std::from_chars_result r;
        if constexpr (std::is_floating_point_v<T>)
            r = hex ? std::from_chars(p, end, value, std::chars_format::hex)
                    : std::from_chars(p, end, value);
        else
            r = std::from_chars(p, end, value, hex ? 16 : 10);
        if (r.ec != std::errc() || r.ptr == p)
            return std::nullopt;
        values.push_back(value);
        p = r.ptr;
    }
}

// The layout as the writer lays it out: the listing of an all-zero record, split into the
// classic listing and the exact section that follows it.
struct Layout {
    std::vector<std::string> classic, exact;
};

const Layout& WrittenLayout() {
    static const Layout layout = [] {
        Layout l;
        const std::string listing = FormatCalListing(KobCalData{});
        bool inExact = false;
        for (std::string_view line : SplitLines(listing)) {
            inExact = inExact || line == kExactFieldMatrixComment;
            (inExact ? l.exact : l.classic).emplace_back(line);
        }
        return l;
    }();
    return layout;
}

bool IsComment(std::string_view line) {
    return !line.empty() && line.front() == '\'';
}

// Checks `lines` from `first` against `layout`: comments word for word, value lines by their
// count of numbers. Fills error and line when they differ or the file ends before the layout.
bool Follows(const std::vector<std::string_view>& lines, bool lastLineEnded, size_t first,
             const std::vector<std::string>& layout, CalFileRead& read) {
    std::string_view previous;
    for (size_t i = 0; i < layout.size(); ++i) {
        const int lineNumber = static_cast<int>(first + i + 1);
        if (first + i >= lines.size()) {
            read.error = CalFileError::Truncated;
            read.line = lineNumber - 1;
            return false;
        }
        const std::string_view line = lines[first + i];
        const std::string& expected = layout[i];
        bool fits;
        if (IsComment(expected)) {
            fits = line == expected;
        } else {
            const bool hex = previous == "'Magnetic Sensor Offset Circuit (Hex)";
            const auto want = Numbers<double>(expected, hex);
            const auto got = Numbers<double>(line, hex);
            fits = want && got && want->size() == got->size();
        }
        if (!fits) {
            // A last line without its line end was cut off, whatever is left of it.
            const bool cutOff = first + i + 1 == lines.size() && !lastLineEnded;
            read.error = cutOff ? CalFileError::Truncated : CalFileError::NotCalFile;
            read.line = lineNumber;
            return false;
        }
        previous = expected;
    }
    return true;
}

// The index of a comment line of the layout.
size_t IndexOf(const std::vector<std::string>& layout, std::string_view comment) {
    for (size_t i = 0; i < layout.size(); ++i)
        if (layout[i] == comment)
            return i;
    return layout.size();
}

// Three floats of a value line that Follows has accepted.
bool Floats3(std::string_view line, float* out) {
    const auto values = Numbers<float>(line);
    if (!values || values->size() != 3)
        return false;
    std::copy(values->begin(), values->end(), out);
    return true;
}

bool AllFinite(const CalFileContents& c) {
    for (float v : c.matrix)
        if (!std::isfinite(v))
            return false;
    for (float v : c.offset)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

CalFileRead ParseCalFile(std::string_view bytes) {
    CalFileRead read;
    const Layout& layout = WrittenLayout();
    if (bytes.size() > kMostBytes) {
        read.error = CalFileError::NotCalFile;
        return read;
    }
    const std::vector<std::string_view> lines = SplitLines(bytes);
    if (lines.empty() || lines.front() != layout.classic.front()) {
        read.error = CalFileError::NotCalFile;
        read.line = 1;
        return read;
    }
    const bool lastLineEnded = bytes.back() == '\n';
    if (!Follows(lines, lastLineEnded, 0, layout.classic, read))
        return read;

    // The listing's own values: what a file written without the exact section restores.
    const size_t matrixAt = IndexOf(layout.classic, kFieldMatrixComment) + 1;
    const size_t offsetAt = IndexOf(layout.classic, kFieldOffsetComment) + 1;
    const size_t serialAt = IndexOf(layout.classic, "'System Serial Number") + 1;
    CalFileContents& c = read.contents;
    for (int row = 0; row < 3; ++row)
        Floats3(lines[matrixAt + static_cast<size_t>(row)], c.matrix + 3 * row);
    Floats3(lines[offsetAt], c.offset);
    if (const auto serial = Numbers<long>(lines[serialAt]); serial && serial->size() == 1)
        c.systemSerialNumber = static_cast<uint16_t>(serial->front());

    const size_t exactAt = layout.classic.size();
    if (lines.size() > exactAt) {
        if (!Follows(lines, lastLineEnded, exactAt, layout.exact, read))
            return read;
        if (lines.size() > exactAt + layout.exact.size()) {
            read.error = CalFileError::NotCalFile;
            read.line = static_cast<int>(exactAt + layout.exact.size() + 1);
            return read;
        }
        const size_t exactMatrix = exactAt + IndexOf(layout.exact, kExactFieldMatrixComment) + 1;
        const size_t exactOffset = exactAt + IndexOf(layout.exact, kExactFieldOffsetComment) + 1;
        for (int row = 0; row < 3; ++row)
            Floats3(lines[exactMatrix + static_cast<size_t>(row)], c.matrix + 3 * row);
        Floats3(lines[exactOffset], c.offset);
        c.exact = true;
    }
    // A cut inside a value can leave a last line that still has numbers enough.
    if (!lastLineEnded) {
        read.error = CalFileError::Truncated;
        read.line = static_cast<int>(lines.size());
        return read;
    }
    if (!AllFinite(c)) {
        read.error = CalFileError::NonFinite;
        return read;
    }
    if (c.exact) {
        // Each exact value reads back as the float whose shortest decimal it is, and gives the
        // listed one: the writer printed both from that float.
        const std::string section = FormatExactFieldMag(c.matrix, c.offset);
        const std::vector<std::string_view> exact = SplitLines(section);
        for (size_t i = 0; i < exact.size(); ++i)
            if (lines[exactAt + i] != exact[i]) {
                read.error = CalFileError::Inconsistent;
                read.line = static_cast<int>(exactAt + i + 1);
                return read;
            }
        const std::vector<std::string> listed = FieldMagValueLines(c.matrix, c.offset);
        const size_t at[4] = {matrixAt, matrixAt + 1, matrixAt + 2, offsetAt};
        for (size_t i = 0; i < 4; ++i)
            if (lines[at[i]] != listed[i]) {
                read.error = CalFileError::Inconsistent;
                read.line = static_cast<int>(at[i] + 1);
                return read;
            }
    }
    if (!FieldCalibrationUsable(c.matrix, c.offset))
        read.error = CalFileError::Singular;
    return read;
}

CalFileRead ReadCalFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    CalFileRead read;
    if (!file) {
        read.error = CalFileError::CannotRead;
        return read;
    }
    std::string bytes(kMostBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        read.error = CalFileError::CannotRead;
        return read;
    }
    bytes.resize(static_cast<size_t>(file.gcount()));
    return ParseCalFile(bytes);
}

std::string ResultsTextPathFor(const std::string& calPath) {
    const std::filesystem::path path(calPath);
    const std::string stem = path.stem().string();
    constexpr std::string_view kBase = "Calibration";
    if (stem.size() < kBase.size())
        return {};
    for (size_t i = 0; i < kBase.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(stem[i])) !=
            std::tolower(static_cast<unsigned char>(kBase[i])))
            return {};
    const std::string extension = path.extension().string();
    const bool lower =
        extension.size() > 1 && std::islower(static_cast<unsigned char>(extension[1]));
    const std::filesystem::path text =
        path.parent_path() / (stem.substr(0, kBase.size()) + "Results" + stem.substr(kBase.size()) +
                              (lower ? ".txt" : ".TXT"));
    return text.string();
}

namespace {

// The number in a line that has the form of `format` (text, one "%.3f", text); nothing when the
// line has another form.
std::optional<double> NumberInLine(std::u16string_view line, std::u16string_view format) {
    const size_t conversion = format.find(u"%.3f");
    if (conversion == std::u16string_view::npos)
        return std::nullopt;
    const std::u16string_view before = format.substr(0, conversion);
    const std::u16string_view after = format.substr(conversion + 4);
    if (line.size() < before.size() + after.size() || !line.starts_with(before) ||
        !line.ends_with(after))
        return std::nullopt;
    const std::u16string_view number =
        line.substr(before.size(), line.size() - before.size() - after.size());
    std::string ascii;
    for (char16_t c : number) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    double value = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

} // namespace

RecordedError RecordedErrorOf(const std::u16string& resultsText) {
    RecordedError recorded;
    std::u16string_view rest(resultsText);
    while (!rest.empty()) {
        const size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        for (const strings::StringTable& table : strings::StringTables()) {
            for (const strings::StringEntry& entry : table.entries) {
                if (entry.id == ids::kResNewCalibrationSaved ||
                    entry.id == ids::kRestoreTypicalError) {
                    if (const auto value = NumberInLine(line, entry.text)) {
                        recorded.kind = entry.id == ids::kResNewCalibrationSaved
                                            ? RecordedError::Kind::Saved
                                            : RecordedError::Kind::Restored;
                        recorded.typicalError = *value;
                        return recorded;
                    }
                } else if (entry.id == ids::kResCalibrationNotSaved && line == entry.text) {
                    recorded.kind = RecordedError::Kind::NotSaved;
                }
            }
        }
    }
    return recorded;
}

bool FileModifiedLocal(const std::string& path, std::tm& local) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec)
        return false;
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    // localtime's buffer is shared between threads.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::tm* l = std::localtime(&t);
    if (!l)
        return false;
    local = *l;
    return true;
}

} // namespace azimbra

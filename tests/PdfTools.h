// The independent readers of the PDFs the program writes: poppler's pdftotext and pdftoppm.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace azimbra::test {

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a command and returns its standard output; exitCode gets its exit status.
inline std::string CommandOutput(const std::string& command, int& exitCode) {
    std::string out;
    exitCode = -1;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

// The text of a PDF as pdftotext reads it (empty with exitCode != 0 when it cannot).
inline std::string PdfText(const std::filesystem::path& pdf, int& exitCode) {
    return CommandOutput("pdftotext -enc UTF-8 " + ShellQuoted(pdf.string()) + " - 2>&1", exitCode);
}

// Renders page 1 as PNG with pdftoppm at the given resolution, in grey as a grey print would
// show it when asked; returns the PNG's path (empty when nothing was written).
inline std::filesystem::path RenderPageOne(const std::filesystem::path& pdf,
                                           const std::filesystem::path& prefix, int dpi,
                                           bool grey = false) {
    int exitCode = 0;
    CommandOutput(std::string("pdftoppm -png ") + (grey ? "-gray " : "") +
                      "-singlefile -f 1 -l 1 -r " + std::to_string(dpi) + " " +
                      ShellQuoted(pdf.string()) + " " + ShellQuoted(prefix.string()) + " 2>&1",
                  exitCode);
    std::filesystem::path png = prefix;
    png += ".png";
    std::error_code ec;
    return exitCode == 0 && std::filesystem::file_size(png, ec) > 0 ? png : std::filesystem::path();
}

// One word of a page as pdftotext -bbox finds it, its box in points from the top left.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of page 1 in reading order (empty with exitCode != 0 when it cannot be read).
inline std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf, int& exitCode) {
    const std::string xhtml = CommandOutput(
        "pdftotext -bbox -enc UTF-8 -f 1 -l 1 " + ShellQuoted(pdf.string()) + " - 2>&1", exitCode);
    std::vector<PdfWord> words;
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>");
    for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), word);
         it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                         std::stod((*it)[3].str()), std::stod((*it)[4].str())});
    return words;
}

// The fonts pdffonts lists for a PDF, one line each after its two header lines.
inline std::string PdfFonts(const std::filesystem::path& pdf, int& exitCode) {
    return CommandOutput("pdffonts " + ShellQuoted(pdf.string()) + " 2>&1", exitCode);
}

inline bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace azimbra::test

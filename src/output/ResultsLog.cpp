// Appending result blocks to the plain-text results log.
#include "output/ResultsLog.h"

#include "output/LineEnds.h"
#include "platform/Text.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace azimbra {

bool AppendResultsLog(const std::string& path, const std::vector<ResultItem>& items) {
    if (items.empty())
        return true;
    if (path.empty())
        return false;
    std::error_code error;
    const std::filesystem::path file(path);
    if (std::filesystem::is_directory(file, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const bool restart = !error && size > kResultsLogLimit;

    std::u16string block(45, u'-');
    block += u"\r\n";
    for (const ResultItem& item : items) {
        block += item.timeStamp;
        block += item.text;
        block += u"\r\n";
    }
    block += u"\r\n";
    const std::string bytes = ToCrLf(Utf16ToNarrow(block));

    // Plain stdio: no lock is taken, so readers and other writers keep their access.
    FILE* out = std::fopen(path.c_str(), restart ? "wb" : "ab");
    if (!out)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    return ok;
}

} // namespace azimbra

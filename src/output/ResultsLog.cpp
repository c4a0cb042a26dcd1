// Appending result blocks to the plain-text results log and to the rescue file.
#include "output/ResultsLog.h"

#include "output/LineEnds.h"
#include "platform/SafeFile.h"
#include "text/CodePage.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace azimbra {

namespace {

bool AppendBlock(const std::string& path, const std::vector<ResultItem>& items, bool mayRestart) {
    if (items.empty())
        return true;
    if (path.empty())
        return false;
    std::error_code error;
    const std::filesystem::path file(path);
    if (std::filesystem::is_directory(file, error))
        return false;
    const bool existed = std::filesystem::exists(file, error);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const bool restart = mayRestart && !error && size > kResultsLogLimit;

    std::u16string block(45, u'-');
    block += u"\r\n";
    for (const ResultItem& item : items) {
        block += item.timeStamp;
        block += item.text;
        block += u"\r\n";
    }
    block += u"\r\n";
    const std::string bytes = ToCrLf(Utf16ToFileText(block));

    // Starting afresh replaces the log only once the new block is on disk: emptying it first
    // would lose the old log to a full disk and keep nothing in its place.
    if (restart)
        return ReplaceFileContents(path, bytes);

    // Plain stdio: no lock is taken, so readers and other writers keep their access.
    FILE* out = std::fopen(path.c_str(), "ab");
    if (!out)
        return false;
    long before = -1;
    if (std::fseek(out, 0, SEEK_END) == 0)
        before = std::ftell(out);
    bool ok = before >= 0 && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    // Half a block would read as a damaged record; the log goes back to what it held.
    if (!ok && before >= 0 && std::filesystem::is_regular_file(file, error)) {
        if (existed)
            std::filesystem::resize_file(file, static_cast<std::uintmax_t>(before), error);
        else
            std::filesystem::remove(file, error);
    }
    return ok;
}

} // namespace

bool AppendResultsLog(const std::string& path, const std::vector<ResultItem>& items) {
    return AppendBlock(path, items, true);
}

bool AppendRescueFile(const std::string& path, const std::vector<ResultItem>& items) {
    return AppendBlock(path, items, false);
}

} // namespace azimbra

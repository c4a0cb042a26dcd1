// Reading and writing TinyXML documents through our own file handling.
#include "platform/XmlFile.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace azimbra {
namespace {

// TinyXML steps over whole UTF-8 sequences by their lead byte, so a text that ends inside one
// makes it step past the terminator; these zero bytes keep every such step inside the buffer.
constexpr size_t kGuardBytes = 8;

bool ParseGuarded(std::string text, TiXmlDocument& doc) {
    doc.Clear();
    doc.ClearError();
    text.append(kGuardBytes, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // Some broken documents (an empty one, stray text only) parse without an error flag.
    return !doc.Error() && doc.RootElement() != nullptr;
}

// CR LF and lone CR become LF, as the library's LoadFile does before it parses.
std::string NormaliseLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Plain stdio: stream reads of a folder throw from inside the library on Linux.
bool ReadWholeFile(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

#ifdef _WIN32
std::string ResolveTarget(const std::string& path) {
    return path;
}
bool TargetWritable(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true; // a missing file may be created
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}
int ProcessId() {
    return _getpid();
}
bool SyncFile(FILE* file) {
    return _commit(_fileno(file)) == 0;
}
bool ReplaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
#else
// Renaming over a symbolic link would replace the link itself; the file it names is meant.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}
bool TargetWritable(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0)
        return true; // a missing file may be created
    return ::access(path.c_str(), W_OK) == 0;
}
int ProcessId() {
    return static_cast<int>(::getpid());
}
bool SyncFile(FILE* file) {
    return ::fsync(::fileno(file)) == 0;
}
bool ReplaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

} // namespace

bool LoadXmlFile(const std::string& path, TiXmlDocument& doc) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    bool ok = ParseGuarded(NormaliseLineEnds(text), doc);
    doc.SetValue(path);
    return ok;
}

bool ParseXmlText(const std::string& text, TiXmlDocument& doc) {
    return ParseGuarded(text, doc);
}

bool SaveXmlFile(const TiXmlDocument& doc, const std::string& path) {
    if (path.empty())
        return false;
    const std::string target = ResolveTarget(path);
    // Replacing by rename would otherwise bypass a read-only file's protection.
    if (!TargetWritable(target))
        return false;
    const std::string temp = target + ".tmp" + std::to_string(ProcessId());
    // Text mode as the library's own SaveFile uses, so the printed form is the same.
    FILE* file = std::fopen(temp.c_str(), "w");
    if (!file)
        return false;
    bool ok = doc.SaveFile(file);
    ok = std::fflush(file) == 0 && ok;
    ok = !std::ferror(file) && ok;
    ok = SyncFile(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = ReplaceFile(temp, target);
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

} // namespace azimbra

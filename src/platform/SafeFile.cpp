// Whole-file replacement through a temporary file, a flush to disk and a rename.
#include "platform/SafeFile.h"

#include <atomic>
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

std::atomic<unsigned> g_tempCounter{0};

bool DefaultReplace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

#ifdef _WIN32

bool WriteTemp(const std::string& target, std::string_view bytes, std::string& temp) {
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    temp = target + ".tmp" + std::to_string(_getpid()) + "-" + std::to_string(++g_tempCounter);
    FILE* file = std::fopen(temp.c_str(), "wbx");
    if (!file) {
        temp.clear(); // not ours to remove
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = _commit(_fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

#else

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteTemp(const std::string& target, std::string_view bytes, std::string& temp) {
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    if (exists && (!S_ISREG(original.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return false;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++g_tempCounter);
        // 0666 lets the umask decide for a new file, as an ordinary create would.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        temp.clear(); // not ours to remove
        return false;
    }
    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd, original.st_mode & 07777) == 0;
        // Only privileged callers can keep another owner; the file stays theirs otherwise.
        if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
        }
    }
    ok = ok && WriteAll(fd, bytes);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

#endif

} // namespace

// Renaming over a symbolic link would replace the link itself; the file it names is meant.
std::string ResolveLinks(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
#endif
}

std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/'); // a backslash is part of a name here
#endif
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

void SyncFolderOf(const std::string& path) {
#ifdef _WIN32
    (void)path; // MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk.
#else
    // The rename has happened; a failed folder flush only weakens durability after a power cut,
    // and reporting it as a failed save would make the caller record the results twice.
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#endif
}

// Plain stdio: stream reads of a folder throw from inside the library on Linux.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, ReplaceFileFn replace,
                         const std::function<void()>& beforeReplace) {
    if (path.empty())
        return false;
    const std::string target = ResolveLinks(path);
    std::string temp;
    if (!WriteTemp(target, bytes, temp)) {
        if (!temp.empty())
            std::remove(temp.c_str());
        return false;
    }
    if (beforeReplace)
        beforeReplace();
    const bool replaced = (replace ? replace : DefaultReplace)(temp, target);
    if (!replaced) {
        std::remove(temp.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

} // namespace azimbra

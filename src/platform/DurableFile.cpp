// Durable private files: written beside their place, flushed, renamed into it, folder flushed.
#include "platform/DurableFile.h"

#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace azimbra {

#ifdef _WIN32

// On Windows the mode argument is not used. The file is first written to path plus ".part" in the
// same folder, and only moved onto path once it is complete.
bool WriteDurableFile(const std::string& path, const std::vector<std::string_view>& pieces,
                      uint32_t) {
    const std::string part = path + ".part";
    HANDLE h = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (std::string_view piece : pieces) {
        while (ok && !piece.empty()) {
            DWORD put = 0;
            // WriteFile takes a DWORD count, so each call writes at most 1 MiB. The loop keeps
            // going until every piece is written.
            const DWORD want = static_cast<DWORD>(piece.size() < (1u << 20) ? piece.size() : 1u << 20);
            // A call that writes zero bytes counts as a failure. Without this check a piece that
            // never shrinks would keep the loop spinning.
            ok = WriteFile(h, piece.data(), want, &put, nullptr) && put > 0;
            piece.remove_prefix(put);
        }
    }
    // The flush and the close run even after a failed write, so the handle is always closed.
    // Putting `&& ok` last keeps an earlier failure in the result.
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
    ok = ok && MoveFileExA(part.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    // On any failure the part file is deleted, so a partly written file never reaches path.
    if (!ok)
        DeleteFileA(part.c_str());
    return ok;
}

bool RemoveDurably(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

#else

bool WriteDurableFile(const std::string& path, const std::vector<std::string_view>& pieces,
                      uint32_t mode) {
    const std::string part = path + ".part";
    ::unlink(part.c_str()); // one a killed writer of this process id left
    // Mode 0 until the final bits are set: at no moment readable by anyone else.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The mask 07777 keeps the permission, set-id and sticky bits and drops anything else in mode.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    for (std::string_view piece : pieces) {
        while (ok && !piece.empty()) {
            const ssize_t n = ::write(fd, piece.data(), piece.size());
            // A write interrupted by a signal is retried. Any other error, or a write of zero
            // bytes, ends the loop with ok false.
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                piece.remove_prefix(static_cast<size_t>(n));
        }
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even when the write or fsync failed, so the descriptor is never left open.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself survive a power cut. Its outcome does not change
    // the result, because the file is already in place.
    SyncFolderOf(path);
    return true;
}

bool RemoveDurably(const std::string& path) {
    // A file that is already gone counts as removed. This makes a repeated call succeed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    SyncFolderOf(path);
    return true;
}

#endif

} // namespace azimbra

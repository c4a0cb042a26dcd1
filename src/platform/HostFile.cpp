// Locked reading, staged replacement and in-place rewriting of another program's file.
#include "platform/HostFile.h"

#include "platform/FileAttributes.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace azimbra {
namespace {

// This counter, together with the process id, gives every staged temporary its own name. It is
// atomic so that Begin calls on different threads never get the same number.
std::atomic<unsigned> g_stagedCounter{0};

// RemoveStaleTemporaries builds the same prefix with this mark, so it finds exactly the files that
// Begin creates.
constexpr const char* kTempMark = ".azimbra-";

// Returns the part after the last '/' or '\\', or the whole string when neither appears.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<folder>/.<name>.azimbra-<pid>-<n>.tmp": hidden, and tied to the process that made it.
std::string TempPrefix(const std::string& target) {
    // Appended step by step: GCC 12 at -O3 reports a false overlap (-Wrestrict) in the
    // operator+ chain.
    std::string prefix = ".";
    // For the target "/data/run.csv" the prefix is ".run.csv.azimbra-". Begin then appends the
    // pid, "-", the counter and ".tmp".
    prefix += NameOf(target);
    prefix += kTempMark;
    return prefix;
}

#ifdef _WIN32
unsigned long ProcessId() {
    return GetCurrentProcessId();
}
bool ProcessRuns(unsigned long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Access denied means the process exists but belongs to another user. It then counts as
    // running, so its temporaries are kept.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // Only an exit code of STILL_ACTIVE counts as running.
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
#else
unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}
bool ProcessRuns(unsigned long pid) {
    // Signal 0 only probes whether the process exists. EPERM means it exists but cannot be
    // signalled, so it counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        // pwrite leaves the descriptor's file position untouched. After a partial write the loop
        // continues at offset + done, and EINTR is retried.
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads from `from` until pread returns 0 and hands each piece to the sink. The buffer is reused,
// so the sink must copy whatever it keeps. If the sink returns false, reading stops and the
// function returns false.
bool ReadPiecesFd(int fd, const ByteSink& sink, size_t chunk, uint64_t from = 0) {
    std::string buffer(chunk, '\0');
    off_t offset = static_cast<off_t>(from);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), chunk, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        offset += n;
        if (!sink(std::string_view(buffer.data(), static_cast<size_t>(n))))
            return false;
    }
}

void StampFrom(const struct stat& st, FileStamp& stamp) {
    stamp.size = static_cast<uint64_t>(st.st_size);
    // Seconds times 1e9 plus nanoseconds. Device and inode identify the file itself, which lets
    // callers tell whether a path still names the file they hold open.
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.links = static_cast<uint64_t>(st.st_nlink);
    stamp.mode = static_cast<uint32_t>(st.st_mode & 07777);
    stamp.owner = st.st_uid;
    stamp.group = st.st_gid;
}

#endif

} // namespace

// ---- CLockedFile ----

CLockedFile::~CLockedFile() {
    // Close here releases the lock and the handle even when the owner never called Close.
    Close();
}

#ifdef _WIN32

CLockedFile::OpenResult CLockedFile::Open(const std::string& path, int waitMs) {
    Close();
    m_target = path;
    // With waitMs 0 the deadline has already passed after the first refusal, so Open makes a
    // single attempt and then returns Busy.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Others keep reading and writing; only a second copy of this program waits for the lock.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // m_writable records whether the read-write open succeeded. If it did not, the file is
        // opened read-only.
        m_writable = h != INVALID_HANDLE_VALUE;
        if (h == INVALID_HANDLE_VALUE)
            h = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? OpenResult::Missing
                       : OpenResult::Failed;
        }
        // Pipes, consoles and other handles that are not disk files are refused.
        if (GetFileType(h) != FILE_TYPE_DISK) {
            CloseHandle(h);
            return OpenResult::NotRegular;
        }
        m_handle = h;
        // The lock covers a range far past any real file, so locking never blocks data reads.
        OVERLAPPED where{};
        where.Offset = 0xFFFFFFF0u;
        where.OffsetHigh = 0x7FFFFFFFu;
        // Only one byte is locked, without waiting. If the lock is held, the handle is closed and
        // Open tries again every 50 ms until the deadline.
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
            return OpenResult::Ok;
        Close();
        if (std::chrono::steady_clock::now() >= deadline)
            return OpenResult::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void CLockedFile::Close() {
    if (m_handle) {
        OVERLAPPED where{};
        where.Offset = 0xFFFFFFF0u;
        where.OffsetHigh = 0x7FFFFFFFu;
        // The unlock must name the same far offset that Open locked.
        UnlockFileEx(static_cast<HANDLE>(m_handle), 0, 1, 0, &where);
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
}

static bool StampHandle(HANDLE h, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return false;
    stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // FILETIME counts 100 ns units, so times 100 gives nanoseconds. These are counted from the
    // FILETIME epoch, not from the Unix one.
    stamp.modifiedNs = static_cast<int64_t>(
        ((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
         info.ftLastWriteTime.dwLowDateTime) *
        100);
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.links = info.nNumberOfLinks;
    // On Windows, mode holds the attribute flags, not permission bits.
    stamp.mode = info.dwFileAttributes;
    FILE_BASIC_INFO basic{};
    // changedNs is only set when the basic information can be read. Otherwise it keeps whatever
    // value it had before.
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        stamp.changedNs = static_cast<int64_t>(basic.ChangeTime.QuadPart) * 100;
    return true;
}

bool CLockedFile::Stamp(FileStamp& stamp) const {
    return m_handle && StampHandle(static_cast<HANDLE>(m_handle), stamp);
}

bool CLockedFile::PathStamp(FileStamp& stamp) const {
    // Opened by name with no access rights, so the result describes whatever the path names now.
    // After a replacement that can be a different file from m_handle.
    HANDLE h = CreateFileA(m_target.c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = StampHandle(h, stamp);
    CloseHandle(h);
    return ok;
}

bool CLockedFile::ReadPieces(const ByteSink& sink, size_t chunk, uint64_t from) const {
    if (!m_handle)
        return false;
    std::string buffer(chunk, '\0');
    uint64_t offset = from;
    for (;;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // Each read gives its offset through OVERLAPPED. End of file shows up either as
        // ERROR_HANDLE_EOF or as zero bytes read, and both end with true.
        if (!ReadFile(static_cast<HANDLE>(m_handle), buffer.data(), static_cast<DWORD>(chunk),
                      &got, &at))
            return GetLastError() == ERROR_HANDLE_EOF;
        if (got == 0)
            return true;
        offset += got;
        if (!sink(std::string_view(buffer.data(), got)))
            return false;
    }
}

bool CLockedFile::WriteAt(uint64_t offset, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD put = 0;
        // At most 1 MiB per call, because of the DWORD count. A call that writes zero bytes counts
        // as a failure.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(static_cast<HANDLE>(m_handle), bytes.data() + done, want, &put, &at) ||
            put == 0)
            return false;
        done += put;
    }
    return true;
}

bool CLockedFile::Truncate(uint64_t size) {
    LARGE_INTEGER where{};
    where.QuadPart = static_cast<LONGLONG>(size);
    // Moves the file pointer to size, then cuts the file there or extends it to there.
    return SetFilePointerEx(static_cast<HANDLE>(m_handle), where, nullptr, FILE_BEGIN) &&
           SetEndOfFile(static_cast<HANDLE>(m_handle));
}

bool CLockedFile::Sync() {
    return FlushFileBuffers(static_cast<HANDLE>(m_handle)) != 0;
}

intptr_t CLockedFile::NativeHandle() const {
    return reinterpret_cast<intptr_t>(m_handle);
}

#else

CLockedFile::OpenResult CLockedFile::Open(const std::string& path, int waitMs) {
    Close();
    // PathStamp later stats m_target, which holds ResolveLinks(path) and not the path as given.
    m_target = ResolveLinks(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // O_NONBLOCK: a FIFO or device at the path must not hang the open.
        int fd = ::open(m_target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        m_writable = fd >= 0;
        // When read-write access is refused, the file is opened read-only. m_writable then stays
        // false, so callers can tell that writes are unavailable.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EISDIR))
            fd = ::open(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? OpenResult::Missing : OpenResult::Failed;
        struct stat st {};
        // Only regular files are accepted. A directory, FIFO or device gives NotRegular.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return OpenResult::NotRegular;
        }
        m_fd = fd;
        // flock is advisory, so it only holds off others that also use flock on this file.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Whoever held the lock may have put a new file in this one's place.
            FileStamp mine, named;
            // The descriptor's device and inode must match what the name points to now. A mismatch
            // means the file was replaced while Open waited, so it reopens at once by name without
            // sleeping.
            if (Stamp(mine) && PathStamp(named) && mine.device == named.device &&
                mine.inode == named.inode)
                return OpenResult::Ok;
            Close();
            continue;
        }
        Close();
        // EWOULDBLOCK means another holder has the lock. Open retries every 20 ms until the
        // deadline and then returns Busy.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return OpenResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            return OpenResult::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CLockedFile::Close() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        // Setting m_fd to -1 makes a second Close, and Stamp, ReadPieces and the others, see the
        // file as closed.
        m_fd = -1;
    }
}

bool CLockedFile::Stamp(FileStamp& stamp) const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    StampFrom(st, stamp);
    return true;
}

bool CLockedFile::PathStamp(FileStamp& stamp) const {
    struct stat st {};
    if (::stat(m_target.c_str(), &st) != 0)
        return false;
    StampFrom(st, stamp);
    return true;
}

bool CLockedFile::ReadPieces(const ByteSink& sink, size_t chunk, uint64_t from) const {
    return m_fd >= 0 && ReadPiecesFd(m_fd, sink, chunk, from);
}

bool CLockedFile::WriteAt(uint64_t offset, std::string_view bytes) {
    return m_fd >= 0 && WriteAllAt(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

bool CLockedFile::Truncate(uint64_t size) {
    return m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool CLockedFile::Sync() {
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

intptr_t CLockedFile::NativeHandle() const {
    return m_fd;
}

#endif

// Hands the sink only the bytes from offset to offset + size, and reads no larger than size. For
// example, offset 100, size 10 and a 64 KiB chunk give one 10-byte read, after which at equals
// end. A file shorter than offset + size gives false.
bool CLockedFile::ReadRange(uint64_t offset, uint64_t size, const ByteSink& sink,
                            size_t chunk) const {
    if (size == 0)
        return true;
    uint64_t at = offset;
    const uint64_t end = offset + size;
    ReadPieces(
        [&](std::string_view piece) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(piece.size(), end - at));
            if (!sink(piece.substr(0, take)))
                return false;
            at += take;
            // Returning false at the end stops ReadPieces, which then returns false itself. That
            // is why success is judged by at == end and not by ReadPieces' result.
            return at < end;
        },
        static_cast<size_t>(std::min<uint64_t>(chunk, size)), offset);
    return at == end;
}

bool CLockedFile::ReadAll(std::string& bytes) const {
    FileStamp stamp;
    if (!Stamp(stamp))
        return false;
    bytes.clear();
    // The reserve uses the size at this moment. If the file grows while it is read, append simply
    // enlarges the string.
    bytes.reserve(static_cast<size_t>(stamp.size) + 1);
    return ReadPieces([&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
}

// ---- CStagedFile ----

CStagedFile::~CStagedFile() {
    // A temporary that was never committed is deleted here.
    Discard();
}

#ifdef _WIN32

CStagedFile::BeginResult CStagedFile::Begin(const std::string& target, const FileStamp*,
                                            const CLockedFile*) {
    // Windows: `like` and the file to copy attributes from are not used. Names are tried with
    // CREATE_NEW, so an existing file is never reused, and up to 100 counter values are tried when
    // a name already exists.
    Discard();
    m_target = target;
    m_ownerKept = true;
    m_attributesKept = true;
    m_committed = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = FolderOf(target) + "\\" + TempPrefix(target) + std::to_string(ProcessId()) + "-" +
                 std::to_string(++g_stagedCounter) + ".tmp";
        HANDLE h = CreateFileA(m_temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_handle = h;
            m_ok = true;
            return BeginResult::Ok;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS) {
            m_temp.clear();
            // A folder that refuses new files is reported as FolderRefused, apart from other
            // failures.
            return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT
                       ? BeginResult::FolderRefused
                       : BeginResult::Failed;
        }
    }
    m_temp.clear();
    return BeginResult::Failed;
}

bool CStagedFile::Append(std::string_view bytes) {
    size_t done = 0;
    // m_ok is sticky. After one failed write, every later Append returns false without writing
    // anything.
    while (m_ok && done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        m_ok = WriteFile(static_cast<HANDLE>(m_handle), bytes.data() + done, want, &put,
                         nullptr) &&
               put > 0;
        done += put;
    }
    return m_ok;
}

void CStagedFile::StartWriteback() {}

// Flushes and closes the handle. Commit requires a closed handle, so Finish must come before
// Commit on Windows.
bool CStagedFile::Finish() {
    if (!m_handle)
        return false;
    m_ok = FlushFileBuffers(static_cast<HANDLE>(m_handle)) && m_ok;
    m_ok = CloseHandle(static_cast<HANDLE>(m_handle)) && m_ok;
    m_handle = nullptr;
    return m_ok;
}

bool CStagedFile::Stamp(FileStamp& stamp) const {
    // Stamps by name: the temporary before Commit, the target after it.
    return StampOfPath(m_committed ? m_target : m_temp, stamp);
}

// Scans the file from its start with ReadBack and keeps only the overlap with offset..offset +
// size. For example, a piece covering 65536..131071 with offset 70000 and size 10 gives from =
// 4464 and appends 10 bytes. True only when exactly size bytes were collected.
bool CStagedFile::ReadBackAt(uint64_t offset, size_t size, std::string& bytes) const {
    bytes.clear();
    uint64_t at = 0;
    ReadBack([&](std::string_view piece) {
        const uint64_t end = at + piece.size();
        if (end > offset && at < offset + size) {
            const uint64_t from = offset > at ? offset - at : 0;
            bytes.append(piece.substr(static_cast<size_t>(from),
                                      static_cast<size_t>(std::min<uint64_t>(
                                          piece.size() - from, offset + size - at - from))));
        }
        at = end;
        return at < offset + size;
    });
    return bytes.size() == size;
}

bool CStagedFile::ReadBack(const ByteSink& sink, size_t chunk) const {
    // The file is reopened by name because Finish has already closed the write handle.
    FILE* file = std::fopen((m_committed ? m_target : m_temp).c_str(), "rb");
    if (!file)
        return false;
    std::string buffer(chunk, '\0');
    bool ok = true;
    size_t got = 0;
    while (ok && (got = std::fread(buffer.data(), 1, chunk, file)) > 0)
        ok = sink(std::string_view(buffer.data(), got));
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool CStagedFile::Commit(bool (*replace)(const std::string&, const std::string&),
                         std::string* displaced) {
    if (displaced)
        displaced->clear();
    // Commit needs an error-free write, a handle closed by Finish, and a temporary that is still
    // present.
    if (!m_ok || m_handle || m_temp.empty())
        return false;
    // ReplaceFile keeps the replaced file's security descriptor, attributes and named streams.
    const bool exists = GetFileAttributesA(m_target.c_str()) != INVALID_FILE_ATTRIBUTES;
    // A given replace function is used first. Otherwise ReplaceFileA handles an existing target
    // and MoveFileExA a new one. displaced is never filled on Windows.
    const bool done =
        replace  ? replace(m_temp, m_target)
        : exists ? ReplaceFileA(m_target.c_str(), m_temp.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                 : MoveFileExA(m_temp.c_str(), m_target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!done)
        return false;
    // A newly created target loses the hidden attribute the temporary was created with.
    if (!exists)
        SetFileAttributesA(m_target.c_str(), FILE_ATTRIBUTE_NORMAL);
    m_temp.clear();
    m_committed = true;
    return true;
}

void CStagedFile::Discard() {
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
    if (!m_temp.empty())
        DeleteFileA(m_temp.c_str());
    // After Commit, m_temp is already empty, so Discard closes the handle but never deletes the
    // committed file.
    m_temp.clear();
    m_ok = false;
}

#else

CStagedFile::BeginResult CStagedFile::Begin(const std::string& target, const FileStamp* like,
                                            const CLockedFile* attributesOf) {
    Discard();
    m_target = target;
    m_ownerKept = true;
    m_attributesKept = true;
    m_committed = false;
    // 0666 lets the umask decide for a new file, as an ordinary create would. A new version of an
    // existing file starts with no permission at all and gets the original's bits below, so that
    // it is at no moment readable by someone the original keeps out.
    const mode_t createMode = like ? 0 : 0666;
    int fd = -1;
    // EEXIST moves on to the next counter value. Any other error ends Begin at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temp = FolderOf(target) + "/" + TempPrefix(target) + std::to_string(ProcessId()) + "-" +
                 std::to_string(++g_stagedCounter) + ".tmp";
        fd = ::open(m_temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            m_temp.clear();
            return error == EACCES || error == EPERM || error == EROFS ? BeginResult::FolderRefused
                                                                       : BeginResult::Failed;
        }
    }
    if (fd < 0) {
        m_temp.clear();
        return BeginResult::Failed;
    }
    m_fd = fd;
    // Locked like the file it will replace, for as long as this writer may still check it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_ok = true;
    if (like) {
        // fchown usually fails for a non-root user when the owner would change. m_ownerKept only
        // becomes false when the new file does not already carry the wanted owner and group.
        if (::fchown(fd, like->owner, like->group) != 0) {
            struct stat st {};
            m_ownerKept = ::fstat(fd, &st) == 0 && st.st_uid == like->owner &&
                          st.st_gid == like->group;
        }
        // chmod comes after chown because a chown can clear the set-user-ID and set-group-ID bits.
        // Doing it in this order keeps the original's bits.
        m_ok = ::fchmod(fd, like->mode & 07777) == 0;
    }
    if (m_ok && attributesOf)
        m_attributesKept = CopyExtendedAttributes(attributesOf->NativeHandle(), fd);
    return m_ok ? BeginResult::Ok : BeginResult::Failed;
}

bool CStagedFile::Append(std::string_view bytes) {
    if (!m_ok || m_fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_ok = false;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// fsyncs but keeps the descriptor open, unlike on Windows. ReadBack, ReadBackAt, Stamp and Commit
// all go on using it, and Commit requires m_fd >= 0.
bool CStagedFile::Finish() {
    if (m_fd < 0)
        return false;
    m_ok = ::fsync(m_fd) == 0 && m_ok;
    return m_ok;
}

// Linux only: starts writing the dirty pages back without waiting, so the later fsync in Finish
// has less left to wait for.
void CStagedFile::StartWriteback() {
#ifdef __linux__
    if (m_fd >= 0)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool CStagedFile::ReadBack(const ByteSink& sink, size_t chunk) const {
    return m_fd >= 0 && ReadPiecesFd(m_fd, sink, chunk);
}

bool CStagedFile::ReadBackAt(uint64_t offset, size_t size, std::string& bytes) const {
    bytes.resize(size);
    size_t done = 0;
    while (m_fd >= 0 && done < size) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of zero bytes means the file ended before size bytes, and gives false.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return done == size;
}

bool CStagedFile::Stamp(FileStamp& stamp) const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    StampFrom(st, stamp);
    return true;
}

bool CStagedFile::Commit(bool (*replace)(const std::string&, const std::string&),
                         std::string* displaced) {
    if (displaced)
        displaced->clear();
    if (!m_ok || m_fd < 0 || m_temp.empty())
        return false;
    bool done = false;
    // A given replace function takes precedence. When displaced is wanted, RENAME_EXCHANGE swaps
    // the two names atomically. If that fails, for example because nothing is at the target yet, a
    // plain rename overwrites the target.
    if (replace) {
        done = replace(m_temp, m_target);
    } else if (displaced && ::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(),
                                        RENAME_EXCHANGE) == 0) {
        // The file that was at the target now has the temporary name, and stays.
        *displaced = m_temp;
        done = true;
    } else {
        done = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    }
    if (!done)
        return false;
    m_temp.clear();
    m_committed = true;
    // The rename has happened; a failed folder flush only weakens durability after a power cut.
    SyncFolderOf(m_target);
    return true;
}

void CStagedFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // After Commit the descriptor belongs to the file now at the target. Closing it here does
        // not remove that file, because m_temp is already empty.
        m_fd = -1;
    }
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    m_ok = false;
}

#endif

// Swaps two names atomically and flushes the folder of b. Always false on Windows.
bool ExchangeNames(const std::string& a, const std::string& b) {
#ifdef _WIN32
    (void)a;
    (void)b;
    return false;
#else
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    SyncFolderOf(b);
    return true;
#endif
}

// Stamps whatever the path names now, without keeping it open.
bool StampOfPath(const std::string& path, FileStamp& stamp) {
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = StampHandle(h, stamp);
    CloseHandle(h);
    return ok;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    StampFrom(st, stamp);
    return true;
#endif
}

unsigned long CurrentProcessId() {
    return ProcessId();
}

bool ProcessIsRunning(unsigned long pid) {
    return ProcessRuns(pid);
}

// Looks for files named ".<name>.azimbra-<pid>-<n>.tmp" beside the target. For example,
// ".run.csv.azimbra-4242-7.tmp" is removed when process 4242 is not running. Returns how many were
// removed, and an error while listing the folder just ends the scan.
int RemoveStaleTemporaries(const std::string& target) {
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    int removed = 0;
    std::filesystem::directory_iterator it(FolderOf(target), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must carry the prefix and end in ".tmp", and be long enough for both.
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 4 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        char* end = nullptr;
        const unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 10);
        // The name is skipped when no number follows the prefix, when the number is not followed
        // by '-', or when it is 0.
        if (end == name.c_str() + prefix.size() || *end != '-' || pid == 0)
            continue;
        // Temporaries of this process, or of any process that is still running, are left alone.
        if (pid == ProcessId() || ProcessRuns(pid))
            continue;
        std::error_code gone;
        if (std::filesystem::remove(it->path(), gone))
            ++removed;
    }
    return removed;
}

std::string GetStateFolder(bool create) {
    std::string base;
#ifdef _WIN32
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
        base = local;
#else
    // Only an absolute XDG_STATE_HOME is used. Otherwise HOME + "/.local/state" is the base, and
    // without either the result is empty.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/state";
#endif
    if (base.empty())
        return {};
    const std::filesystem::path company = std::filesystem::path(base) / "Corvane Instruments";
    const std::filesystem::path folder = company / GetExecutableName();
    std::error_code ec;
    // With create false the function only reports a folder that already exists. It returns empty
    // otherwise.
    if (!create)
        return std::filesystem::is_directory(folder, ec) ? folder.string() : std::string();
#ifdef _WIN32
    std::filesystem::create_directories(folder, ec);
#else
    // Backups hold other people's measurements: the folders are their owner's alone, also when
    // an earlier version made them with the umask's bits.
    std::filesystem::create_directories(std::filesystem::path(base).parent_path(), ec);
    ::mkdir(base.c_str(), 0700); // a missing XDG state home is made private to its user
    for (const std::filesystem::path& ours : {company, folder}) {
        ::mkdir(ours.c_str(), 0700);
        struct stat st {};
        // lstat, so a symbolic link is never followed or changed. Only real directories owned by
        // the effective user are tightened to 0700.
        if (::lstat(ours.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 07777) != 0700)
            ::chmod(ours.c_str(), 0700);
    }
#endif
    return std::filesystem::is_directory(folder, ec) ? folder.string() : std::string();
}

} // namespace azimbra

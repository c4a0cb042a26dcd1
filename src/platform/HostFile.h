// Changing another program's file in place of it: an advisory lock held for the whole
// read-change-replace, the file's identity to notice a writer that does not lock, a new version
// staged beside the file (or, where its folder takes no new files, rewritten in place), and the
// per-user state folder for backups.
#pragma once
#include "platform/SafeFile.h" // ResolveLinks, FolderOf

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace azimbra {

// What tells one version of a file from another without reading it.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0; // the inode's change time: moves with every write, even one that puts
                           // the modification time back
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 1;
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    bool operator==(const FileStamp&) const = default;
};

// Receives a file's bytes piece by piece; false stops the reading.
using ByteSink = std::function<bool(std::string_view)>;

// An existing regular file, opened and locked against other writers that lock (a second copy of
// this program). A symbolic link is followed: the file it names is meant.
class CLockedFile {
public:
    enum class OpenResult { Ok, Missing, NotRegular, Busy, Failed };

    CLockedFile() = default;
    ~CLockedFile();
    CLockedFile(const CLockedFile&) = delete;
    CLockedFile& operator=(const CLockedFile&) = delete;

    // Opens for reading and, where allowed, writing, and waits up to `waitMs` for the lock. The
    // path is checked to still name the locked file once the lock is held (a writer that held
    // it may have replaced the file meanwhile).
    OpenResult Open(const std::string& path, int waitMs);
    void Close();

    const std::string& Target() const { return m_target; }
    bool Writable() const { return m_writable; }
    // The file as it now is through the open handle, and the file the path now names.
    bool Stamp(FileStamp& stamp) const;
    bool PathStamp(FileStamp& stamp) const;

    // The whole file into `bytes` (sized once from the file's length).
    bool ReadAll(std::string& bytes) const;
    // The whole file (from byte `from` on) in pieces of at most `chunk` bytes.
    bool ReadPieces(const ByteSink& sink, size_t chunk = 1 << 20, uint64_t from = 0) const;
    // `size` bytes from `offset` in pieces; false when fewer are there or the sink stops.
    bool ReadRange(uint64_t offset, uint64_t size, const ByteSink& sink,
                   size_t chunk = 1 << 20) const;
    // Writes at a byte offset; cuts the file to `size`; flushes it to the disk.
    bool WriteAt(uint64_t offset, std::string_view bytes);
    bool Truncate(uint64_t size);
    bool Sync();

    // The operating system's handle (a descriptor on POSIX), for copying what belongs to it.
    intptr_t NativeHandle() const;

private:
    std::string m_target;
    bool m_writable = false;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// A new version of a file written to a temporary file beside it and put in its place in one
// step. The temporary file carries this process's id, so that one left by a process that died can
// be told from one in use (RemoveStaleTemporaries). It stays open and locked against other copies
// of this program until the object goes, so that once in place it is still this writer's to check.
class CStagedFile {
public:
    enum class BeginResult { Ok, FolderRefused, Failed };

    CStagedFile() = default;
    ~CStagedFile(); // removes the temporary file unless committed
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;

    // Creates the temporary file for `target`. With `like`, the new file takes its mode, and its
    // owner and group where this process may give them (OwnerKept tells); it is never readable by
    // anyone the mode does not allow, not even while it is being made. With `attributesOf`, it
    // also takes every extended attribute of that file, its access control list among them
    // (AttributesKept tells).
    BeginResult Begin(const std::string& target, const FileStamp* like = nullptr,
                      const CLockedFile* attributesOf = nullptr);
    bool Append(std::string_view bytes);
    // Flushes the new file to the disk.
    bool Finish();
    // Asks the system to start writing what was appended so far to the disk, without waiting,
    // so that Finish has little left to wait for. Where it cannot, nothing happens.
    void StartWriteback();
    bool ReadBack(const ByteSink& sink, size_t chunk = 1 << 20) const;
    // `size` bytes of the new file from `offset` into `bytes`; false when fewer are there.
    bool ReadBackAt(uint64_t offset, size_t size, std::string& bytes) const;
    // The new file as it now is (also once it is in the target's place).
    bool Stamp(FileStamp& stamp) const;
    // Puts the new file in the target's place (`replace` instead of the ordinary rename, for
    // tests) and flushes the folder. False leaves the target as it was. With `displaced`, the
    // file that was at the target is not removed: the two swap names in one step, and its path
    // (the temporary name) is returned there; empty where the system cannot swap names, and the
    // file that was there is then gone.
    bool Commit(bool (*replace)(const std::string& from, const std::string& to) = nullptr,
                std::string* displaced = nullptr);
    void Discard();

    bool OwnerKept() const { return m_ownerKept; }
    bool AttributesKept() const { return m_attributesKept; }
    const std::string& TempPath() const { return m_temp; }

private:
    std::string m_target;
    std::string m_temp;
    bool m_ownerKept = true;
    bool m_attributesKept = true;
    bool m_committed = false;
    bool m_ok = false;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Removes temporary files that CStagedFile made for `target` in processes that no longer run.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::string& target);

// Swaps the names of two files in one step; false where the system cannot (the files then keep
// their names).
bool ExchangeNames(const std::string& a, const std::string& b);

// The file a path now names, without opening it; false when there is none.
bool StampOfPath(const std::string& path, FileStamp& stamp);

// This process's id, and whether a process with that id still runs.
unsigned long CurrentProcessId();
bool ProcessIsRunning(unsigned long pid);

// The per-user folder for state worth keeping across runs (backups and the intent records of
// in-place writes): XDG_STATE_HOME (default ~/.local/state) on Linux, the local application-data
// folder on Windows, followed by "Corvane Instruments" and the executable's name. Created on
// demand (unless `create` is false: then empty when it is not there), and on POSIX open to its
// owner alone (0700); empty when unknown.
std::string GetStateFolder(bool create = true);

} // namespace azimbra

// The journaled in-place write and its recovery. The intent record names the file (path, device,
// inode), the original's size and a hash of its bytes, the backup that holds them, and the edits;
// with the backup it tells what the file must become to be finished, and what it was.
#include "output/InPlaceWrite.h"

#include "platform/DurableFile.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace azimbra {
namespace {

constexpr const char* kJournalHeader = "azimbra in-place write 1\n";
constexpr const char* kJournalExtension = ".journal";
constexpr const char* kBackupExtension = ".backup";
constexpr const char* kKeptExtension = ".kept";

std::atomic<unsigned> g_journalCounter{0};

// A 64-bit hash of a file's bytes, word by word: tells a backup that is not what was read.
uint64_t ContentHash(std::string_view bytes) {
    uint64_t h = 0x243F6A8885A308D3ull ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    uint64_t last = 0;
    std::memcpy(&last, bytes.data() + i, bytes.size() - i);
    h = (h ^ last) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

struct Journal {
    std::string path; // of the intent record itself
    unsigned long pid = 0;
    bool restoring = false; // the write was being undone, not finished
    uint64_t device = 0, inode = 0, size = 0, hash = 0;
    std::string target, backup;
    std::vector<Edit> edits;
};

std::string Serialize(const Journal& j) {
    char line[160];
    std::string out = kJournalHeader;
    std::snprintf(line, sizeof line,
                  "pid %lu\nphase %s\ndevice %" PRIu64 "\ninode %" PRIu64 "\nsize %" PRIu64
                  "\nhash %" PRIx64 "\n",
                  j.pid, j.restoring ? "restore" : "apply", j.device, j.inode, j.size, j.hash);
    out += line;
    out += "target " + std::to_string(j.target.size()) + "\n" + j.target + "\n";
    out += "backup " + std::to_string(j.backup.size()) + "\n" + j.backup + "\n";
    out += "edits " + std::to_string(j.edits.size()) + "\n";
    for (const Edit& e : j.edits) {
        std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %zu\n", e.at, e.remove,
                      e.insert.size());
        out += line;
        out += e.insert + "\n";
    }
    return out + "end\n";
}

// Reads what Serialize wrote; false on anything else.
class CJournalReader {
public:
    explicit CJournalReader(std::string_view text) : m_text(text) {}

    bool Line(std::string& line) {
        const size_t end = m_text.find('\n', m_at);
        if (end == std::string_view::npos)
            return false;
        line.assign(m_text.substr(m_at, end - m_at));
        m_at = end + 1;
        return true;
    }
    bool Number(const char* key, uint64_t& value, int base = 10) {
        std::string line;
        const std::string prefix = std::string(key) + " ";
        if (!Line(line) || line.rfind(prefix, 0) != 0)
            return false;
        char* end = nullptr;
        value = std::strtoull(line.c_str() + prefix.size(), &end, base);
        return end != line.c_str() + prefix.size() && *end == '\0';
    }
    bool Bytes(uint64_t size, std::string& out) {
        if (m_at + size + 1 > m_text.size() || m_text[m_at + size] != '\n')
            return false;
        out.assign(m_text.substr(m_at, size));
        m_at += size + 1;
        return true;
    }
    bool Sized(const char* key, std::string& out) {
        uint64_t size = 0;
        return Number(key, size) && Bytes(size, out);
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

bool Parse(std::string_view text, Journal& j) {
    if (text.rfind(kJournalHeader, 0) != 0)
        return false;
    CJournalReader r(text.substr(std::strlen(kJournalHeader)));
    uint64_t pid = 0, count = 0;
    std::string phase;
    if (!r.Number("pid", pid) || !r.Line(phase) ||
        (phase != "phase apply" && phase != "phase restore") || !r.Number("device", j.device) ||
        !r.Number("inode", j.inode) || !r.Number("size", j.size) || !r.Number("hash", j.hash, 16) ||
        !r.Sized("target", j.target) || !r.Sized("backup", j.backup) || !r.Number("edits", count))
        return false;
    j.pid = static_cast<unsigned long>(pid);
    j.restoring = phase == "phase restore";
    for (uint64_t i = 0; i < count; ++i) {
        std::string line;
        Edit e;
        uint64_t size = 0;
        if (!r.Line(line) ||
            std::sscanf(line.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNu64, &e.at, &e.remove,
                        &size) != 3 ||
            !r.Bytes(size, e.insert))
            return false;
        if (!j.edits.empty() && e.at < j.edits.back().at + j.edits.back().remove)
            return false;
        j.edits.push_back(std::move(e));
    }
    std::string end;
    return r.Line(end) && end == "end" && !j.edits.empty() &&
           j.edits.back().at + j.edits.back().remove <= j.size;
}

// The intent records in the state folder. Without `ofLiveWriters`, those of running programs
// other than this one are left out: they are most likely at work and hold the file's lock (a
// writer that holds the lock was found by taking it, and its records are all stale).
std::vector<Journal> Journals(bool ofLiveWriters) {
    std::vector<Journal> found;
    const std::string folder = GetStateFolder(false);
    if (folder.empty())
        return found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() != kJournalExtension)
            continue;
        std::string text;
        Journal j;
        if (!ReadFileBytes(it->path().string(), text) || !Parse(text, j))
            continue;
        if (!ofLiveWriters && j.pid != CurrentProcessId() && ProcessIsRunning(j.pid))
            continue;
        j.path = it->path().string();
        found.push_back(std::move(j));
    }
    return found;
}

// "<state>/<name>.<pid>-<n>": the intent record and the backup take this with their extension.
std::string JournalBase(const std::string& folder, const std::string& target) {
    const std::string name = std::filesystem::path(target).filename().string();
    return (std::filesystem::path(folder) /
            (name + "." + std::to_string(CurrentProcessId()) + "-" +
             std::to_string(++g_journalCounter)))
        .string();
}

// The new file from `from` (the first edit) on.
std::string TailFrom(std::string_view original, const std::vector<Edit>& edits, uint64_t from) {
    std::string tail;
    tail.reserve(static_cast<size_t>(NewSize(original, edits) - from));
    uint64_t position = 0;
    ForEachPiece(original, edits, [&](std::string_view piece) {
        if (position + piece.size() > from)
            tail.append(piece.substr(position < from ? static_cast<size_t>(from - position) : 0));
        position += piece.size();
        return true;
    });
    return tail;
}

// Makes the file `bytes`, of which its first `from` bytes already are: writes the rest, cuts it to
// length, flushes it and reads it back.
bool Rewrite(CLockedFile& file, std::string_view bytes, uint64_t from) {
    return file.WriteAt(from, bytes.substr(static_cast<size_t>(from))) &&
           file.Truncate(bytes.size()) && file.Sync() && HoldsExactly(file, bytes);
}

// A backup no longer watched over by an intent record: renamed so that it is never taken for a
// stray one and removed; its new path.
std::string Keep(const std::string& backup) {
    std::string kept = backup;
    if (kept.size() > std::strlen(kBackupExtension))
        kept.replace(kept.size() - std::strlen(kBackupExtension), std::string::npos,
                     kKeptExtension);
    std::error_code ec;
    std::filesystem::rename(backup, kept, ec);
    return ec ? backup : kept;
}

// Whether `current` is a state the interrupted write can have left: the original's bytes before
// `from`, and from there on each byte the new file's or the original's, at a length between theirs.
bool PartOfTheWrite(std::string_view current, std::string_view original, std::string_view tail,
                    uint64_t from) {
    const size_t newSize = static_cast<size_t>(from) + tail.size();
    if (current.size() < std::min(original.size(), newSize) ||
        current.size() > std::max(original.size(), newSize) ||
        current.compare(0, static_cast<size_t>(from), original.substr(0, static_cast<size_t>(from))) != 0)
        return false;
    for (size_t i = static_cast<size_t>(from); i < current.size(); ++i) {
        const bool asNew = i < newSize && current[i] == tail[i - static_cast<size_t>(from)];
        const bool asOld = i < original.size() && current[i] == original[i];
        if (!asNew && !asOld)
            return false;
    }
    return true;
}

QaQcRecovery RecoverOne(const Journal& j, CLockedFile& file) {
    QaQcRecovery r;
    r.target = j.target;
    const auto settle = [&](QaQcRecovery::Result result) {
        r.result = result;
        if (result == QaQcRecovery::Result::Completed || result == QaQcRecovery::Result::Restored) {
            RemoveDurably(j.path);
            RemoveDurably(j.backup);
        } else if (result == QaQcRecovery::Result::LeftAlone) {
            r.kept = Keep(j.backup);
            RemoveDurably(j.path);
        } else {
            r.kept = j.backup; // the intent record stays: the next start tries again
        }
        return r;
    };
    FileStamp now;
    if (!file.Stamp(now) || now.device != j.device || now.inode != j.inode)
        return settle(QaQcRecovery::Result::LeftAlone); // another file at the path now
    std::string original, current;
    if (!ReadFileBytes(j.backup, original) || original.size() != j.size ||
        ContentHash(original) != j.hash || !file.ReadAll(current))
        return settle(QaQcRecovery::Result::Failed);
    const uint64_t from = j.edits.front().at;
    const std::string tail = TailFrom(original, j.edits, from);
    if (!PartOfTheWrite(current, original, tail, from))
        return settle(QaQcRecovery::Result::LeftAlone); // changed since by someone else
    if (j.restoring)
        return settle(current == original || Rewrite(file, original, from)
                          ? QaQcRecovery::Result::Restored
                          : QaQcRecovery::Result::Failed);
    std::string finished = original.substr(0, static_cast<size_t>(from)) + tail;
    original.clear();
    return settle(current == finished || Rewrite(file, finished, from)
                      ? QaQcRecovery::Result::Completed
                      : QaQcRecovery::Result::Failed);
}

// Backups and half-written state files of programs no longer running that no intent record
// names: their write died before it touched the file.
void RemoveStrayStateFiles(const std::vector<Journal>& journals) {
    const std::string folder = GetStateFolder(false);
    if (folder.empty())
        return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path path = it->path();
        const std::string extension = path.extension().string();
        if (extension != kBackupExtension && extension != ".part")
            continue;
        bool named = false;
        for (const Journal& j : journals)
            named = named || path.string() == j.backup;
        // "<name>.<pid>-<n>" before the extension(s).
        std::string stem = path.stem().string();
        if (extension == ".part")
            stem = std::filesystem::path(stem).stem().string();
        const size_t dot = stem.rfind('.');
        const unsigned long pid =
            dot == std::string::npos ? 0 : std::strtoul(stem.c_str() + dot + 1, nullptr, 10);
        if (named || pid == 0 || pid == CurrentProcessId() || ProcessIsRunning(pid))
            continue;
        std::error_code gone;
        std::filesystem::remove(path, gone);
    }
}

} // namespace

bool StepAllowed(const QaQcHooks& hooks, QaQcStep step, int attempt) {
    return !hooks.at || hooks.at(step, attempt);
}

bool ReadsExactly(const std::function<bool(const ByteSink&)>& read, std::string_view bytes) {
    uint64_t at = 0;
    const bool same = read([&](std::string_view piece) {
        if (at + piece.size() > bytes.size() ||
            std::memcmp(bytes.data() + at, piece.data(), piece.size()) != 0)
            return false;
        at += piece.size();
        return true;
    });
    return same && at == bytes.size();
}

bool HoldsExactly(const CLockedFile& file, std::string_view bytes) {
    return ReadsExactly([&](const ByteSink& sink) { return file.ReadPieces(sink); }, bytes);
}

bool StillAsRead(const CLockedFile& file, std::string_view original, const FileStamp& read) {
    FileStamp now, named;
    return file.Stamp(now) && file.PathStamp(named) && now == read &&
           named.inode == read.inode && named.device == read.device &&
           HoldsExactly(file, original);
}

Applied WriteInPlace(CLockedFile& file, const std::string& original, const FileStamp& read,
                     const Plan& plan, const QaQcHooks& hooks, int attempt, QaQcReport& report) {
    report.inPlace = true;
    if (!file.Writable()) {
        report.detail = "the file is not writable";
        return Applied::Failed;
    }
    const std::string folder = GetStateFolder();
    if (folder.empty()) {
        report.detail = "there is no state folder for a backup of the original";
        return Applied::Failed;
    }
    Journal j;
    const std::string base = JournalBase(folder, file.Target());
    j.path = base + kJournalExtension;
    j.backup = base + kBackupExtension;
    j.pid = CurrentProcessId();
    j.device = read.device;
    j.inode = read.inode;
    j.size = original.size();
    j.hash = ContentHash(original);
    j.target = file.Target();
    j.edits = plan.edits;
    const auto clear = [&] {
        RemoveDurably(j.path);
        RemoveDurably(j.backup);
    };

    // Nobody may read the backup who may not read the original.
    if (!WriteDurableFile(j.backup, {original}, read.mode & 0600) ||
        !StepAllowed(hooks, QaQcStep::BackupWritten, attempt)) {
        clear();
        report.detail = "no backup of the original could be made in the state folder";
        return Applied::Failed;
    }
    if (!WriteDurableFile(j.path, {Serialize(j)}, 0600) ||
        !StepAllowed(hooks, QaQcStep::JournalWritten, attempt)) {
        clear();
        report.detail = "no intent record could be made in the state folder";
        return Applied::Failed;
    }
    if (!StepAllowed(hooks, QaQcStep::BeforeTail, attempt) || !StillAsRead(file, original, read)) {
        clear();
        return Applied::Changed;
    }

    // The new file from the first edit on, piece by piece; the bytes before it stay as they are.
    const uint64_t from = plan.edits.front().at;
    const uint64_t half = from + (NewSize(original, plan.edits) - from) / 2;
    uint64_t position = 0;
    bool ok = ForEachPiece(original, plan.edits, [&](std::string_view piece) {
        const uint64_t end = position + piece.size();
        if (end > from) {
            const uint64_t start = std::max(position, from);
            std::string_view rest = piece.substr(static_cast<size_t>(start - position));
            uint64_t at = start;
            if (at < half && end >= half) {
                const std::string_view first = rest.substr(0, static_cast<size_t>(half - at));
                if (!file.WriteAt(at, first) ||
                    !StepAllowed(hooks, QaQcStep::TailHalfWritten, attempt))
                    return false;
                rest.remove_prefix(first.size());
                at = half;
            }
            if (!rest.empty() && !file.WriteAt(at, rest))
                return false;
        }
        position = end;
        return true;
    });
    ok = ok && file.Sync();
    FileStamp written;
    const bool stamped = ok && file.Stamp(written);
    ok = ok && StepAllowed(hooks, QaQcStep::TailWritten, attempt);
    bool readBack = false;
    if (ok) {
        CReadBackCheck check(original, plan.edits);
        readBack = file.ReadPieces([&](std::string_view piece) { return check(piece); }) &&
                   check.Equal();
    }
    if (readBack && StepAllowed(hooks, QaQcStep::Verified, attempt)) {
        RemoveDurably(j.path);
        StepAllowed(hooks, QaQcStep::JournalCleared, attempt);
        RemoveDurably(j.backup);
        // A last look: another program that wrote meanwhile gets the record in its version.
        FileStamp last, named;
        CReadBackCheck check(original, plan.edits);
        if (file.Stamp(last) && last == written && file.PathStamp(named) &&
            named.device == written.device && named.inode == written.inode &&
            file.ReadPieces([&](std::string_view piece) { return check(piece); }) && check.Equal())
            return Applied::Written;
        return Applied::Changed;
    }
    FileStamp now;
    if (ok && !readBack && stamped && file.Stamp(now) && !(now == written)) {
        // Another program wrote the file after us: what it wrote stays, and the next attempt
        // finds the record in it or enters it again.
        clear();
        return Applied::Changed;
    }
    // Undone: the intent record says so first, so that an interruption now is undone too.
    j.restoring = true;
    WriteDurableFile(j.path, {Serialize(j)}, 0600);
    StepAllowed(hooks, QaQcStep::Undoing, attempt);
    if (Rewrite(file, original, from)) {
        clear();
        report.detail = "the file could not be written in place; the original is back";
        return Applied::Failed;
    }
    report.backupPath = j.backup;
    report.detail = "the file could not be written in place nor put back; the original is kept "
                    "in " + j.backup + " and the next start of the program puts it back";
    return Applied::Failed;
}

std::vector<QaQcRecovery> RecoverInterruptedWritesOf(CLockedFile& file) {
    std::vector<QaQcRecovery> done;
    FileStamp stamp;
    if (!file.Stamp(stamp))
        return done;
    // This writer holds the file's lock: whoever wrote these records is no longer writing it.
    for (const Journal& j : Journals(true))
        if (j.target == file.Target() || (j.device == stamp.device && j.inode == stamp.inode))
            done.push_back(RecoverOne(j, file));
    return done;
}

std::vector<QaQcRecovery> RecoverInterruptedWrites() {
    std::vector<QaQcRecovery> done;
    const std::vector<Journal> journals = Journals(false);
    for (const Journal& j : journals) {
        CLockedFile file;
        switch (file.Open(j.target, 2000)) {
        case CLockedFile::OpenResult::Ok:
            done.push_back(RecoverOne(j, file));
            break;
        case CLockedFile::OpenResult::Busy:
            break; // a copy of the program writes it now, and settles this when it does
        default: {
            QaQcRecovery gone;
            gone.target = j.target;
            gone.result = QaQcRecovery::Result::LeftAlone;
            gone.kept = Keep(j.backup);
            RemoveDurably(j.path);
            done.push_back(gone);
        }
        }
    }
    RemoveStrayStateFiles(Journals(true));
    return done;
}

} // namespace azimbra

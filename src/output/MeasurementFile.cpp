// Entering result items into the host program's measurement file by inserting bytes, never by
// printing the host's document again, and never over a change that another program made.
#include "output/MeasurementFile.h"

#include "output/HostXml.h"
#include "output/InPlaceWrite.h"
#include "output/QaQcRecord.h"
#include "output/SpeculativeCopy.h"
#include "platform/DurableFile.h"
#include "platform/HostFile.h"

#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

namespace azimbra {
namespace {

// Reads of the file for one record: the first, and one for each change by another program.
constexpr int kAttempts = 4;

// A version of the file that the record goes into: read through a file this writer holds open
// and locked. It is at the path, or lies at a temporary name beside it where the swap of names
// that put a new version in place moved it.
struct Version {
    const CLockedFile* locked = nullptr;
    const CStagedFile* staged = nullptr; // this writer's own earlier new version
    std::string aside;                   // its temporary name; empty while at the path

    bool Stamp(FileStamp& stamp) const {
        return locked ? locked->Stamp(stamp) : staged && staged->Stamp(stamp);
    }
    bool Read(const ByteSink& sink) const {
        return locked ? locked->ReadPieces(sink) : staged && staged->ReadBack(sink);
    }
    // Exactly these bytes, and nothing else. A file held open is compared in two halves at once.
    bool Holds(std::string_view bytes) const {
        FileStamp now;
        if (locked && (!locked->Stamp(now) || now.size != bytes.size()))
            return false;
        if (locked && bytes.size() >= (4u << 20)) {
            const size_t half = bytes.size() / 2;
            const auto same = [this, bytes](size_t from, size_t to) {
                size_t at = from;
                return locked->ReadRange(from, to - from, [&](std::string_view piece) {
                    const bool equal = std::memcmp(bytes.data() + at, piece.data(), piece.size()) == 0;
                    at += piece.size();
                    return equal;
                });
            };
            auto first = std::async(std::launch::async, same, size_t{0}, half);
            const bool second = same(half, bytes.size());
            return first.get() && second && HoldsNothingPast(bytes.size());
        }
        return ReadsExactly([this](const ByteSink& sink) { return Read(sink); }, bytes);
    }

    // Nothing after `size` bytes: the file did not grow while it was compared.
    bool HoldsNothingPast(uint64_t size) const {
        FileStamp now;
        return Stamp(now) && now.size == size;
    }
};

// Guesses where the record goes once the part read shows it: Project's first QA_QC has ended, or
// Site_Discharge has ended with no QA_QC before it. Only what comes later can prove it wrong.
void GuessRecordPlace(CSpeculativeCopy& copy, std::string_view bytes, const HostXml& soFar,
                      const std::vector<ResultItem>& items) {
    const bool shown = soFar.project.found && (soFar.qaqc.found
                                                    ? soFar.qaqc.end != 0
                                                    : soFar.site.found && soFar.site.end != 0);
    if (!shown)
        return;
    const Plan plan = MakePlan(bytes, soFar, items);
    if (plan.result == PlanResult::Ready)
        copy.Guess(plan.edits);
}

// One pass over the file: its bytes, and what the parser makes of them. With `early`, the new
// version is written into it meanwhile, on a guess (`copy` carries it out).
bool ReadAndParse(const Version& version, std::string& bytes, FileStamp& stamp, HostXml& xml,
                  CStagedFile* early, const std::vector<ResultItem>& items,
                  std::unique_ptr<CSpeculativeCopy>& copy) {
    if (!version.Stamp(stamp))
        return false;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(stamp.size) + 1);
    if (early)
        copy = std::make_unique<CSpeculativeCopy>(*early, bytes.data());
    CHostXmlReader reader(true);
    bool parsing = true;
    const bool read = version.Read([&](std::string_view piece) {
        // A file that grew while read would move the bytes under the copy.
        if (copy && bytes.size() + piece.size() > bytes.capacity())
            copy.reset();
        bytes.append(piece);
        // A file the parser has given up on is not read further: it will not be changed.
        parsing = parsing && reader.Feed(piece);
        if (copy && parsing) {
            copy->Arrived(bytes.size());
            if (!copy->Guessed())
                GuessRecordPlace(*copy, bytes, reader.SoFar(), items);
        }
        return parsing;
    });
    xml = reader.Finish();
    return read || !parsing;
}

QaQcOutcome OutcomeOf(XmlForm form) {
    switch (form) {
    case XmlForm::Usable:
        return QaQcOutcome::Written;
    case XmlForm::Unsupported:
        return QaQcOutcome::UnsafeToRewrite;
    case XmlForm::OtherRoot:
        return QaQcOutcome::ForeignXml;
    case XmlForm::NotXml:
        break;
    }
    return QaQcOutcome::NotMeasurementFile;
}

// One record into one file: the attempts, and the versions of the file met on the way.
class CRecordWrite {
public:
    CRecordWrite(CLockedFile& file, const std::vector<ResultItem>& items, const QaQcHooks& hooks,
                 QaQcReport& report)
        : m_items(items), m_hooks(hooks), m_report(report), m_file(&file) {
        m_source.locked = m_file;
    }

    void Run() {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            m_report.attempts = attempt + 1;
            if (Attempt(attempt))
                return;
        }
        End(QaQcOutcome::ChangedByAnother,
            "another program kept changing the file while the record was added");
    }

private:
    // One read of the newest version and one try to put the record into it; true when the write
    // has come to its end either way.
    bool Attempt(int attempt) {
        // Shared with our new version once it is in place, which is checked against it later.
        const auto bytes = std::make_shared<std::string>();
        const std::string& original = *bytes;
        FileStamp read;
        HostXml xml;
        std::unique_ptr<CStagedFile> early = EarlyNewFile();
        std::unique_ptr<CSpeculativeCopy> copy;
        if (!ReadAndParse(m_source, *bytes, read, xml, early.get(), m_items, copy))
            return End(QaQcOutcome::SaveFailed, "the file could not be read");
        if (xml.form != XmlForm::Usable)
            return End(OutcomeOf(xml.form), xml.problem);
        const Plan plan = MakePlan(original, xml, m_items);
        switch (plan.result) {
        case PlanResult::NoProject:
            return End(QaQcOutcome::NoProject);
        case PlanResult::NoSiteDischarge:
            return End(QaQcOutcome::NoSiteDischarge);
        case PlanResult::NothingToAdd:
            return End(QaQcOutcome::Written);
        case PlanResult::Ready:
            break;
        }
        // After a change noticed late, the version at the path may be one that another program
        // made from ours: the record is in it already.
        if (attempt > 0 && m_source.aside.empty() && RecordAlreadyIn(xml, plan))
            return End(QaQcOutcome::Written);
        if (!ChangedStretchReadsBack(original, xml, plan))
            return End(QaQcOutcome::SaveFailed, "the record would not read back as intended");
        if (!StepAllowed(m_hooks, QaQcStep::Read, attempt))
            return End(QaQcOutcome::SaveFailed, "the file could not be read");
        const bool copied = copy && copy->Finish(plan.edits, original.size());
        copy.reset();
        if (copied && read.links == 1)
            return ThroughNewFile(std::move(early), bytes, read, plan, attempt, true);
        early.reset();

        const bool atPath = m_source.aside.empty() && !m_unnamed && m_source.locked == m_file;
        // Renaming a new file over one with other hard links would part it from them.
        if (atPath && read.links > 1)
            return InPlace(original, read, plan, attempt);
        // A rename would bypass the file's own protection.
        if (atPath && !m_file->Writable())
            return End(QaQcOutcome::SaveFailed, "the file is not writable");
        auto staged = std::make_unique<CStagedFile>();
        switch (staged->Begin(m_file->Target(), &read, m_source.locked)) {
        case CStagedFile::BeginResult::FolderRefused:
            if (atPath)
                return InPlace(original, read, plan, attempt);
            return End(QaQcOutcome::SaveFailed, "no new file could be made beside it");
        case CStagedFile::BeginResult::Failed:
            return End(QaQcOutcome::SaveFailed, "no new file could be made beside it");
        case CStagedFile::BeginResult::Ok:
            break;
        }
        // What the new file cannot keep (another owner, an access control list or extended
        // attribute this process may not set) the file itself keeps when written in place.
        if (!staged->OwnerKept() || !staged->AttributesKept()) {
            staged->Discard();
            if (atPath)
                return InPlace(original, read, plan, attempt);
            return End(QaQcOutcome::SaveFailed, "a new file could not keep what the file is");
        }
        return ThroughNewFile(std::move(staged), bytes, read, plan, attempt, false);
    }

    // A new file begun before the file is read, where it will most likely take the file's place
    // (one name, writable, a folder that takes new files, owner and attributes it can keep): the
    // new version is then written while the original is parsed.
    std::unique_ptr<CStagedFile> EarlyNewFile() const {
        FileStamp now;
        if (!m_source.aside.empty() || m_unnamed || m_source.locked != m_file ||
            !m_file->Writable() || !m_file->Stamp(now) || now.links != 1)
            return nullptr;
        auto staged = std::make_unique<CStagedFile>();
        if (staged->Begin(m_file->Target(), &now, m_file) != CStagedFile::BeginResult::Ok ||
            !staged->OwnerKept() || !staged->AttributesKept())
            return nullptr;
        return staged;
    }

    bool InPlace(const std::string& original, const FileStamp& read, const Plan& plan,
                 int attempt) {
        switch (WriteInPlace(*m_file, original, read, plan, m_hooks, attempt, m_report)) {
        case Applied::Written:
            return End(QaQcOutcome::Written);
        case Applied::Failed:
            return End(QaQcOutcome::SaveFailed, m_report.detail);
        case Applied::Changed:
            break;
        }
        return !FollowPath();
    }

    // `written`: the new version is in `staged` already, each piece read back as it was written.
    bool ThroughNewFile(std::unique_ptr<CStagedFile> staged,
                        const std::shared_ptr<std::string>& bytes, const FileStamp& read,
                        const Plan& plan, int attempt, bool written) {
        const std::string& original = *bytes;
        if (!written && !ForEachPiece(original, plan.edits, [&](std::string_view piece) {
                return staged->Append(piece);
            }))
            return End(QaQcOutcome::SaveFailed, "the new file could not be written (full disk?)");
        if (!staged->Finish())
            return End(QaQcOutcome::SaveFailed, "the new file could not be written (full disk?)");
        CReadBackCheck check(original, plan.edits);
        if ((!written && (!staged->ReadBack([&](std::string_view piece) { return check(piece); }) ||
                          !check.Equal())) ||
            !StepAllowed(m_hooks, QaQcStep::Staged, attempt))
            return End(QaQcOutcome::SaveFailed, "the new file did not read back as intended");

        // The version read, and our own one at the path from an earlier attempt, as they were. The
        // bytes of the version read are compared once the swap is done, which catches a change
        // made up to that moment.
        if (!SourceAsRead(original, read, false))
            return !FollowPath();
        if (m_placed && !PlacedStands())
            return !TakeOverPath();
        if (!StepAllowed(m_hooks, QaQcStep::BeforeReplace, attempt))
            return End(QaQcOutcome::SaveFailed, "the new file could not be put in place");
        std::string displaced;
        if (!staged->Commit(m_hooks.replace, &displaced))
            return End(QaQcOutcome::SaveFailed, "the new file could not be put in place");
        std::unique_ptr<Placed> previous = std::move(m_placed);
        m_placed = std::make_unique<Placed>(std::move(staged), bytes, plan.edits);
        StepAllowed(m_hooks, QaQcStep::Replaced, attempt);
        if (displaced.empty())
            return AfterRename(original, read);
        return AfterSwap(displaced, std::move(previous), original, read);
    }

    // Our new version at the path, and what it holds.
    struct Placed {
        Placed(std::unique_ptr<CStagedFile> f, std::shared_ptr<std::string> b, std::vector<Edit> e)
            : file(std::move(f)), base(std::move(b)), edits(std::move(e)) {
            file->Stamp(stamp);
        }
        std::unique_ptr<CStagedFile> file;
        std::shared_ptr<std::string> base; // the version it was made from
        std::vector<Edit> edits;
        FileStamp stamp; // as it was when it took the file's place

        // Untouched since it took the file's place: every write moves the change time.
        bool AsPlaced() const {
            FileStamp now;
            return file->Stamp(now) && now.size == stamp.size &&
                   now.modifiedNs == stamp.modifiedNs && now.changedNs == stamp.changedNs;
        }

        bool Holds() const {
            CReadBackCheck check(*base, edits);
            return file->ReadBack([&](std::string_view piece) { return check(piece); }) &&
                   check.Equal();
        }
    };

    // The version read is still as it was: at its place, with its size and times, and with
    // `bytes` every byte.
    bool SourceAsRead(std::string_view original, const FileStamp& read, bool bytes = true) const {
        FileStamp now, named;
        if (!m_source.Stamp(now) || now.size != read.size || now.modifiedNs != read.modifiedNs ||
            now.changedNs != read.changedNs)
            return false;
        const std::string& place = m_source.aside.empty() ? m_file->Target() : m_source.aside;
        return (m_unnamed || (StampOfPath(place, named) && named.device == read.device &&
                              named.inode == read.inode)) &&
               (!bytes || m_source.Holds(original));
    }

    // Where the system cannot swap names: the new file has replaced the one read, which this
    // writer still holds open. Unchanged, the record is written; changed meanwhile, its newest
    // bytes get the record next.
    bool AfterRename(std::string_view original, const FileStamp& read) {
        FileStamp now;
        if (m_source.Stamp(now) && now.size == read.size && now.modifiedNs == read.modifiedNs &&
            m_source.Holds(original))
            return Settle();
        m_unnamed = true;
        return false;
    }

    // Our version is at the path, as it was put there.
    bool PlacedStands() const {
        FileStamp mine, named;
        return m_placed && m_placed->file->Stamp(mine) &&
               StampOfPath(m_file->Target(), named) && mine.device == named.device &&
               mine.inode == named.inode && m_placed->AsPlaced();
    }

    // The version read is taken care of; the write is done if ours still stands at the path.
    // Otherwise another program wrote the path after the swap: its version is the newest, and
    // the next attempt finds the record in it or enters it.
    bool Settle() {
        if (PlacedStands())
            return End(QaQcOutcome::Written);
        return !TakeOverPath();
    }

    // The swap put our new version at the path and moved what was there to `displaced`: the
    // version read (or our own earlier one), unless another program got a file of its own in
    // first.
    bool AfterSwap(const std::string& displaced, std::unique_ptr<Placed> previous,
                   std::string_view original, const FileStamp& read) {
        FileStamp there, expected;
        const bool sourceWasThere = m_source.aside.empty();
        const bool stamped = StampOfPath(displaced, there);
        if (sourceWasThere)
            m_source.Stamp(expected);
        else if (previous)
            previous->file->Stamp(expected);
        const bool asExpected =
            stamped && there.device == expected.device && there.inode == expected.inode;
        if (asExpected && sourceWasThere) {
            if (m_source.Holds(original) && read.size == there.size) {
                std::filesystem::remove(displaced);
                return Settle();
            }
            // Written to after the check, through a handle another program kept: its newest
            // bytes, now under the temporary name, get the record next.
            m_source.aside = displaced;
            return false;
        }
        if (asExpected && previous && previous->Holds()) {
            std::filesystem::remove(displaced); // our own earlier version, superseded
            if (SourceAsRead(original, read)) {
                DropAside();
                return Settle();
            }
            return false; // the version read changed once more: again from its newest bytes
        }
        // Another program's version was at the path (or ours, changed by another program): it
        // is the newest, and the record goes into it next. The one read is in ours already.
        if (!sourceWasThere)
            DropAside();
        if (asExpected && previous) {
            m_ownedStagedAside = std::move(previous->file);
            m_source = Version{nullptr, m_ownedStagedAside.get(), displaced};
            return false;
        }
        m_ownedAside = std::make_unique<CLockedFile>();
        if (m_ownedAside->Open(displaced, 0) != CLockedFile::OpenResult::Ok) {
            // Not to be read: back in place rather than lost.
            ExchangeNames(displaced, m_file->Target());
            m_placed.reset();
            return End(QaQcOutcome::ChangedByAnother,
                       "another program put its own file in place while the record was added");
        }
        m_source = Version{m_ownedAside.get(), nullptr, displaced};
        return false;
    }

    // The version read changed before anything of ours took its place: read it again, from the
    // path if another file is there now. False when the write has ended.
    bool FollowPath() {
        if (!m_source.aside.empty() || m_unnamed || m_source.locked != m_file)
            return true;
        FileStamp mine, named;
        if (m_file->Stamp(mine) && StampOfPath(m_file->Target(), named) &&
            mine.device == named.device && mine.inode == named.inode)
            return true;
        auto reopened = std::make_unique<CLockedFile>();
        if (reopened->Open(m_file->Target(), m_hooks.lockWaitMs) != CLockedFile::OpenResult::Ok) {
            End(QaQcOutcome::ChangedByAnother,
                "another program replaced the file while the record was added");
            return false;
        }
        m_reopened = std::move(reopened);
        m_file = m_reopened.get();
        m_source = Version{m_file, nullptr, {}};
        return true;
    }

    // Another program wrote the path after our version went there (into ours, or a file of its
    // own in its place): the path's is the newest and is read next. A version still aside that
    // changed since it was read is kept whole in the state folder. False when the write has ended.
    bool TakeOverPath() {
        KeepAside();
        DropAside();
        FileStamp mine, named;
        const bool oursThere = m_placed->file->Stamp(mine) &&
                               StampOfPath(m_file->Target(), named) &&
                               mine.device == named.device && mine.inode == named.inode;
        m_ownedPlaced = std::move(m_placed->file);
        m_placed.reset();
        if (oursThere) {
            m_source = Version{nullptr, m_ownedPlaced.get(), {}};
            return true;
        }
        m_source = Version{m_file, nullptr, {}};
        return FollowPath();
    }

    void KeepAside() {
        std::string bytes;
        if (m_source.aside.empty() && !m_unnamed)
            return;
        m_source.Read([&](std::string_view piece) {
            bytes.append(piece);
            return true;
        });
        const std::string folder = GetStateFolder();
        const std::string kept =
            folder + "/" + std::filesystem::path(m_file->Target()).filename().string() + "." +
            std::to_string(CurrentProcessId()) + ".kept";
        FileStamp stamp;
        m_source.Stamp(stamp);
        if (!folder.empty() && WriteDurableFile(kept, {bytes}, stamp.mode & 0600)) {
            m_report.backupPath = kept;
            DropAside();
        }
    }

    // The version moved aside is in the one at the path now (or kept): its name goes.
    void DropAside() {
        if (!m_source.aside.empty())
            std::filesystem::remove(m_source.aside);
        m_source.aside.clear();
        m_unnamed = false;
    }

    // Puts the newest version of another program back at the path where the record could not
    // go into it: nothing of its change may be lost.
    void PutBack() {
        if (!m_placed || (m_source.aside.empty() && !m_unnamed))
            return;
        if (!m_placed->Holds()) {
            KeepAside(); // the path's version changed too: both stay, one of them in the state folder
            return;
        }
        if (!m_source.aside.empty() && ExchangeNames(m_source.aside, m_file->Target())) {
            DropAside(); // our version, now at the temporary name
            m_placed.reset();
            return;
        }
        // Held open without a name: its bytes are written anew in our version's place.
        std::string bytes;
        FileStamp stamp;
        m_source.Stamp(stamp);
        m_source.Read([&](std::string_view piece) {
            bytes.append(piece);
            return true;
        });
        CStagedFile copy;
        if (copy.Begin(m_file->Target(), &stamp) == CStagedFile::BeginResult::Ok &&
            copy.Append(bytes) && copy.Finish() && copy.Commit()) {
            m_unnamed = false;
            m_placed.reset();
            return;
        }
        KeepAside();
    }

    bool End(QaQcOutcome outcome, const std::string& detail = {}) {
        if (outcome != QaQcOutcome::Written)
            PutBack();
        m_report.outcome = outcome;
        m_report.detail = outcome == QaQcOutcome::Written ? std::string() : detail;
        if (outcome == QaQcOutcome::ChangedByAnother && !m_report.backupPath.empty())
            m_report.detail += "; its version that could not stay in place is kept in " +
                               m_report.backupPath;
        return true;
    }

    const std::vector<ResultItem>& m_items;
    const QaQcHooks& m_hooks;
    QaQcReport& m_report;
    CLockedFile* m_file;                   // the file at the path when this writer opened it
    std::unique_ptr<CLockedFile> m_reopened; // the one there after another program replaced it
    Version m_source;                      // the version the next attempt reads
    bool m_unnamed = false;                // m_source lost its name to a plain rename
    std::unique_ptr<Placed> m_placed;      // our new version at the path, once there
    std::unique_ptr<CLockedFile> m_ownedAside;
    std::unique_ptr<CStagedFile> m_ownedStagedAside;
    std::unique_ptr<CStagedFile> m_ownedPlaced;
};

} // namespace

bool QaQcSucceeded(QaQcOutcome outcome) {
    return outcome == QaQcOutcome::Written;
}

const char* QaQcOutcomeName(QaQcOutcome outcome) {
    switch (outcome) {
    case QaQcOutcome::Written:
        return "written";
    case QaQcOutcome::NoProject:
        return "no Project element";
    case QaQcOutcome::NoSiteDischarge:
        return "no Site_Discharge element";
    case QaQcOutcome::NotMeasurementFile:
        return "not a measurement file";
    case QaQcOutcome::ForeignXml:
        return "XML of another kind";
    case QaQcOutcome::UnsafeToRewrite:
        return "unsafe to rewrite";
    case QaQcOutcome::ChangedByAnother:
        return "changed by another program";
    case QaQcOutcome::Locked:
        return "locked by another copy";
    case QaQcOutcome::SaveFailed:
        return "save failed";
    }
    return "unknown";
}

const char* QaQcStepName(QaQcStep step) {
    switch (step) {
    case QaQcStep::Read:
        return "read";
    case QaQcStep::Staged:
        return "staged";
    case QaQcStep::BeforeReplace:
        return "before replace";
    case QaQcStep::Replaced:
        return "replaced";
    case QaQcStep::BackupWritten:
        return "backup written";
    case QaQcStep::JournalWritten:
        return "journal written";
    case QaQcStep::BeforeTail:
        return "before tail";
    case QaQcStep::TailHalfWritten:
        return "tail half written";
    case QaQcStep::TailWritten:
        return "tail written";
    case QaQcStep::Verified:
        return "verified";
    case QaQcStep::JournalCleared:
        return "journal cleared";
    case QaQcStep::Undoing:
        return "undoing";
    }
    return "unknown";
}

QaQcReport WriteQaQcRecordReport(const std::string& path, const std::vector<ResultItem>& items,
                                 const QaQcHooks& hooks) {
    QaQcReport report;
    if (path.empty())
        return report;
    RemoveStaleTemporaries(ResolveLinks(path));
    CLockedFile file;
    switch (file.Open(path, hooks.lockWaitMs)) {
    case CLockedFile::OpenResult::Ok:
        break;
    case CLockedFile::OpenResult::Busy:
        report.outcome = QaQcOutcome::Locked;
        return report;
    case CLockedFile::OpenResult::Failed:
        // There, but not to be read: what it holds is unknown, so nothing may go into it.
        report.outcome = QaQcOutcome::SaveFailed;
        report.detail = "the file could not be opened";
        return report;
    case CLockedFile::OpenResult::Missing:
    case CLockedFile::OpenResult::NotRegular:
        report.outcome = QaQcOutcome::NotMeasurementFile;
        return report;
    }
    // An in-place write to this file that was cut short is settled before anything else.
    report.recovered = RecoverInterruptedWritesOf(file);
    CRecordWrite(file, items, hooks, report).Run();
    return report;
}

QaQcOutcome WriteQaQcRecord(const std::string& path, const std::vector<ResultItem>& items,
                            ReplaceFileFn replace) {
    QaQcHooks hooks;
    hooks.replace = replace;
    return WriteQaQcRecordReport(path, items, hooks).outcome;
}

} // namespace azimbra

// Entering result items into the host program's measurement file by inserting bytes, never by
// printing the host's document again.
#include "output/MeasurementFile.h"

#include "output/HostXml.h"
#include "platform/HostFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace azimbra {
namespace {

// ---- the record's text ----

// Code points of a UTF-16 text, with what XML 1.0 cannot hold at all (NUL and other control
// characters, lone surrogates, U+FFFE, U+FFFF) replaced by U+FFFD.
std::vector<char32_t> XmlCodePoints(const std::u16string& text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        out.push_back(allowed ? c : 0xFFFD);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Plain ASCII, whatever the file's declared encoding: every character outside ASCII and every
// line end as a numeric reference (a line end written as such would be normalised by readers,
// a CR lost altogether).
std::string XmlText(const std::u16string& text) {
    std::string out;
    for (char32_t c : XmlCodePoints(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            if (c < 0x80)
                out.push_back(static_cast<char>(c));
            else
                out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
        }
    }
    return out;
}

// ---- composing elements ----

struct Node {
    std::string name;
    std::string attributes; // as written, with a leading blank
    bool leaf = false;
    std::string text; // a leaf's content, already escaped
    std::vector<Node> children;

    uint64_t Count() const {
        uint64_t n = 1;
        for (const Node& c : children)
            n += c.Count();
        return n;
    }
};

Node Section(const char* name, const char* type) {
    return Node{name, std::string(" Type=\"") + type + "\" Checked=\"1\" Status=\"0\"", false, {},
                {}};
}

Node TestResult(const ResultItem& item) {
    Node result{"TestResult", "", false, {}, {}};
    result.children.push_back(Node{"Text", "", true, XmlText(item.text), {}});
    result.children.push_back(Node{"TimeStamp", "", true, XmlText(item.timeStamp), {}});
    return result;
}

// How the file lays out its markup: its line end and one step of indentation. An empty line end
// means a file on one line: nothing is added around the record then.
struct Layout {
    std::string newline;
    std::string unit = "  ";

    // A line break followed by `indent`, where the insertion point is laid out; nothing where
    // white space would change the meaning or the look of the content around it.
    std::string Break(const std::string& indent, bool pretty) const {
        return pretty ? newline + indent : std::string();
    }

    std::string Write(const Node& node, const std::string& indent, bool pretty) const {
        std::string out = "<" + node.name + node.attributes + ">";
        if (node.leaf) {
            out += node.text;
        } else if (!node.children.empty()) {
            for (const Node& child : node.children)
                out += Break(indent + unit, pretty) + Write(child, indent + unit, pretty);
            out += Break(indent, pretty);
        }
        return out + "</" + node.name + ">";
    }
};

std::string LineEndOf(std::string_view bytes) {
    const size_t lf = bytes.find('\n');
    if (lf != std::string_view::npos)
        return lf > 0 && bytes[lf - 1] == '\r' ? "\r\n" : "\n";
    return bytes.find('\r') != std::string_view::npos ? "\r" : "";
}

// The blanks and tabs that start the line on which `offset` is the first non-blank byte.
std::optional<std::string> IndentBefore(std::string_view bytes, uint64_t offset) {
    size_t i = static_cast<size_t>(offset);
    while (i > 0 && (bytes[i - 1] == ' ' || bytes[i - 1] == '\t'))
        --i;
    if (i > 0 && bytes[i - 1] != '\n' && bytes[i - 1] != '\r')
        return std::nullopt;
    return std::string(bytes.substr(i, static_cast<size_t>(offset) - i));
}

std::string IndentUnit(std::string_view bytes, const HostXml& xml) {
    const std::pair<const XmlPart*, const XmlPart*> pairs[] = {
        {&xml.project, &xml.site},         {&xml.project, &xml.qaqc},
        {&xml.qaqc, &xml.calibration},     {&xml.qaqc, &xml.evaluation},
        {&xml.root, &xml.project},
    };
    bool tabs = false;
    for (const auto& [parent, child] : pairs) {
        if (!parent->found || !child->found)
            continue;
        const auto outer = IndentBefore(bytes, parent->start);
        const auto inner = IndentBefore(bytes, child->start);
        if (inner && inner->find('\t') != std::string::npos)
            tabs = true;
        if (outer && inner && inner->size() > outer->size() && inner->rfind(*outer, 0) == 0)
            return inner->substr(outer->size());
    }
    return tabs ? "\t" : "  ";
}

// ---- the change: insertions at byte offsets ----

struct Edit {
    uint64_t at = 0;
    uint64_t remove = 0; // bytes of the original dropped at `at` (the "/" of "<x/>")
    std::string insert;
};

struct Plan {
    QaQcOutcome outcome = QaQcOutcome::Written;
    std::vector<Edit> edits;
    uint64_t addedElements = 0;
    std::vector<std::string> calTexts, calStamps, evalTexts, evalStamps; // as read back
};

// Appends `children` at the end of the existing element `c`.
Edit AppendTo(std::string_view bytes, const XmlPart& c, const std::vector<Node>& children,
              const Layout& layout) {
    const auto indent = IndentBefore(bytes, c.start);
    const bool pretty = !layout.newline.empty() && indent && !c.mixed && !c.preserve;
    const std::string outer = indent.value_or("");
    const std::string inner = outer + layout.unit;
    Edit edit;
    std::string body;
    if (c.selfClosing) {
        // "<x .../>" becomes "<x ...>" + children + "</x>": only its "/" goes.
        edit.at = c.startTagEnd - 2;
        edit.remove = 1;
        for (const Node& child : children)
            body += layout.Break(inner, pretty) + layout.Write(child, inner, pretty);
        edit.insert = ">" + body + layout.Break(outer, pretty) + "</" + c.name;
        return edit;
    }
    edit.at = c.endTagStart;
    const auto closing = IndentBefore(bytes, c.endTagStart);
    if (pretty && closing) {
        // The end tag starts its own line: the children go before it, each on a line of its own.
        const std::string at = *closing + layout.unit;
        for (size_t i = 0; i < children.size(); ++i)
            body += (i == 0 ? layout.unit : layout.newline + at) +
                    layout.Write(children[i], at, true);
        edit.insert = body + layout.newline + *closing;
    } else {
        for (const Node& child : children)
            body += layout.Break(inner, pretty) + layout.Write(child, inner, pretty);
        edit.insert = body + layout.Break(outer, pretty);
    }
    return edit;
}

Plan MakePlan(std::string_view bytes, const HostXml& xml, const std::vector<ResultItem>& items) {
    Plan plan;
    std::vector<Node> calResults, evalResults;
    for (const ResultItem& item : items) {
        if (item.type == kResultCalibration) {
            calResults.push_back(TestResult(item));
            plan.calTexts.push_back(QaQcStoredText(item.text));
            plan.calStamps.push_back(QaQcStoredText(item.timeStamp));
        } else if (item.type == kResultEvaluation) {
            evalResults.push_back(TestResult(item));
            plan.evalTexts.push_back(QaQcStoredText(item.text));
            plan.evalStamps.push_back(QaQcStoredText(item.timeStamp));
        }
    }
    if (!xml.project.found) {
        plan.outcome = QaQcOutcome::NoProject;
        return plan;
    }
    if (!xml.qaqc.found && !xml.site.found) {
        plan.outcome = QaQcOutcome::NoSiteDischarge;
        return plan;
    }
    if (items.empty())
        return plan;

    Layout layout;
    layout.newline = LineEndOf(bytes);
    layout.unit = IndentUnit(bytes, xml);

    Node calibration = Section("Compass_Calibration", "18");
    Node evaluation = Section("Compass_Evaluation", "19");
    if (!xml.qaqc.found) {
        calibration.children = std::move(calResults);
        evaluation.children = std::move(evalResults);
        Node qaqc = Section("QA_QC", "3");
        qaqc.children = {std::move(calibration), std::move(evaluation)};
        const auto indent = IndentBefore(bytes, xml.site.start);
        const bool pretty =
            !layout.newline.empty() && indent && !xml.project.mixed && !xml.project.preserve;
        Edit edit;
        edit.at = xml.site.end;
        edit.insert = layout.Break(indent.value_or(""), pretty) +
                      layout.Write(qaqc, indent.value_or(""), pretty);
        plan.addedElements = qaqc.Count();
        plan.edits.push_back(std::move(edit));
        return plan;
    }

    std::vector<Node> missing;
    if (xml.calibration.found) {
        for (const Node& n : calResults)
            plan.addedElements += n.Count();
        if (!calResults.empty())
            plan.edits.push_back(AppendTo(bytes, xml.calibration, calResults, layout));
    } else {
        calibration.children = std::move(calResults);
        missing.push_back(std::move(calibration));
    }
    if (xml.evaluation.found) {
        for (const Node& n : evalResults)
            plan.addedElements += n.Count();
        if (!evalResults.empty())
            plan.edits.push_back(AppendTo(bytes, xml.evaluation, evalResults, layout));
    } else {
        evaluation.children = std::move(evalResults);
        missing.push_back(std::move(evaluation));
    }
    if (!missing.empty()) {
        for (const Node& n : missing)
            plan.addedElements += n.Count();
        plan.edits.push_back(AppendTo(bytes, xml.qaqc, missing, layout));
    }
    std::sort(plan.edits.begin(), plan.edits.end(),
              [](const Edit& a, const Edit& b) { return a.at < b.at; });
    return plan;
}

// The new file as pieces: the original's bytes between the edits, and the edits' insertions.
template <typename Sink> bool ForEachPiece(std::string_view original, const Plan& plan, Sink sink) {
    uint64_t from = 0;
    for (const Edit& edit : plan.edits) {
        if (!sink(original.substr(from, edit.at - from)) || !sink(edit.insert))
            return false;
        from = edit.at + edit.remove;
    }
    return sink(original.substr(from));
}

uint64_t NewSize(std::string_view original, const Plan& plan) {
    uint64_t size = original.size();
    for (const Edit& edit : plan.edits)
        size += edit.insert.size() - edit.remove;
    return size;
}

// Compares a stream read back piece by piece with the bytes expected.
class CReadBackCheck {
public:
    CReadBackCheck(std::string_view original, const Plan& plan) {
        ForEachPiece(original, plan, [&](std::string_view piece) {
            if (!piece.empty())
                m_expected.push_back(piece);
            return true;
        });
    }

    bool operator()(std::string_view got) {
        while (!got.empty()) {
            if (m_piece >= m_expected.size())
                return m_equal = false;
            const std::string_view want = m_expected[m_piece].substr(m_offset);
            const size_t n = std::min(want.size(), got.size());
            if (std::memcmp(want.data(), got.data(), n) != 0)
                return m_equal = false;
            got.remove_prefix(n);
            m_offset += n;
            if (m_offset == m_expected[m_piece].size()) {
                ++m_piece;
                m_offset = 0;
            }
        }
        return true;
    }

    // True when every expected byte came, and nothing else.
    bool Equal() const { return m_equal && m_piece == m_expected.size(); }

private:
    std::vector<std::string_view> m_expected;
    size_t m_piece = 0;
    size_t m_offset = 0;
    bool m_equal = true;
};

// The new file's bytes parsed again, on a thread of its own while they go to the disk: what is
// read back is then compared with exactly these bytes.
std::future<HostXml> ParseNewFile(std::string_view original, const Plan& plan) {
    return std::async(std::launch::async, [original, &plan] {
        CHostXmlReader reader(true);
        ForEachPiece(original, plan, [&](std::string_view piece) { return reader.Feed(piece); });
        return reader.Finish();
    });
}

bool SameResults(const std::vector<ReadResult>& before, const std::vector<ReadResult>& after,
                 const std::vector<std::string>& texts, const std::vector<std::string>& stamps) {
    if (after.size() != before.size() + texts.size())
        return false;
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i].text != before[i].text || after[i].timeStamp != before[i].timeStamp)
            return false;
    for (size_t i = 0; i < texts.size(); ++i) {
        const ReadResult& r = after[before.size() + i];
        if (r.text != texts[i] || r.timeStamp != stamps[i])
            return false;
    }
    return true;
}

// The new file holds the old one's elements, the record's and nothing else, and the record's
// texts read back as they were meant.
bool RecordReadsBack(const HostXml& before, const HostXml& after, const Plan& plan) {
    return after.form == XmlForm::Usable && after.elements == before.elements + plan.addedElements &&
           after.root.name == before.root.name && after.project.start == before.project.start &&
           after.qaqc.found && (!before.qaqc.found || after.qaqc.start == before.qaqc.start) &&
           SameResults(before.calibrationResults, after.calibrationResults, plan.calTexts,
                       plan.calStamps) &&
           SameResults(before.evaluationResults, after.evaluationResults, plan.evalTexts,
                       plan.evalStamps);
}

// ---- putting the new file in place ----

enum class Applied { Written, Changed, Failed };

// True when the file is still the one read: the same file at the path, size, modification time
// and every byte.
bool Unchanged(const CLockedFile& file, const std::string& original, const FileStamp& read) {
    FileStamp now, named;
    if (!file.Stamp(now) || !file.PathStamp(named) || !(now == read) ||
        named.inode != read.inode || named.device != read.device)
        return false;
    uint64_t at = 0;
    const bool same = file.ReadPieces([&](std::string_view piece) {
        if (at + piece.size() > original.size() ||
            std::memcmp(original.data() + at, piece.data(), piece.size()) != 0)
            return false;
        at += piece.size();
        return true;
    });
    return same && at == original.size();
}

std::string BackupPath(const std::string& target) {
    const std::string folder = GetStateFolder();
    if (folder.empty())
        return {};
    const std::string name = std::filesystem::path(target).filename().string();
#ifdef _WIN32
    const unsigned long pid = 0;
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    return (std::filesystem::path(folder) / (name + "." + std::to_string(pid) + ".backup"))
        .string();
}

// The file itself rewritten from the first change on, after a backup of the original; read back
// and compared, and put back as it was on any failure.
Applied WriteInPlace(CLockedFile& file, const std::string& original, const FileStamp& read,
                     const HostXml& before, const Plan& plan, const QaQcHooks& hooks,
                     QaQcReport& report) {
    report.inPlace = true;
    if (!file.Writable()) {
        report.detail = "the file is not writable";
        return Applied::Failed;
    }
    if (!Unchanged(file, original, read))
        return Applied::Changed;
    const std::string backup = BackupPath(file.Target());
    CStagedFile copy;
    if (backup.empty() || copy.Begin(backup) != CStagedFile::BeginResult::Ok ||
        !copy.Append(original) || !copy.Finish() || !copy.Commit()) {
        report.detail = "no backup of the original could be made in the state folder";
        return Applied::Failed;
    }
    const uint64_t from = plan.edits.front().at;
    std::string tail;
    tail.reserve(static_cast<size_t>(NewSize(original, plan) - from));
    uint64_t position = 0;
    ForEachPiece(original, plan, [&](std::string_view piece) {
        // Everything before the first change is left on disk as it is.
        if (position + piece.size() > from)
            tail.append(piece.substr(position < from ? static_cast<size_t>(from - position) : 0));
        position += piece.size();
        return true;
    });
    std::future<HostXml> parsed = ParseNewFile(original, plan);
    bool ok = file.WriteAt(from, tail) && file.Sync();
    if (ok) {
        CReadBackCheck check(original, plan);
        ok = file.ReadPieces([&](std::string_view piece) { return check(piece); }) &&
             check.Equal();
    }
    ok = RecordReadsBack(before, parsed.get(), plan) && ok;
    if (ok && hooks.failAfterInPlaceWrite && hooks.failAfterInPlaceWrite())
        ok = false;
    if (ok) {
        std::filesystem::remove(backup);
        return Applied::Written;
    }
    // Back to the original: its bytes from the first change on, and its length.
    const bool restored =
        file.WriteAt(from, std::string_view(original).substr(static_cast<size_t>(from))) &&
        file.Truncate(original.size()) && file.Sync();
    FileStamp now;
    if (restored && file.Stamp(now) && now.size == original.size()) {
        uint64_t at = 0;
        const bool same = file.ReadPieces([&](std::string_view piece) {
            const bool equal = at + piece.size() <= original.size() &&
                               std::memcmp(original.data() + at, piece.data(), piece.size()) == 0;
            at += piece.size();
            return equal;
        });
        if (same && at == original.size()) {
            std::filesystem::remove(backup);
            report.detail = "the file could not be written in place; the original is back";
            return Applied::Failed;
        }
    }
    report.backupPath = backup;
    report.detail = "the file could not be written in place nor put back; the original is kept "
                    "in " + backup;
    return Applied::Failed;
}

Applied Apply(CLockedFile& file, const std::string& original, const FileStamp& read,
              const HostXml& before, const Plan& plan, const QaQcHooks& hooks,
              QaQcReport& report) {
    // Renaming a new file over one with other hard links would part it from them.
    if (read.links > 1)
        return WriteInPlace(file, original, read, before, plan, hooks, report);
    // A rename would bypass the file's own protection.
    if (!file.Writable()) {
        report.detail = "the file is not writable";
        return Applied::Failed;
    }
    CStagedFile staged;
    switch (staged.Begin(file.Target(), &read)) {
    case CStagedFile::BeginResult::FolderRefused:
        return WriteInPlace(file, original, read, before, plan, hooks, report);
    case CStagedFile::BeginResult::Failed:
        report.detail = "no new file could be made beside it";
        return Applied::Failed;
    case CStagedFile::BeginResult::Ok:
        break;
    }
    if (!staged.OwnerKept()) {
        staged.Discard();
        return WriteInPlace(file, original, read, before, plan, hooks, report);
    }
    std::future<HostXml> parsed = ParseNewFile(original, plan);
    if (!ForEachPiece(original, plan, [&](std::string_view p) { return staged.Append(p); }) ||
        !staged.Finish()) {
        report.detail = "the new file could not be written (full disk?)";
        return Applied::Failed;
    }
    CReadBackCheck check(original, plan);
    const bool readBack =
        staged.ReadBack([&](std::string_view piece) { return check(piece); }) && check.Equal();
    if (!RecordReadsBack(before, parsed.get(), plan) || !readBack) {
        report.detail = "the new file did not read back as intended";
        return Applied::Failed;
    }
    if (!Unchanged(file, original, read))
        return Applied::Changed;
    if (!staged.Commit(hooks.replace)) {
        report.detail = "the new file could not be put in place";
        return Applied::Failed;
    }
    return Applied::Written;
}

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

std::string QaQcStoredText(const std::u16string& text) {
    std::string out;
    for (char32_t c : XmlCodePoints(text))
        AppendUtf8(out, c);
    return out;
}

QaQcReport WriteQaQcRecordReport(const std::string& path, const std::vector<ResultItem>& items,
                                 const QaQcHooks& hooks) {
    QaQcReport report;
    if (path.empty())
        return report;
    RemoveStaleTemporaries(ResolveLinks(path));
    for (int attempt = 0; attempt < 2; ++attempt) {
        report.attempts = attempt + 1;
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
        std::string original;
        FileStamp read;
        if (!file.Stamp(read) || !file.ReadAll(original)) {
            report.outcome = QaQcOutcome::SaveFailed;
            report.detail = "the file could not be read";
            return report;
        }
        const HostXml xml = ReadHostXml(original, true);
        if (xml.form != XmlForm::Usable) {
            report.outcome = xml.form == XmlForm::Unsupported ? QaQcOutcome::UnsafeToRewrite
                             : xml.form == XmlForm::OtherRoot ? QaQcOutcome::ForeignXml
                                                              : QaQcOutcome::NotMeasurementFile;
            report.detail = xml.problem;
            return report;
        }
        const Plan plan = MakePlan(original, xml, items);
        report.outcome = plan.outcome;
        if (plan.outcome != QaQcOutcome::Written || plan.edits.empty())
            return report;
        if (hooks.afterRead)
            hooks.afterRead(attempt);
        switch (Apply(file, original, read, xml, plan, hooks, report)) {
        case Applied::Written:
            report.outcome = QaQcOutcome::Written;
            report.detail.clear();
            return report;
        case Applied::Failed:
            report.outcome = QaQcOutcome::SaveFailed;
            return report;
        case Applied::Changed:
            report.outcome = QaQcOutcome::ChangedByAnother;
            report.detail = "another program changed the file while the record was added";
            break; // once more from the new contents
        }
    }
    return report;
}

QaQcOutcome WriteQaQcRecord(const std::string& path, const std::vector<ResultItem>& items,
                            ReplaceFileFn replace) {
    QaQcHooks hooks;
    hooks.replace = replace;
    return WriteQaQcRecordReport(path, items, hooks).outcome;
}

} // namespace azimbra

// Composing the QA/QC record in the file's own layout, and checking the new version by the
// stretch that changed.
#include "output/QaQcRecord.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

} // namespace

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
        plan.result = PlanResult::NoProject;
        return plan;
    }
    if (!xml.qaqc.found && !xml.site.found) {
        plan.result = PlanResult::NoSiteDischarge;
        return plan;
    }
    if (items.empty()) {
        plan.result = PlanResult::NothingToAdd;
        return plan;
    }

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

    // An existing section gets its results at its end; a missing one is added to QA_QC whole.
    std::vector<Node> missing;
    const auto place = [&](const XmlPart& section, std::vector<Node>& results, Node& fresh) {
        if (!section.found) {
            fresh.children = std::move(results);
            missing.push_back(std::move(fresh));
            return;
        }
        for (const Node& n : results)
            plan.addedElements += n.Count();
        if (!results.empty())
            plan.edits.push_back(AppendTo(bytes, section, results, layout));
    };
    place(xml.calibration, calResults, calibration);
    place(xml.evaluation, evalResults, evaluation);
    if (!missing.empty()) {
        for (const Node& n : missing)
            plan.addedElements += n.Count();
        plan.edits.push_back(AppendTo(bytes, xml.qaqc, missing, layout));
    }
    std::sort(plan.edits.begin(), plan.edits.end(),
              [](const Edit& a, const Edit& b) { return a.at < b.at; });
    return plan;
}

uint64_t NewSize(std::string_view original, const std::vector<Edit>& edits) {
    uint64_t size = original.size();
    for (const Edit& edit : edits)
        size += edit.insert.size() - edit.remove;
    return size;
}

CReadBackCheck::CReadBackCheck(std::string_view original, const std::vector<Edit>& edits) {
    ForEachPiece(original, edits, [&](std::string_view piece) {
        if (!piece.empty())
            m_expected.push_back(piece);
        return true;
    });
}

bool CReadBackCheck::operator()(std::string_view got) {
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

namespace {

// The last results are exactly these texts and time stamps.
bool EndsWith(const std::vector<ReadResult>& results, const std::vector<std::string>& texts,
              const std::vector<std::string>& stamps) {
    if (results.size() < texts.size())
        return false;
    const size_t first = results.size() - texts.size();
    for (size_t i = 0; i < texts.size(); ++i)
        if (results[first + i].text != texts[i] || results[first + i].timeStamp != stamps[i])
            return false;
    return true;
}

// `after` is `before` followed by exactly these texts and time stamps.
bool SameResults(const std::vector<ReadResult>& before, const std::vector<ReadResult>& after,
                 const std::vector<std::string>& texts, const std::vector<std::string>& stamps) {
    if (after.size() != before.size() + texts.size())
        return false;
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i].text != before[i].text || after[i].timeStamp != before[i].timeStamp)
            return false;
    return EndsWith(after, texts, stamps);
}

} // namespace

bool ChangedStretchReadsBack(std::string_view original, const HostXml& before, const Plan& plan) {
    if (plan.edits.empty())
        return false;
    // Every edit lies inside the existing QA_QC, or is the new QA_QC after Site_Discharge.
    const uint64_t from = before.qaqc.found ? before.qaqc.start : before.site.end;
    const uint64_t to = before.qaqc.found ? before.qaqc.end : before.site.end;
    std::string stretch;
    uint64_t at = from;
    for (const Edit& edit : plan.edits) {
        if (edit.at < at || edit.at + edit.remove > to)
            return false;
        stretch.append(original.substr(at, edit.at - at));
        stretch += edit.insert;
        at = edit.at + edit.remove;
    }
    stretch.append(original.substr(at, to - at));

    CHostXmlReader reader(true, true);
    const std::string declaration =
        before.encoding.empty() ? std::string()
                                : "<?xml version=\"1.0\" encoding=\"" + before.encoding + "\"?>";
    reader.Feed(declaration + "<Project>");
    reader.Feed(stretch);
    reader.Feed("</Project>");
    const HostXml after = reader.Finish();
    const uint64_t oldElements = before.qaqc.found ? before.qaqc.elements : 0;
    return after.form == XmlForm::Usable && after.qaqc.found &&
           after.project.elements == 1 + oldElements + plan.addedElements &&
           after.qaqc.elements == oldElements + plan.addedElements &&
           SameResults(before.calibrationResults, after.calibrationResults, plan.calTexts,
                       plan.calStamps) &&
           SameResults(before.evaluationResults, after.evaluationResults, plan.evalTexts,
                       plan.evalStamps);
}

bool RecordAlreadyIn(const HostXml& xml, const Plan& plan) {
    return (!plan.calTexts.empty() || !plan.evalTexts.empty()) &&
           EndsWith(xml.calibrationResults, plan.calTexts, plan.calStamps) &&
           EndsWith(xml.evaluationResults, plan.evalTexts, plan.evalStamps);
}

std::string QaQcStoredText(const std::u16string& text) {
    std::string out;
    for (char32_t c : XmlCodePoints(text))
        AppendUtf8(out, c);
    return out;
}

} // namespace azimbra

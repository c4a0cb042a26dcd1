// Finding the measurement file's sections by byte offset with expat.
#include "output/HostXml.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <expat.h>

namespace azimbra {
namespace {

enum class Role { Other, Root, Project, Site, QaQc, Calibration, Evaluation, Result, Text, Stamp };

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Single-byte encodings whose bytes below 0x80 are ASCII: the markup, the names looked for and
// everything inserted are plain ASCII in them, so bytes can be spliced without decoding the rest.
bool SingleByteAsciiCompatible(const std::string& name) {
    const std::string n = Lower(name);
    for (const char* prefix : {"windows-125", "cp125", "iso-8859-", "iso8859-", "iso_8859-"})
        if (n.rfind(prefix, 0) == 0)
            return true;
    return n == "latin1" || n == "latin-1" || n == "l1";
}

// Expat calls this only for an encoding name it does not know itself. Returning an error makes
// expat refuse the document, which Finish then reports as Unsupported. With every map entry zero
// or above, no byte starts a multi-byte sequence, so no convert function is needed.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (!SingleByteAsciiCompatible(name))
        return XML_STATUS_ERROR;
    // What a byte above 0x7F stands for does not matter here; any byte maps to a character
    // the parser accepts.
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Matches a byte order mark in either byte order, or a '<' paired with a zero byte, which is how
// UTF-16 without a mark begins. For example, "<\0" is little-endian and "\0<" is big-endian.
bool IsUtf16(std::string_view head) {
    if (head.size() < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(head[0]);
    const auto b1 = static_cast<unsigned char>(head[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || (b0 == '<' && b1 == 0) ||
           (b0 == 0 && b1 == '<');
}

bool MeasurementRoot(std::string_view name) {
    return name == "Flowmere" || name == "Section";
}

} // namespace

namespace {

// Blank lasts until a piece holds a byte other than NUL or white space; Feed stops asking once it
// is Xml or Other.
enum class Opening { Blank, Xml, Other };

// How `bytes` start: blanks only, or the first other byte tells.
Opening StartOf(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || IsSpace(c))
            continue;
        // '<', or the first byte of a UTF-8, UTF-16 or UTF-32 byte order mark.
        return byte == '<' || byte == 0xEF || byte == 0xFE || byte == 0xFF ? Opening::Xml
                                                                             : Opening::Other;
    }
    return Opening::Blank;
}

} // namespace


// Shared with the expat callbacks through the parser's user data. The vectors roles, preserve,
// parts and firsts are parallel stacks with one entry per open element: Start pushes them and End
// pops them together.
struct CHostXmlReader::State {
    XML_Parser parser = nullptr;
    bool capture = false;
    bool fragment = false;
    bool failed = false;
    bool utf16 = false;
    bool internalSubset = false;
    std::string head;            // the first two bytes, for UTF-16
    Opening start = Opening::Blank; // how the file starts, once a byte other than blanks came
    std::vector<Role> roles;
    std::vector<bool> preserve;
    std::vector<XmlPart*> parts; // the tracked part at each depth, or nullptr
    std::vector<uint64_t> firsts; // the ordinal of the element at each depth
    HostXml result;
    ReadResult* currentResult = nullptr;
    std::string* currentText = nullptr;
    XML_CharacterDataHandler characters = nullptr;
    bool listening = false;

    // Byte offset where the current event starts, and its length. Count is 0 for the end event of
    // an empty-element tag, and End depends on that.
    uint64_t Index() const { return static_cast<uint64_t>(XML_GetCurrentByteIndex(parser)); }
    uint64_t Count() const { return static_cast<uint64_t>(XML_GetCurrentByteCount(parser)); }

    // Each section is taken only the first time, through its found flag, so a second "Project"
    // under the root is Other. TestResult, Text and TimeStamp may repeat.
    Role ChildRole(Role parent, std::string_view name) {
        HostXml& r = result;
        switch (parent) {
        case Role::Root:
            if (name == "Project" && !r.project.found)
                return Role::Project;
            break;
        case Role::Project:
            if (name == "Site_Discharge" && !r.site.found)
                return Role::Site;
            if (name == "QA_QC" && !r.qaqc.found)
                return Role::QaQc;
            break;
        case Role::QaQc:
            if (name == "Compass_Calibration" && !r.calibration.found)
                return Role::Calibration;
            if (name == "Compass_Evaluation" && !r.evaluation.found)
                return Role::Evaluation;
            break;
        case Role::Calibration:
        case Role::Evaluation:
            if (name == "TestResult")
                return Role::Result;
            break;
        case Role::Result:
            if (name == "Text")
                return Role::Text;
            if (name == "TimeStamp")
                return Role::Stamp;
            break;
        default:
            break;
        }
        return Role::Other;
    }

    XmlPart* PartFor(Role role) {
        switch (role) {
        case Role::Root:
            return &result.root;
        case Role::Project:
            return &result.project;
        case Role::Site:
            return &result.site;
        case Role::QaQc:
            return &result.qaqc;
        case Role::Calibration:
            return &result.calibration;
        case Role::Evaluation:
            return &result.evaluation;
        default:
            return nullptr;
        }
    }

    void Start(const XML_Char* name, const XML_Char** attributes) {
        ++result.elements;
        const std::string_view n(name);
        Role role = Role::Other;
        // In fragment mode the wrapping element stands for Project, so its children are matched as
        // Site_Discharge or QA_QC.
        if (roles.empty() && fragment) {
            role = Role::Project;
        } else if (roles.empty()) {
            role = Role::Root;
            result.measurementFile = MeasurementRoot(n);
        } else {
            role = ChildRole(roles.back(), n);
        }
        // xml:space is inherited from the parent unless this element sets it. Any value other than
        // "preserve", such as "default", turns it off.
        bool keep = preserve.empty() ? false : preserve.back();
        for (const XML_Char** a = attributes; *a; a += 2)
            if (a[0][0] == 'x' && std::strcmp(a[0], "xml:space") == 0)
                keep = std::strcmp(a[1], "preserve") == 0;
        roles.push_back(role);
        preserve.push_back(keep);
        XmlPart* part = PartFor(role);
        parts.push_back(part);
        // Holds this element's own ordinal. End gets the element count from it: an element opened
        // as the 10th, with the 11th and 12th inside it, gives 12 - 10 + 1 = 3.
        firsts.push_back(result.elements);
        if (part) {
            part->found = true;
            part->name = name;
            part->start = Index();
            part->startTagEnd = part->start + Count();
            part->preserve = keep;
        }
        if (role == Role::Result) {
            // This is the parent's part. Result only comes from Calibration or Evaluation, and
            // both always have a part, so it is never null.
            XmlPart* section = parts[parts.size() - 2];
            ++section->testResults;
            if (capture) {
                auto& list = section == &result.calibration ? result.calibrationResults
                                                            : result.evaluationResults;
                list.emplace_back();
                currentResult = &list.back();
            }
        } else if (currentResult && role == Role::Text) {
            currentText = &currentResult->text;
        } else if (currentResult && role == Role::Stamp) {
            currentText = &currentResult->timeStamp;
        }
        ListenToText();
    }

    // Text matters only directly inside the parts looked for and in captured results; the bulk
    // of a file (its stations) is passed over without a call for each run of text.
    void ListenToText() {
        // The handler is changed only when the wanted state flips, so expat is not reconfigured on
        // every tag.
        const bool wanted = currentText || (!parts.empty() && parts.back() != nullptr);
        if (wanted != listening) {
            XML_SetCharacterDataHandler(parser, wanted ? characters : nullptr);
            listening = wanted;
        }
    }

    void End() {
        // Guards against an end event with no open element recorded, which would otherwise pop
        // empty stacks.
        if (roles.empty())
            return;
        const Role role = roles.back();
        if (XmlPart* part = parts.back()) {
            part->elements = result.elements - firsts.back() + 1;
            const uint64_t count = Count();
            // For example, "<QA_QC/>" at offset 100 gives start 100, startTagEnd 108, endTagStart
            // 100 and end 108.
            if (count == 0) { // the end of an empty-element tag
                part->selfClosing = true;
                part->endTagStart = part->start;
                part->end = part->startTagEnd;
            } else {
                part->endTagStart = Index();
                part->end = part->endTagStart + count;
            }
        }
        // These pointers are cleared as their elements close, so text after a TestResult is never
        // appended to it.
        if (role == Role::Text || role == Role::Stamp)
            currentText = nullptr;
        if (role == Role::Result)
            currentResult = nullptr;
        roles.pop_back();
        preserve.pop_back();
        parts.pop_back();
        firsts.pop_back();
        ListenToText();
    }

    // Captured text is taken whole. Otherwise, parts.back() is the innermost open element's own
    // entry, so only text directly inside a tracked section can set mixed. Once mixed is set,
    // later runs are not scanned.
    void Characters(const XML_Char* text, int length) {
        if (currentText) {
            currentText->append(text, static_cast<size_t>(length));
            return;
        }
        XmlPart* part = parts.empty() ? nullptr : parts.back();
        if (part && !part->mixed)
            part->mixed = std::any_of(text, text + length, [](char c) { return !IsSpace(c); });
    }
};

namespace {

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<CHostXmlReader::State*>(data)->Start(name, attributes);
}
void XMLCALL OnEnd(void* data, const XML_Char*) {
    static_cast<CHostXmlReader::State*>(data)->End();
}
void XMLCALL OnCharacters(void* data, const XML_Char* text, int length) {
    static_cast<CHostXmlReader::State*>(data)->Characters(text, length);
}
void XMLCALL OnXmlDecl(void* data, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding)
        static_cast<CHostXmlReader::State*>(data)->result.encoding = encoding;
}
// Only whether an internal subset exists matters; Finish refuses such a file.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                       int hasInternalSubset) {
    if (hasInternalSubset)
        static_cast<CHostXmlReader::State*>(data)->internalSubset = true;
}

} // namespace

// The character handler is kept in the state but not installed here; ListenToText installs it only
// while text is wanted.
CHostXmlReader::CHostXmlReader(bool captureResults, bool projectFragment)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.capture = captureResults;
    s.fragment = projectFragment;
    // With no encoding given, expat detects one from the byte order mark or the declaration, and
    // calls UnknownEncoding for names it lacks.
    s.parser = XML_ParserCreate(nullptr);
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, OnStart, OnEnd);
    s.characters = OnCharacters;
    XML_SetStartDoctypeDeclHandler(s.parser, OnDoctype);
    XML_SetXmlDeclHandler(s.parser, OnXmlDecl);
    XML_SetUnknownEncodingHandler(s.parser, UnknownEncoding, nullptr);
}

CHostXmlReader::~CHostXmlReader() {
    if (m_state->parser)
        XML_ParserFree(m_state->parser);
}

bool CHostXmlReader::Feed(std::string_view piece) {
    State& s = *m_state;
    // Collects the first two bytes of the file across pieces, even when the first piece holds only
    // one byte.
    if (s.head.size() < 2)
        s.head.append(piece.substr(0, 2 - s.head.size()));
    if (s.start == Opening::Blank)
        s.start = StartOf(piece);
    // An empty piece only reports the current state, and after a failure every piece is ignored.
    if (s.failed || piece.empty())
        return !s.failed;
    // Pieces stay well below INT_MAX, as the parser's interface requires.
    constexpr size_t kMaxPiece = 1 << 24;
    while (!piece.empty()) {
        const std::string_view now = piece.substr(0, kMaxPiece);
        piece.remove_prefix(now.size());
        // XML_FALSE tells expat that more input follows; only Finish marks the end.
        if (XML_Parse(s.parser, now.data(), static_cast<int>(now.size()), XML_FALSE) !=
            XML_STATUS_OK) {
            s.failed = true;
            return false;
        }
    }
    return true;
}

const HostXml& CHostXmlReader::SoFar() const {
    return m_state->result;
}

HostXml CHostXmlReader::Finish() {
    State& s = *m_state;
    // The final call is where expat reports unclosed elements, or a document with no element at
    // all.
    if (!s.failed && XML_Parse(s.parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        s.failed = true;
    HostXml& r = s.result;
    s.utf16 = IsUtf16(s.head);
    // A fragment's result depends only on whether it parsed. The checks on its start and root
    // below do not apply to it.
    if (s.fragment) {
        r.form = s.failed ? XmlForm::Unsupported : XmlForm::Usable;
        if (s.failed)
            r.problem = XML_ErrorString(XML_GetErrorCode(s.parser));
        return std::move(r);
    }
    // This is checked before parse failure, so empty or non-XML input, which the parser also
    // refuses, reads as NotXml rather than Unsupported.
    if (s.start != Opening::Xml) {
        r.form = XmlForm::NotXml;
        r.measurementFile = false;
        r.problem = "not XML";
        return std::move(r);
    }
    if (s.failed) {
        // Whatever its root would be: a file that starts as XML and is refused is XML nobody
        // may change or append to.
        const XML_Error code = XML_GetErrorCode(s.parser);
        r.problem = std::string(XML_ErrorString(code)) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(s.parser));
        r.form = XmlForm::Unsupported;
        return std::move(r);
    }
    // A measurement root is checked before the encoding and DOCTYPE, so well-formed XML with
    // another root is OtherRoot even when it is UTF-16.
    if (!r.measurementFile) {
        r.form = XmlForm::OtherRoot;
        r.problem = "the root element is not Flowmere or Section";
    } else if (s.utf16) {
        r.form = XmlForm::Unsupported;
        r.problem = "stored as UTF-16";
    } else if (s.internalSubset) {
        r.form = XmlForm::Unsupported;
        r.problem = "a DOCTYPE with an internal subset";
    } else {
        r.form = XmlForm::Usable;
    }
    return std::move(r);
}

// The input is fed in 1 MiB pieces, stopping at the first refusal. Finish still gives the form and
// the problem.
HostXml ReadHostXml(std::string_view bytes, bool captureResults) {
    CHostXmlReader reader(captureResults);
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        if (!reader.Feed(bytes.substr(at, kPiece)))
            break;
    return reader.Finish();
}

} // namespace azimbra

// The host program's measurement file as bytes: where its "Project", "Site_Discharge", "QA_QC"
// and compass sections are, found by a streaming parser that reports byte offsets, so that a
// record can be inserted with every other byte left where it was.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

// One element of the file by its byte offsets.
struct XmlPart {
    bool found = false;
    std::string name;         // as written, prefix included
    uint64_t start = 0;       // the '<' of its start tag
    uint64_t startTagEnd = 0; // just past its start tag
    uint64_t endTagStart = 0; // the '<' of its end tag (an empty-element tag: its start)
    uint64_t end = 0;         // just past its end tag
    bool selfClosing = false; // written as one empty-element tag "<x/>"
    bool mixed = false;       // holds text other than white space directly
    bool preserve = false;    // xml:space="preserve" is in force inside it
    size_t testResults = 0;   // its "TestResult" children
    uint64_t elements = 0;    // elements from its start tag to its end tag, itself included
};

// The text and time stamp of one "TestResult", as a reader of the file gets them (UTF-8).
struct ReadResult {
    std::string text;
    std::string timeStamp;
};

// What a file is, judged by how it starts and by the parser, never guessed from a part of it: a
// file whose first byte other than blanks (space, tab, CR, LF, NUL) is a byte order mark or a '<'
// (an XML declaration or any other markup) is XML, and an XML file the parser refuses is never
// taken for anything else.
enum class XmlForm {
    Usable,      // a well-formed measurement file in an encoding whose markup is plain ASCII bytes
    NotXml,      // empty, blank, or starting with something other than a byte order mark or '<'
    OtherRoot,   // well-formed XML whose root is not a measurement file's
    Unsupported, // XML that must not be spliced: refused by the parser (not well-formed, an
                 // encoding that is not byte-wise ASCII-compatible), or a measurement file in
                 // UTF-16 or with a DOCTYPE internal subset
};


struct HostXml {
    XmlForm form = XmlForm::NotXml;
    bool measurementFile = false; // the root is "Flowmere" or "Section"
    std::string problem;          // why a file is refused, in English, for messages and tests
    std::string encoding;         // as its XML declaration names it; empty without one
    XmlPart root, project, site, qaqc, calibration, evaluation;
    uint64_t elements = 0;
    // Filled only when asked for: every "TestResult" of the compass sections in file order.
    std::vector<ReadResult> calibrationResults, evaluationResults;
};

// A streaming read: the file's bytes in pieces, in order, then Finish.
class CHostXmlReader {
public:
    // With `projectFragment`, the input is a stretch of a measurement file wrapped in one element
    // that stands for its "Project": the sections inside are found as in the whole file, and
    // Finish says only whether it is well-formed (Usable) or not (Unsupported).
    explicit CHostXmlReader(bool captureResults, bool projectFragment = false);
    ~CHostXmlReader();
    CHostXmlReader(const CHostXmlReader&) = delete;
    CHostXmlReader& operator=(const CHostXmlReader&) = delete;

    // False once the input is known not to be well-formed; later pieces are then ignored.
    bool Feed(std::string_view piece);
    HostXml Finish();
    // What the pieces so far show: the parts whose end has been read are where they will stay.
    const HostXml& SoFar() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

HostXml ReadHostXml(std::string_view bytes, bool captureResults = false);

} // namespace azimbra

// Entering result items into the host program's measurement file without risking its contents.
#include "output/MeasurementFile.h"

#include "output/XmlScan.h"
#include "text/Text.h"
#include "platform/XmlFile.h"

#include <cstdint>
#include <cstdio>
#include <tinyxml.h>

namespace azimbra {
namespace {

void CollectElements(const TiXmlNode* node, std::vector<std::string>& names) {
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToElement())
            names.push_back(child->ValueStr());
        CollectElements(child, names);
    }
}

// Runs of blanks count as one and blanks at either end not at all: that is how the library
// reads literal blanks back, and printing puts none but those into a text.
std::string CondenseBlanks(const std::string& text) {
    std::string out;
    bool pending = false;
    for (char c : text) {
        if (c == ' ') {
            pending = !out.empty();
            continue;
        }
        if (pending)
            out.push_back(' ');
        pending = false;
        out.push_back(c);
    }
    return out;
}

bool SameNode(const TiXmlNode* a, const TiXmlNode* b);

bool SameChildren(const TiXmlNode* a, const TiXmlNode* b) {
    const TiXmlNode* x = a->FirstChild();
    const TiXmlNode* y = b->FirstChild();
    for (; x && y; x = x->NextSibling(), y = y->NextSibling())
        if (!SameNode(x, y))
            return false;
    return !x && !y;
}

bool SameAttributes(const TiXmlElement* a, const TiXmlElement* b) {
    const TiXmlAttribute* x = a->FirstAttribute();
    const TiXmlAttribute* y = b->FirstAttribute();
    for (; x && y; x = x->Next(), y = y->Next())
        if (x->NameTStr() != y->NameTStr() || x->ValueStr() != y->ValueStr())
            return false;
    return !x && !y;
}

bool SameNode(const TiXmlNode* a, const TiXmlNode* b) {
    if (a->Type() != b->Type())
        return false;
    if (const TiXmlText* text = a->ToText()) {
        const TiXmlText* other = b->ToText();
        if (text->CDATA() != other->CDATA())
            return false;
        if (text->CDATA() ? text->ValueStr() != other->ValueStr()
                          : CondenseBlanks(text->ValueStr()) != CondenseBlanks(other->ValueStr()))
            return false;
        return true;
    }
    if (const TiXmlDeclaration* declaration = a->ToDeclaration()) {
        const TiXmlDeclaration* other = b->ToDeclaration();
        return std::string(declaration->Version()) == other->Version() &&
               std::string(declaration->Encoding()) == other->Encoding() &&
               std::string(declaration->Standalone()) == other->Standalone();
    }
    if (a->ValueStr() != b->ValueStr())
        return false;
    if (a->ToElement() && !SameAttributes(a->ToElement(), b->ToElement()))
        return false;
    return SameChildren(a, b);
}

TiXmlElement MakeSection(const char* name, const char* type) {
    TiXmlElement section(name);
    section.SetAttribute("Type", type);
    section.SetAttribute("Checked", "1");
    section.SetAttribute("Status", "0");
    return section;
}

// A text with nothing but white space would not survive reading back; such an element is left
// empty instead.
TiXmlElement TextElement(const char* name, const std::u16string& value) {
    TiXmlElement element(name);
    // XML has no way to hold a NUL and the library would cut the text there.
    std::u16string safe = value;
    for (char16_t& unit : safe)
        if (unit == 0)
            unit = 0xFFFD;
    const std::string utf8 = Utf16ToUtf8(safe);
    if (utf8.find_first_not_of(" \t\r\n") != std::string::npos) {
        TiXmlText text(utf8);
        element.InsertEndChild(text);
    }
    return element;
}

TiXmlElement MakeTestResult(const ResultItem& item) {
    TiXmlElement result("TestResult");
    result.InsertEndChild(TextElement("Text", item.text));
    result.InsertEndChild(TextElement("TimeStamp", item.timeStamp));
    return result;
}

// True when the loaded document holds every element of the file and nothing was dropped or
// changed in reading; the library reports no error for several such losses.
bool ReadFaithfully(const std::string& raw, const TiXmlDocument& doc) {
    const XmlScan scan = ScanXml(raw);
    if (!scan.complete || scan.internalSubset || scan.trailingContent || scan.unsafeReference)
        return false;
    // Text beside the root means the library split some markup of the file into pieces.
    for (const TiXmlNode* node = doc.FirstChild(); node; node = node->NextSibling())
        if (node->ToText())
            return false;
    std::vector<std::string> loaded;
    CollectElements(&doc, loaded);
    return loaded == scan.elements;
}

// The XML library reads no UTF-16. Such a file is looked at in UTF-8 all the same, so that a
// measurement file stored that way is recognised and never taken for a plain text log.
std::string ScannableText(const std::string& raw) {
    if (raw.size() < 2)
        return raw;
    const auto b0 = static_cast<uint8_t>(raw[0]);
    const auto b1 = static_cast<uint8_t>(raw[1]);
    bool little = false;
    size_t start = 0;
    if (b0 == 0xFF && b1 == 0xFE) {
        little = true;
        start = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
        start = 2;
    } else if (b0 == '<' && b1 == 0) {
        little = true;
    } else if (!(b0 == 0 && b1 == '<')) {
        return raw;
    }
    std::u16string units;
    units.reserve(raw.size() / 2);
    for (size_t i = start; i + 1 < raw.size(); i += 2) {
        const auto lo = static_cast<uint8_t>(raw[little ? i : i + 1]);
        const auto hi = static_cast<uint8_t>(raw[little ? i + 1 : i]);
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return Utf16ToUtf8(units);
}

bool HasUtf8Bom(const std::string& raw) {
    return raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

} // namespace

bool QaQcSucceeded(QaQcOutcome outcome) {
    return outcome == QaQcOutcome::Written || outcome == QaQcOutcome::NoProject ||
           outcome == QaQcOutcome::NoSiteDischarge;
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
    case QaQcOutcome::UnsafeToRewrite:
        return "unsafe to rewrite";
    case QaQcOutcome::SaveFailed:
        return "save failed";
    }
    return "unknown";
}

QaQcOutcome WriteQaQcRecord(const std::string& path, const std::vector<ResultItem>& items,
                            ReplaceFileFn replace) {
    std::string raw;
    if (path.empty() || !ReadFileBytes(path, raw))
        return QaQcOutcome::NotMeasurementFile;

    TiXmlDocument doc;
    if (!LoadXmlFile(path, doc)) {
        // The library may fail on a file that is a measurement file all the same (a DOCTYPE
        // with an internal subset, UTF-16); say so, so that nobody appends plain text to it.
        const XmlScan scan = ScanXml(ScannableText(raw));
        if (!scan.elements.empty() &&
            (scan.elements.front() == "Flowmere" || scan.elements.front() == "Section"))
            return QaQcOutcome::UnsafeToRewrite;
        return QaQcOutcome::NotMeasurementFile;
    }
    TiXmlElement* root = doc.FirstChildElement("Flowmere");
    if (!root)
        root = doc.FirstChildElement("Section");
    if (!root)
        return QaQcOutcome::NotMeasurementFile;
    TiXmlElement* project = root->FirstChildElement("Project");
    if (!project)
        return QaQcOutcome::NoProject;
    // Before any change: what is compared here is the file as read.
    if (!ReadFaithfully(raw, doc))
        return QaQcOutcome::UnsafeToRewrite;

    TiXmlElement* qaqc = project->FirstChildElement("QA_QC");
    TiXmlElement newQaqc("QA_QC");
    TiXmlElement* calibration = nullptr;
    TiXmlElement* evaluation = nullptr;
    if (qaqc) {
        calibration = qaqc->FirstChildElement("Compass_Calibration");
        evaluation = qaqc->FirstChildElement("Compass_Evaluation");
    } else {
        newQaqc.SetAttribute("Type", "3");
        newQaqc.SetAttribute("Checked", "1");
        newQaqc.SetAttribute("Status", "0");
    }
    TiXmlElement newCalibration = MakeSection("Compass_Calibration", "18");
    TiXmlElement newEvaluation = MakeSection("Compass_Evaluation", "19");

    for (const ResultItem& item : items) {
        if (item.type == kResultCalibration)
            (calibration ? calibration : &newCalibration)->InsertEndChild(MakeTestResult(item));
        else if (item.type == kResultEvaluation)
            (evaluation ? evaluation : &newEvaluation)->InsertEndChild(MakeTestResult(item));
    }
    if (!items.empty()) {
        TiXmlElement* target = qaqc ? qaqc : &newQaqc;
        if (!calibration)
            target->InsertEndChild(newCalibration);
        if (!evaluation)
            target->InsertEndChild(newEvaluation);
    }
    QaQcOutcome done = QaQcOutcome::Written;
    if (!qaqc) {
        TiXmlElement* site = project->FirstChildElement("Site_Discharge");
        if (site)
            project->InsertAfterChild(site, newQaqc);
        else
            done = QaQcOutcome::NoSiteDischarge;
    }

    TiXmlPrinter printer;
    doc.Accept(&printer);
    std::string bytes = printer.Str();
    if (HasUtf8Bom(raw))
        bytes.insert(0, "\xEF\xBB\xBF");
    TiXmlDocument reread;
    if (!ParseXmlText(bytes, reread) || !SameChildren(&doc, &reread))
        return QaQcOutcome::UnsafeToRewrite;

    if (!ReplaceFileContents(path, bytes, replace))
        return QaQcOutcome::SaveFailed;
    return done;
}

} // namespace azimbra

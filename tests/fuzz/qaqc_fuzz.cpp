// Fuzzes the measurement-file writer: any bytes as a measurement file. A file is either left
// byte for byte, or it gains the record: the original's bytes all stay, in order, around at most
// two insertions, and the result parses with the record in it.
#include "output/HostXml.h"
#include "output/MeasurementFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& FilePath() {
    static const std::string path = [] {
        char folder[] = "/tmp/azimbra-qaqc-fuzz-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/measurement.xml";
    }();
    return path;
}

std::string ReadAll(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        std::abort();
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string& path = FilePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);

    const std::vector<azimbra::ResultItem> items = {
        {azimbra::kResultCalibration, u"24/05/01 10:00:00\r\n", u"Cal fuzz \u00B0"},
        {azimbra::kResultEvaluation, u"24/05/01 10:00:01\r\n", u"Eval fuzz"}};
    const azimbra::QaQcOutcome outcome = azimbra::WriteQaQcRecord(path, items);
    const std::string after = ReadAll(path);

    if (outcome != azimbra::QaQcOutcome::Written) {
        if (after != input)
            std::abort(); // refused, yet changed
        return 0;
    }
    const azimbra::HostXml xml = azimbra::ReadHostXml(after, true);
    if (xml.form != azimbra::XmlForm::Usable || xml.calibrationResults.empty() ||
        xml.calibrationResults.back().text != "Cal fuzz \xC2\xB0" ||
        xml.evaluationResults.empty() || xml.evaluationResults.back().text != "Eval fuzz")
        std::abort(); // replaced by something that does not read back with the record
    // Every byte of the original is still there, in order (an empty-element tag that took
    // children keeps its "/" in the new end tag it gained).
    size_t at = 0;
    for (char c : after)
        if (at < input.size() && input[at] == c)
            ++at;
    if (at != input.size())
        std::abort(); // a byte of the original changed or went
    return 0;
}

// Fuzzes the measurement-file writer's reading path: any bytes as a measurement file. A file is
// either left byte for byte or replaced by one that reads back with the new results in it.
#include "output/MeasurementFile.h"
#include "platform/XmlFile.h"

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

    const bool rewritten = outcome == azimbra::QaQcOutcome::Written ||
                           outcome == azimbra::QaQcOutcome::NoSiteDischarge;
    if (!rewritten && after != input)
        std::abort(); // refused, yet changed
    if (outcome == azimbra::QaQcOutcome::Written) {
        TiXmlDocument doc;
        if (!azimbra::LoadXmlFile(path, doc))
            std::abort(); // replaced by something that does not read back
        if (after.find("Cal fuzz \xC2\xB0") == std::string::npos ||
            after.find("Eval fuzz") == std::string::npos)
            std::abort();
    }
    return 0;
}

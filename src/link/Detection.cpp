// Instrument detection over the port: wake-up, "SZ?" query, and the banner check for the one
// model that does not understand the query.
#include "link/Detection.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Clock.h"
#include "text/StringIds.h"
#include "text/Strings.h"

namespace azimbra {
namespace {

// Detects which compass the instrument carries. DetectCompass opens the port and hands it to
// Detect, which wakes the instrument, drains its banner and prompt, sends the "SZ?" query and maps
// the digit after "SZ " to a result. When no understood digit comes back, a second break and a
// search of the banner text decide between kDetectNoCompass and kDetectUnsupported.
// DetectionMessage turns a result into the operator's text; the string id below is looked up with
// an English fallback for when the table does not hold it.
constexpr uint32_t kPortNotAvailableId = 35028;

// Reads up to the terminator or the time limit and drops what came; the result is ignored, so a
// missing terminator only costs the wait.
void ReadAndDiscard(IPort& port, const char* terminator, uint32_t timeLimitMs) {
    PortBuffer<uint8_t> discard;
    uint32_t count = 0;
    uint8_t found = 0;
    port.ReadUntil(terminator, timeLimitMs, &count, discard.Out(), &found);
}

int Detect(IPort& port, bool softBreak) {
    if (softBreak) {
        const uint8_t wake[3] = {'=', '=', '='};
        port.Write(3, wake);
    } else {
        uint32_t count = 0;
        void* data = nullptr;
        // The hard path sends the "SetHardBreak" command before the break itself; its result is
        // not checked.
        port.Command(u"SetHardBreak", 0, &count, &data, 0, 0, 0, 0);
        port.SendBreak();
    }
    // Up to 200 ms for the banner text, then up to 10 s for the prompt, so the query's reply is
    // not mixed with start-up output.
    ReadAndDiscard(port, "Corvane", 200);
    ReadAndDiscard(port, ">", 10000);

    const uint8_t query[4] = {'S', 'Z', '?', '\r'};
    if (port.Write(4, query) != kS_OK)
        return kDetectNoPort;
    // The pause gives the instrument time to answer before the single 200 ms read.
    SleepMs(500);
    PortBuffer<uint8_t> reply;
    uint32_t count = 0;
    port.Read(200, &count, reply.Out());
    if (count == 0 || !reply)
        return kDetectNoAnswer;

    // The reply is searched as bytes: a zero byte inside it must not hide what follows.
    const std::string text(reinterpret_cast<const char*>(reply.get()), std::min(count, 200u));
    // The digit must exist after "SZ ": the reply "SZ 2\r>" gives at 0 and text[3] '2', so
    // kDetectKob; a reply ending in "SZ " falls through to the banner check.
    const size_t at = text.find("SZ ");
    if (at != std::string::npos && at + 3 < text.size()) {
        switch (text[at + 3]) {
        case '0':
            return kDetectNoCompass;
        case '1':
            return kDetectOtherCode1;
        case '2':
            return kDetectKob;
        case '3':
            return kDetectOtherCode3;
        default:
            break;
        }
    }

    // A model that does not understand the query prints its banner up to ">" after a break; the
    // search is case-insensitive.
    int result = kDetectUnsupported;
    port.SendBreak();
    PortBuffer<uint8_t> banner;
    uint32_t bannerCount = 0;
    uint8_t found = 0;
    port.WaitForString(">", 10000, &bannerCount, banner.Out(), &found);
    if (found && bannerCount && banner) {
        std::string upper(reinterpret_cast<const char*>(banner.get()), bannerCount);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("CANALMITE") != std::string::npos)
            result = kDetectNoCompass;
    }
    return result;
}

} // namespace

// When the port does not open, Close is not called; otherwise the port is closed whatever Detect
// returns.
int DetectCompass(IPort& port, bool softBreak) {
    if (port.Open(0, nullptr, 0) != kS_OK)
        return kDetectNoPort;
    const int result = Detect(port, softBreak);
    port.Close();
    return result;
}

std::u16string DetectionMessage(int result) {
    switch (result) {
    case kDetectKob:
        return {};
    case kDetectNoCompass:
        return LoadLocalizedString(ids::kNoCompassDetected);
    case kDetectNoAnswer:
        return LoadLocalizedString(ids::kInstrumentSilentOnPort);
    case kDetectNoPort: {
        std::u16string text = LoadLocalizedString(kPortNotAvailableId);
        return text.empty() ? u"Selected Serial Communications Port is NOT Available!" : text;
    }
    default:
        return LoadLocalizedString(ids::kUnsupportedCompass);
    }
}

} // namespace azimbra

// Command-mode text exchanges: every reply ends in the prompt ">", and a reply that never gets
// there is returned as collected rather than treated as an error.
#include "link/TextCommands.h"

#include <cstring>
#include <string_view>

#include "platform/Clock.h"
#include "text/Text.h"

namespace azimbra {

std::u16string SendTextCommand(IPort& port, const char* command, uint32_t timeLimitMs) {
    const uint32_t length = command ? static_cast<uint32_t>(std::strlen(command)) : 0;
    port.Write(length, reinterpret_cast<const uint8_t*>(command));
    SleepMs(100);
    PortBuffer<uint8_t> reply;
    uint32_t count = 0;
    uint8_t found = 0;
    port.WaitForString(">", timeLimitMs, &count, reply.Out(), &found);
    if (!reply || count == 0)
        return {};
    return NarrowToUtf16(std::string_view(reinterpret_cast<const char*>(reply.get()), count));
}

void WaitForText(IPort& port, const char* text) {
    const bool empty = !text || !*text;
    PortBuffer<uint8_t> discard;
    uint32_t count = 0;
    uint8_t found = 0;
    port.WaitForString(text, empty ? 1000 : 10000, &count, discard.Out(), &found);
}

void SetupSensorOutput(IPort& port, TextCommandFlags& flags) {
    if (flags.setupDone)
        return;
    // "SI 1" as the very first characters is not the instrument's report but the start of the
    // reply; the report follows the echo of the query.
    const std::u16string si = SendTextCommand(port, "si?\r", 5000);
    if (si.find(u"SI 1", 1) != std::u16string::npos)
        flags.siRestore = true;
    SendTextCommand(port, flags.marshlet ? "si1\r" : "si-1\r", 5000);
    const std::u16string sf = SendTextCommand(port, "sf?\r", 2000);
    if (sf.find(u"SF -") == std::u16string::npos)
        flags.sfRestore = true;
    SendTextCommand(port, flags.marshlet ? "sf1\r" : "sf-1\r", 2000);
    flags.setupDone = true;
}

void RestoreSensorOutput(IPort& port, const TextCommandFlags& flags) {
    if (flags.siRestore)
        SendTextCommand(port, "si11\r", 1000);
    if (flags.sfRestore)
        SendTextCommand(port, "sf11\r", 1000);
}

} // namespace azimbra

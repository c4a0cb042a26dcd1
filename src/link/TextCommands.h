// Command-mode text exchanges with the instrument: one command and its reply up to the prompt,
// a wait for an expected text, and the model-dependent si/sf preparation and its undoing.
#pragma once
#include <cstdint>
#include <string>

#include "serial/IPort.h"

namespace azimbra {

// What the calibration dialog remembers for the si/sf preparation; all false when it opens.
struct TextCommandFlags {
    bool marshlet = false;  // the last wake-up reply at Start named a MARSHLET
    bool siRestore = false; // the instrument answered the "si" query with "SI 1"
    bool sfRestore = false; // its answer to the "sf" query did not contain "SF -"
    bool setupDone = false; // the preparation has run in this dialog
};

// Writes command (no terminator), sleeps 100 ms, collects up to the prompt ">" or the time limit
// and returns what came (echo and prompt included), as text.
std::u16string SendTextCommand(IPort& port, const char* command, uint32_t timeLimitMs);

// Waits for text (10000 ms; 1000 ms for an empty or missing text); what came is discarded.
void WaitForText(IPort& port, const char* text);

// Queries and changes si and sf once per dialog; remembers what RestoreSensorOutput must undo.
void SetupSensorOutput(IPort& port, TextCommandFlags& flags);
void RestoreSensorOutput(IPort& port, const TextCommandFlags& flags);

} // namespace azimbra

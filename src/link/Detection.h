// Instrument detection: wake the instrument and ask which compass it carries.
#pragma once
#include <string>

#include "serial/IPort.h"

namespace azimbra {

// Detection results.
constexpr int kDetectNoAnswer = -3;    // the port opened, but nothing answered the query
constexpr int kDetectNoPort = -2;      // port does not open, or the query could not be written
constexpr int kDetectUnsupported = -1; // no understood compass code, and not a CANALMITE
constexpr int kDetectNoCompass = 0;    // code 0, or a CANALMITE banner
constexpr int kDetectKob = 1;          // code 2: the supported compass
constexpr int kDetectOtherCode1 = 2;   // code 1
constexpr int kDetectOtherCode3 = 3;   // code 3

// Opens the port with its stored settings, wakes the instrument (soft: "==="; hard: a break),
// sends "SZ?\r" and reads the answer; closes the port again unless it did not open.
int DetectCompass(IPort& port, bool softBreak);

// The operator's message for a detection result other than kDetectKob (empty for kDetectKob).
std::u16string DetectionMessage(int result);

} // namespace azimbra

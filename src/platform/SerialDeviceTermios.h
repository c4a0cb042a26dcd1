// Line settings -> termios fields, kept pure so they can be checked without a UART.
#pragma once
#ifndef _WIN32
#include "platform/SerialDevice.h"

#include <termios.h>

namespace azimbra {

// Puts t into raw mode and writes the settings into it; values out of range keep t's fields.
// Returns true when the baud rate has no Bxxx constant: the caller then sets it separately
// (SetCustomBaudRate) after tcsetattr.
bool ApplyLineSettings(const SerialLineSettings& settings, termios& t);

// The Bxxx constant of a rate, or 0 (B0) when there is none.
speed_t StandardSpeed(int32_t baudRate);

// Sets an arbitrary rate on an open tty (Linux termios2/BOTHER). 0 or errno.
int SetCustomBaudRate(int fd, uint32_t baudRate);
// Reads the output rate of an open tty in bits per second; 0 when it cannot be read.
uint32_t GetBaudRate(int fd);

} // namespace azimbra
#endif

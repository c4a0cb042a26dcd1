// Which COM numbers the settings dialog offers, and the device behind each.
#pragma once
#include "platform/ComPorts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace azimbra {

constexpr int kMaxComPort = 255;

// Flag n-1 is set when COM n is present and not used elsewhere: a number in usedPorts is left
// out unless it is the current port.
std::array<bool, kMaxComPort> EnumerateSerialPorts(int32_t currentPort,
                                                   const std::vector<uint8_t>& usedPorts,
                                                   const ComPortLayout& layout);
std::array<bool, kMaxComPort> EnumerateSerialPorts(int32_t currentPort,
                                                   const std::vector<uint8_t>& usedPorts);

// The device path behind COM n, for showing beside the number; empty when none.
std::string DescribeComPort(int n);

} // namespace azimbra

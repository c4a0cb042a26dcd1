// The present-port flags with the used-port rule.
#include "serial/PortEnumeration.h"

namespace azimbra {

// Present ports outside 1..kMaxComPort are dropped, and a present port listed in usedPorts is
// cleared unless it is currentPort. For example, present {1, 3}, used {1, 3} and current 1 leave
// only index 0 true.
std::array<bool, kMaxComPort> EnumerateSerialPorts(int32_t currentPort,
                                                   const std::vector<uint8_t>& usedPorts,
                                                   const ComPortLayout& layout) {
    std::array<bool, kMaxComPort> available{};
    for (int n : PresentComPorts(layout)) {
        if (n < 1 || n > kMaxComPort)
            continue;
        available[size_t(n - 1)] = true;
        // The port already chosen stays selectable even though it appears among the used ones.
        if (n == currentPort)
            continue;
        for (uint8_t used : usedPorts)
            if (used == n)
                available[size_t(n - 1)] = false;
    }
    return available;
}

std::array<bool, kMaxComPort> EnumerateSerialPorts(int32_t currentPort,
                                                   const std::vector<uint8_t>& usedPorts) {
    return EnumerateSerialPorts(currentPort, usedPorts, DefaultComPortLayout());
}

std::string DescribeComPort(int n) {
    return ComPortDevicePath(n);
}

} // namespace azimbra

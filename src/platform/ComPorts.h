// COM numbers and the devices behind them: the per-user device map, the fixed naming rule, and
// the list of numbers whose devices are present.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace azimbra {

// Where COM numbers are looked up. Tests point all three somewhere private.
struct ComPortLayout {
    std::string mapFile;                         // the device map; empty: none
    std::string deviceFolder = "/dev";           // ttyS*, ttyUSB*, ttyACM*, rfcomm*
    std::string sysTtyFolder = "/sys/class/tty"; // tells real on-board UARTs from phantoms
};

// The map ComPorts.txt in the program's settings folder, and the system's folders.
ComPortLayout DefaultComPortLayout();

// Reads a device map: lines "COM5=/dev/ttyUSB0"; blank lines, lines starting with '#', lines
// without a number 1..255 or without a path are skipped; spaces around the parts are allowed and
// "com" may be in any case. A later line for the same number replaces an earlier one.
// A missing file is an empty map.
std::map<int, std::string> ReadComPortMap(const std::string& mapFile);

// The device behind COM n: the map first, then COM1-32 ttyS0-31, COM33-64 ttyUSB0-31,
// COM65-96 ttyACM0-31, COM97-128 rfcomm0-31. Empty when n names nothing. Does not check that
// the device exists. On Windows the device name of COM n.
std::string ComPortDevicePath(int n, const ComPortLayout& layout);
std::string ComPortDevicePath(int n);

// The device behind COM n as the serial settings dialog names it beside the number: the path
// below the device folder or /dev ("pts/2", "ttyUSB0"), else the file name of a mapped device.
// Empty where the number says it all (Windows) or names nothing.
std::string ComPortDisplayName(int n, const ComPortLayout& layout);

// The numbers 1..255 whose devices are present, ascending. A ttyS counts only with hardware
// behind it: its sysfs "type" (the UART type) is not 0 (unknown), or, on kernels without that
// file, it has a bound driver other than the legacy serial8250 placeholder.
std::vector<int> PresentComPorts(const ComPortLayout& layout);
std::vector<int> PresentComPorts();

} // namespace azimbra

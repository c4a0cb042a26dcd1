// COM numbers on Linux through the device map and the naming rule; on Windows the registry's
// list of serial ports.
#include "platform/ComPorts.h"

#include "platform/Folders.h"
#include "text/Text.h"

#include <cctype>
#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace azimbra {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// "COM12" (any case) -> 12; 0 for anything else or a number outside 1..255.
int ParseComName(const std::string& name) {
    // At least one digit must follow "COM".
    if (name.size() < 4)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    int n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
        n = n * 10 + (name[i] - '0');
        // Checking after each digit stops long digit strings before they can overflow. "COM0" also
        // yields 0 and is refused.
        if (n > 255)
            return 0;
    }
    return n;
}

struct FixedRange {
    int first;
    const char* stem;
};
// Each stem covers 32 numbers from its first: COM1..32 are ttyS0..31, COM33..64 are ttyUSB0..31,
// COM65..96 are ttyACM0..31, and COM97..128 are rfcomm0..31. Higher numbers come only from the map
// file.
constexpr FixedRange kFixedRanges[] = {{1, "ttyS"}, {33, "ttyUSB"}, {65, "ttyACM"}, {97, "rfcomm"}};

#ifndef _WIN32
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

// ttyS0..3 exist on most PCs whether or not a UART is fitted; only real ones count.
bool OnBoardUartPresent(const std::string& sysTtyFolder, const std::string& name) {
    const std::string base = sysTtyFolder + "/" + name;
    const std::string type = ReadFirstLine(base + "/type");
    // A non-empty type file decides on its own: any value but "0" counts as a present UART.
    if (!type.empty())
        return type != "0";
    // With neither a type file nor a driver link, the port counts as absent.
    if (!FileExists(base + "/device/driver"))
        return false;
    std::string driver;
    char target[4096];
    ssize_t n = ::readlink((base + "/device/driver").c_str(), target, sizeof(target) - 1);
    if (n > 0) {
        driver.assign(target, size_t(n));
        // Only the last path component is kept. When there is no '/', npos + 1 wraps to 0 and the
        // whole name is kept.
        driver = driver.substr(driver.find_last_of('/') + 1);
    }
    // Without a type file, ports bound to serial8250 count as absent, while any other driver
    // counts as present. An unreadable link leaves the name empty, which also counts as present.
    return driver != "serial8250";
}
#endif

} // namespace

std::map<int, std::string> ReadComPortMap(const std::string& mapFile) {
    std::map<int, std::string> map;
    if (mapFile.empty())
        return map;
    std::ifstream in(mapFile);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Blank lines and lines starting with '#' are ignored. Lines without '=', with a bad COM
        // name or with an empty path are skipped too. A later line for the same number replaces an
        // earlier one.
        if (line.empty() || line[0] == '#')
            continue;
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        int n = ParseComName(Trim(line.substr(0, eq)));
        std::string path = Trim(line.substr(eq + 1));
        if (n == 0 || path.empty())
            continue;
        map[n] = path;
    }
    return map;
}

ComPortLayout DefaultComPortLayout() {
    ComPortLayout layout;
    std::string folder = GetSettingsFolder();
    // Without a settings folder the map file stays empty, and ReadComPortMap then returns no
    // entries.
    if (!folder.empty())
        layout.mapFile = folder + kPathSeparator + "ComPorts.txt";
    return layout;
}

std::string ComPortDevicePath(int n, const ComPortLayout& layout) {
    if (n < 1 || n > 255)
        return {};
#ifdef _WIN32
    (void)layout;
    char name[32];
    // The "\\.\COMn" form also opens ports numbered above 9.
    std::snprintf(name, sizeof(name), "\\\\.\\COM%d", n);
    return name;
#else
    // The map file is read again on every call, and its entry takes precedence over the naming
    // rule.
    auto map = ReadComPortMap(layout.mapFile);
    if (auto it = map.find(n); it != map.end())
        return it->second;
    // The search runs from the highest range down and picks the first one that holds n. For
    // example, COM40 falls in the range starting at 33 and becomes ttyUSB7 in the device folder.
    for (int i = 3; i >= 0; --i) {
        const FixedRange& r = kFixedRanges[i];
        if (n >= r.first && n < r.first + 32)
            return layout.deviceFolder + "/" + r.stem + std::to_string(n - r.first);
    }
    return {};
#endif
}

std::string ComPortDisplayName(int n, const ComPortLayout& layout) {
#ifdef _WIN32
    (void)n;
    (void)layout;
    return {};
#else
    const std::string path = ComPortDevicePath(n, layout);
    // The name is the path with the device folder or "/dev/" removed, so "/dev/ttyUSB0" gives
    // "ttyUSB0". A path under neither folder gives its last component, and an empty path gives an
    // empty name.
    for (std::string folder : {layout.deviceFolder, std::string("/dev")}) {
        if (folder.empty())
            continue;
        if (folder.back() != '/')
            folder += '/';
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
            return path.substr(folder.size());
    }
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
#endif
}

std::string ComPortDevicePath(int n) {
    return ComPortDevicePath(n, DefaultComPortLayout());
}

std::vector<int> PresentComPorts(const ComPortLayout& layout) {
    std::vector<int> present;
#ifdef _WIN32
    (void)layout;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return present;
    // Recording each number in seen drops duplicate entries and yields the list in ascending
    // order.
    bool seen[256] = {};
    for (DWORD i = 0;; ++i) {
        wchar_t name[16383], data[16383];
        // One character of the buffer is held back for the terminator written below.
        DWORD nameLen = 16383, dataLen = sizeof(data) - sizeof(wchar_t), type = 0;
        LONG r = RegEnumValueW(key, i, name, &nameLen, nullptr, &type,
                               reinterpret_cast<BYTE*>(data), &dataLen);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataLen / sizeof(wchar_t)] = 0;
        int n = ParseComName(Utf16ToNarrow(std::u16string(reinterpret_cast<char16_t*>(data))));
        if (n)
            seen[n] = true;
    }
    RegCloseKey(key);
    for (int n = 1; n <= 255; ++n)
        if (seen[n])
            present.push_back(n);
#else
    const auto map = ReadComPortMap(layout.mapFile);
    for (int n = 1; n <= 255; ++n) {
        // A mapped number is present only when its mapped path exists; the naming rule is not
        // tried for it.
        if (auto it = map.find(n); it != map.end()) {
            if (FileExists(it->second))
                present.push_back(n);
            continue;
        }
        // This path comes from the naming rule under the device folder alone.
        std::string path = ComPortDevicePath(n, ComPortLayout{"", layout.deviceFolder, ""});
        if (path.empty() || !FileExists(path))
            continue;
        // COM1..32 correspond to ttyS0..31, and these are listed only when a real UART is found
        // behind them.
        if (n <= 32 && !OnBoardUartPresent(layout.sysTtyFolder, "ttyS" + std::to_string(n - 1)))
            continue;
        present.push_back(n);
    }
#endif
    return present;
}

std::vector<int> PresentComPorts() {
    return PresentComPorts(DefaultComPortLayout());
}

} // namespace azimbra

// COM numbers: the device map, the fixed naming rule, which ports count as present, and the
// used-port rule of the settings dialog's list.
#include "SerialTestSupport.h"
#include "serial/PortEnumeration.h"

#include <gtest/gtest.h>

namespace azimbra::test {
namespace {

namespace fs = std::filesystem;

// Trailing spaces are trimmed from the value but inner spaces stay ("/dev/my port"), and the port
// name is matched case-insensitively with spaces allowed around '='. A repeated number keeps its
// last value, so COM5 ends as "/second". COM0 and COM256 are outside 1..255 and are dropped, as
// are lines with no number, no value, no '=' or a leading '#'.
TEST(ComPortMap, ReadsTolerantlyAndLaterLinesWin) {
    TempDir dir;
    const std::string file = dir.Path() + "/ComPorts.txt";
    WriteText(file, "# bound by the simulator\n"
                    "\n"
                    "   COM5=/first\r\n"
                    "com12 =  /dev/my port  \n"
                    "COM5=/second\n"
                    "COM0=/zero\n"
                    "COM256=/too/big\n"
                    "COMx=/nonumber\n"
                    "COM7=\n"
                    "COM8 /no/equals\n"
                    "  # COM9=/commented\n");
    const std::map<int, std::string> expected{{5, "/second"}, {12, "/dev/my port"}};
    EXPECT_EQ(ReadComPortMap(file), expected);
    // A missing file and an empty path both give an empty map rather than an error.
    EXPECT_TRUE(ReadComPortMap(dir.Path() + "/missing.txt").empty());
    EXPECT_TRUE(ReadComPortMap("").empty());
}

#ifdef _WIN32
TEST(ComPortMap, WindowsDeviceNames) {
    // Numbers from 1 to 255 get the "\\.\COMn" device name; 0 and 256 get an empty string.
    EXPECT_EQ(ComPortDevicePath(12), "\\\\.\\COM12");
    EXPECT_EQ(ComPortDevicePath(255), "\\\\.\\COM255");
    EXPECT_EQ(ComPortDevicePath(0), "");
    EXPECT_EQ(ComPortDevicePath(256), "");
}
#else // the device map and the naming rule of POSIX systems
// The layout points the map file, the device root and the sysfs root into the temp folder, so the
// rule can be checked without real devices.
TEST(ComPortMap, FixedRuleAndMapOverride) {
    TempDir dir;
    ComPortLayout layout{dir.Path() + "/map.txt", "/devroot", "/sysroot"};
    WriteText(layout.mapFile, "COM1=/dev/pts/9\nCOM200=/dev/ttyV0\n");
    // The rule gives each kind 32 numbers in turn: COM1..32 are ttyS0..31, COM33..64 ttyUSB0..31,
    // COM65..96 ttyACM0..31 and COM97..128 rfcomm0..31. COM34, for example, is 34 - 33 = ttyUSB1.
    // Past 128 there is no device unless the map names one, as it does for COM200. A map entry
    // also overrides a number the rule covers, as COM1 shows.
    const std::pair<int, std::string> cases[] = {{1, "/dev/pts/9"},
                                                 {2, "/devroot/ttyS1"},
                                                 {32, "/devroot/ttyS31"},
                                                 {33, "/devroot/ttyUSB0"},
                                                 {64, "/devroot/ttyUSB31"},
                                                 {65, "/devroot/ttyACM0"},
                                                 {96, "/devroot/ttyACM31"},
                                                 {97, "/devroot/rfcomm0"},
                                                 {128, "/devroot/rfcomm31"},
                                                 {129, ""},
                                                 {200, "/dev/ttyV0"},
                                                 {0, ""},
                                                 {-3, ""},
                                                 {256, ""}};
    for (const auto& [n, path] : cases)
        EXPECT_EQ(ComPortDevicePath(n, layout), path) << "COM" << n;
}

TEST(ComPortMap, DefaultMapLivesInTheSettingsFolder) {
    // With no layout given, the map is read from the settings folder, and the device root is the
    // real "/dev".
    PrivateSettings settings;
    settings.WriteMap("COM3=/dev/pts/77\n");
    EXPECT_EQ(ComPortDevicePath(3), "/dev/pts/77");
    EXPECT_EQ(DescribeComPort(3), "/dev/pts/77");
    // COM34 is not mapped, so it falls back to the rule: ttyUSB1 under "/dev".
    EXPECT_EQ(DescribeComPort(34), "/dev/ttyUSB1");
}

// A fake /dev and /sys/class/tty under a temp folder.
class PresentPortsTest : public ::testing::Test {
protected:
    // Each test gets a fresh, empty map path, device folder and sysfs folder of its own.
    PresentPortsTest() {
        layout.mapFile = dir.Path() + "/ComPorts.txt";
        layout.deviceFolder = dir.Path() + "/dev";
        layout.sysTtyFolder = dir.Path() + "/sys";
        fs::create_directories(layout.deviceFolder);
        fs::create_directories(layout.sysTtyFolder);
    }
    void Device(const std::string& name) { WriteText(layout.deviceFolder + "/" + name, ""); }
    // Stands in for the kernel's UART type file, which the enumeration reads to tell a real UART
    // from a phantom one.
    void UartType(const std::string& name, const std::string& type) {
        WriteText(layout.sysTtyFolder + "/" + name + "/type", type + "\n");
    }
    // Links "<name>/device/driver" to a folder named after the driver. Only the link target's name
    // differs between the drivers tested.
    void UartDriver(const std::string& name, const std::string& driver) {
        const std::string drivers = dir.Path() + "/drivers/" + driver;
        fs::create_directories(drivers);
        fs::create_directories(layout.sysTtyFolder + "/" + name + "/device");
        fs::create_directory_symlink(drivers, layout.sysTtyFolder + "/" + name + "/device/driver");
    }
    // The enumeration returns one flag per COM number, with COM n at index n - 1. This helper
    // turns those flags into an ascending list of numbers.
    std::vector<int> Listed(int32_t current = 0, const std::vector<uint8_t>& used = {}) {
        auto flags = EnumerateSerialPorts(current, used, layout);
        std::vector<int> listed;
        for (int n = 1; n <= kMaxComPort; ++n)
            if (flags[size_t(n - 1)])
                listed.push_back(n);
        return listed;
    }

    TempDir dir;
    ComPortLayout layout;
};

// A mapped port is present only when its mapped file exists, so COM4 ("/gone") is left out. The
// map's order (10, 3, 4, 1) does not matter: the list comes out in ascending number order.
TEST_F(PresentPortsTest, MappedPortsComeOutInOrder) {
    for (const char* f : {"/a", "/b", "/c"})
        WriteText(dir.Path() + f, "");
    WriteText(layout.mapFile, "COM10=" + dir.Path() + "/c\nCOM3=" + dir.Path() +
                                  "/b\nCOM4=" + dir.Path() + "/gone\nCOM1=" + dir.Path() + "/a\n");
    EXPECT_EQ(Listed(), (std::vector<int>{1, 3, 10}));
}

TEST_F(PresentPortsTest, OnlyRealUartsAndPresentAdapters) {
    Device("ttyS4"); // phantom: UART type unknown
    UartType("ttyS4", "0");
    Device("ttyS5"); // a 16550A
    UartType("ttyS5", "4");
    Device("ttyS6"); // nothing in sysfs
    Device("ttyS7"); // older kernel, placeholder driver only
    UartDriver("ttyS7", "serial8250");
    Device("ttyS8"); // older kernel, a PnP/PCI driver bound
    UartDriver("ttyS8", "serial");
    Device("ttyUSB0");
    Device("ttyACM1");
    Device("rfcomm0");
    Device("ttyUSB40"); // beyond the rule's 32 per kind
    // Only ttyS5 (type 4) and ttyS8 (driver "serial") count among the ttyS devices, giving COM6
    // and COM9. ttyUSB0, ttyACM1 and rfcomm0 count just by existing, as COM33, COM66 and COM97.
    // ttyUSB40 falls outside the 0..31 range of any COM number.
    EXPECT_EQ(Listed(), (std::vector<int>{6, 9, 33, 66, 97}));

    // A mapped number replaces the rule's device, present or not.
    WriteText(layout.mapFile, "COM33=" + dir.Path() + "/none\n");
    // COM33 now names a file that does not exist, so ttyUSB0 no longer lists it.
    EXPECT_EQ(Listed(), (std::vector<int>{6, 9, 66, 97}));
}

// A port in the used list is left out unless it is the current one. Used numbers that are not
// present (200), or a current value of 0, change nothing.
TEST_F(PresentPortsTest, UsedPortsAreLeftOutUnlessCurrent) {
    for (const char* f : {"/a", "/b", "/c"})
        WriteText(dir.Path() + f, "");
    WriteText(layout.mapFile,
              "COM1=" + dir.Path() + "/a\nCOM3=" + dir.Path() + "/b\nCOM10=" + dir.Path() + "/c\n");
    EXPECT_EQ(Listed(1, {3}), (std::vector<int>{1, 10}));
    EXPECT_EQ(Listed(3, {3}), (std::vector<int>{1, 3, 10}));
    EXPECT_EQ(Listed(1, {3, 10, 200}), (std::vector<int>{1}));
    EXPECT_EQ(Listed(0, {7}), (std::vector<int>{1, 3, 10}));
}

#endif

} // namespace
} // namespace azimbra::test

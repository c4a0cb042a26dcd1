// --help and --version of the three installed programs: answered on standard output with exit
// status 0 before anything else happens (no window, no port, no simulator), whatever else the
// command line holds.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/TempFolder.h"

using namespace azimbra::test;

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs a program with no display and no Qt platform chosen: a program that went on to open its
// window here would fail instead of answering. HOME and the settings folder are private, so a
// program that went on to read or write its settings would leave files behind.
Outcome RunProgram(const std::string& program, const std::string& arguments,
                   const TempFolder& home) {
    const std::string out = home.File("stdout.txt");
    const std::string err = home.File("stderr.txt");
    const std::string command = "cd '" + home.Path() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME='" +
                                home.Path() + "' XDG_CONFIG_HOME='" + home.Path() + "/config' '" +
                                std::string(AZIMBRA_BINARY_DIR) + "/" + program + "' " +
                                arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
    Outcome outcome;
    const int status = std::system(command.c_str());
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return outcome;
}

const std::string kVersion = AZIMBRA_VERSION;

} // namespace

TEST(ProgramInfo, VersionAndHelpAnswerAtOnceWithStatusZero) {
    struct Case {
        std::string program; // path below the build folder
        std::string arguments;
        std::string expected; // the whole output for --version, its start for --help
        bool whole;
    } cases[] = {
        {"src/app/azimbra", "--version", "azimbra " + kVersion + "\n", true},
        // The host's keys and the unattended options around it change nothing: no port is
        // opened, no calibration starts.
        {"src/app/azimbra", "--unattended com:201 baud:115200 --version",
         "azimbra " + kVersion + "\n", true},
        {"src/app/azimbra", "--help", "Usage: azimbra [com:N baud:RATE", false},
        {"src/app/azimbra", "com:201 baud:115200 lang:ru -h", "Usage: azimbra", false},
        {"sim/kobsim", "--version", "kobsim (Azimbra) " + kVersion + "\n", true},
        {"sim/kobsim", "--com 77 --help", "Usage: kobsim", false},
        {"tools/azimbra-replay", "--version", "azimbra-replay (Azimbra) " + kVersion + "\n", true},
        {"tools/azimbra-replay", "--help", "Usage: azimbra-replay", false},
    };
    for (const Case& c : cases) {
        TempFolder home;
        const Outcome o = RunProgram(c.program, c.arguments, home);
        const std::string shown = c.program + " " + c.arguments + "\n" + o.out + o.err;
        EXPECT_EQ(o.code, 0) << shown;
        EXPECT_EQ(o.err, "") << shown;
        if (c.whole) {
            EXPECT_EQ(o.out, c.expected) << shown;
        } else {
            EXPECT_EQ(o.out.rfind(c.expected, 0), 0u) << shown;
            EXPECT_NE(o.out.find("--version"), std::string::npos) << shown;
        }
        // Nothing was written: no settings, no device map, no result files.
        EXPECT_EQ(home.Names(), std::set<std::string>{}) << shown;
    }
}

// --help and --version of the three installed programs: answered on standard output with exit
// status 0 before anything else happens (no window, no port, no simulator), whatever else the
// command line holds.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/TempFolder.h"
#include "e2e-main/RunProgram.h"

using namespace azimbra::test;

namespace {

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

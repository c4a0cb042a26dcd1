// The program's entry point: command line, settings, display language, and the choice between an
// interactive and an automatic run.
#include "app/CommandLine.h"
#include "app/ConfigFile.h"
#include "app/ExitCodes.h"
#include "app/Language.h"

#include <cstdio>

namespace {

using namespace azimbra;

// What start-up hands to the main dialog.
struct StartupValues {
    CommandLineValues commandLine;
    bool automatic = false;
};

// Where the main dialog will run modally and return its end code. Until it exists, this reports
// the run that would take place; the ports and paths are the ones the dialog would use.
int RunMainDialog(const StartupValues& startup, const CConfigFile& settings) {
    const CommandLineValues& line = startup.commandLine;
    if (startup.automatic) {
        std::printf("automatic mode: COM%d at %d baud, measurement file \"%s\", settings \"%s\"\n",
                    line.port, line.baud, line.resultsPath.c_str(), ConfigFilePath().c_str());
        return kExitAutomatic;
    }
    std::printf("interactive mode: COM%d at %d baud, log file \"%s\", settings \"%s\"\n",
                settings.port, settings.baud, settings.logPath.c_str(), ConfigFilePath().c_str());
    return 0; // no dialog ran, so it was neither closed nor cancelled
}

} // namespace

int main(int argc, char** argv) {
    StartupValues startup;
    startup.commandLine = ParseCommandLine(argc, argv);
    // The main dialog owns the settings; it reads them when it is constructed.
    const CConfigFile settings;
    // The main dialog applies the language as the first step of its initialisation.
    ApplyLanguage(startup.commandLine.languageCode);
    // A lone results path (no port and baud) is dropped: interactive runs use the settings.
    startup.automatic = IsAutomaticMode(startup.commandLine.port, startup.commandLine.baud);
    const int code = RunMainDialog(startup, settings);
    std::fflush(stdout);
    return code;
}

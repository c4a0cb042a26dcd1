// azimbra-replay's second use: the field calibration a calibration data file (.CAL) holds, what
// its results text recorded of it and, on the simulator, its true heading error.
#pragma once

namespace azimbra {

// Handles the command line when it names a .CAL file: prints and returns the exit code (0 shown,
// 1 the file cannot be restored from, 2 a wrong option). -1 when the command line is not for it.
int RunCalFileMode(int argc, char** argv);

// The command line of this mode, for the usage text's second "or:" line.
const char* CalFileModeSynopsis();
// The paragraph of the usage text on this mode, with its option.
const char* CalFileModeUsage();

} // namespace azimbra

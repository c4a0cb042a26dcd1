// Runs one of the built programs as an operator's shell would, with no display and a private home,
// and keeps its exit status and both outputs.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/TempFolder.h"

namespace azimbra::test {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs a program with no display and no Qt platform chosen: a program that went on to open its
// window here would fail instead of answering. HOME and the settings folder are private, so a
// program that went on to read or write its settings would leave files behind.
inline Outcome RunProgram(const std::string& program, const std::string& arguments,
                          const TempFolder& home) {
    const std::string out = home.File("stdout.txt");
    const std::string err = home.File("stderr.txt");
    const std::string command = "cd '" + home.Path() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME='" +
                                home.Path() + "' XDG_CONFIG_HOME='" + home.Path() + "/config' '" +
                                std::string(AZIMBRA_BINARY_DIR) + "/" + program + "' " + arguments +
                                " >'" + out + "' 2>'" + err + "' </dev/null";
    Outcome outcome;
    const int status = std::system(command.c_str());
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return outcome;
}

} // namespace azimbra::test

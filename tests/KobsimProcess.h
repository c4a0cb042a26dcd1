// The kobsim program on a pseudo-terminal bound to a COM number in a private settings folder, for
// tests that reach it in real time through the real serial port.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Folders.h"

extern char** environ;

namespace azimbra::test {

// Runs kobsim with a private settings folder and waits until it has bound its pty.
class KobsimProcess {
public:
    KobsimProcess(int com, std::vector<std::string> options) {
        m_root = std::string(AZIMBRA_BINARY_DIR) + "/kobsim-test-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
        m_folder = GetSettingsFolder();
        std::filesystem::create_directories(m_folder);
        std::vector<std::string> args = {std::string(AZIMBRA_BINARY_DIR) + "/sim/kobsim",
                                         "--com",
                                         std::to_string(com),
                                         "--map",
                                         m_folder + "/ComPorts.txt",
                                         "--log",
                                         m_folder + "/kobsim.log",
                                         "--seconds",
                                         "60"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[512] = {};
        m_ready =
            in && std::fgets(line, sizeof line, in) && std::string(line).rfind("READY", 0) == 0;
        if (in)
            std::fclose(in);
    }
    ~KobsimProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    bool Ready() const { return m_ready; }
    std::string Log() const {
        FILE* f = std::fopen((m_folder + "/kobsim.log").c_str(), "r");
        std::string text;
        char chunk[4096];
        size_t n = 0;
        while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            text.append(chunk, n);
        if (f)
            std::fclose(f);
        return text;
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_root;
    std::string m_folder;
};

} // namespace azimbra::test

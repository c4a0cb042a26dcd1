// The kobsim program on a pseudo-terminal bound to a COM number in a private settings folder, for
// tests that reach it in real time through the real serial port.
#pragma once
#include <fcntl.h>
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
#include "serial/SerialPort.h"

extern char** environ;

namespace azimbra::test {

// A serial port set to reach kobsim's COM number at a baud rate.
inline void ConfigureKobsimPort(CSerialPort& port, int com, int baud) {
    port.Initialize();
    SerialSettings settings{};
    settings.portNumber = com;
    settings.baudRate = baud;
    settings.dataBits = 8;
    port.SetSettings(kSerialSettingsSize, &settings, 0);
}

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
        int out[2], in[2];
        if (pipe(out) != 0)
            return;
        if (pipe(in) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        m_commands = in[1];
        m_output = out[0];
        // The READY line first, byte by byte: what follows stays in the pipe for Output().
        std::string line;
        char c = 0;
        while (line.size() < 512 && read(m_output, &c, 1) == 1 && c != '\n')
            line += c;
        m_ready = line.rfind("READY", 0) == 0;
        fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
    }
    ~KobsimProcess() {
        Stop();
        if (m_commands >= 0)
            close(m_commands);
        if (m_output >= 0)
            close(m_output);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    bool Ready() const { return m_ready; }
    // Ends kobsim as a signal would (it prints its exit lines) and waits for it.
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    // What kobsim printed after its READY line, so far.
    std::string Output() {
        char chunk[4096];
        ssize_t n = 0;
        while (m_output >= 0 && (n = read(m_output, chunk, sizeof chunk)) > 0)
            m_text.append(chunk, static_cast<size_t>(n));
        return m_text;
    }
    // One line for kobsim's standard input (read when it was started with --commands).
    bool Command(const std::string& line) {
        const std::string text = line + "\n";
        return m_commands >= 0 &&
               write(m_commands, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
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
    int m_commands = -1; // kobsim's standard input
    int m_output = -1;   // kobsim's standard output, after its READY line
    std::string m_text;
    bool m_ready = false;
    std::string m_root;
    std::string m_folder;
};

} // namespace azimbra::test

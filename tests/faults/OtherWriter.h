// Another program that saves the measurement file while Azimbra writes into it, taking no lock of
// ours: a child process that waits for orders on a pipe and answers each once it is carried out,
// so that a test changes the file at an exact step of the write without waiting for time.
#pragma once
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace azimbra::faults {

class COtherWriter {
public:
    // How the other program saves its version of the file.
    enum class Save : char {
        ThroughKeptHandle = 'k', // rewrites the file it opened earlier (Open), in place
        InPlaceByPath = 'p',     // opens the path, empties the file and writes it
        ByRename = 'r',          // writes a new file beside it and renames it over the path
    };

    explicit COtherWriter(const std::string& path) : m_path(path) {
        int orders[2], answers[2];
        if (::pipe(orders) != 0 || ::pipe(answers) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(orders[1]);
            ::close(answers[0]);
            Serve(orders[0], answers[1]);
            ::_exit(0);
        }
        ::close(orders[0]);
        ::close(answers[1]);
        m_orders = orders[1];
        m_answers = answers[0];
    }

    ~COtherWriter() {
        if (m_orders >= 0)
            ::close(m_orders); // the child ends at the end of its orders
        if (m_answers >= 0)
            ::close(m_answers);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    COtherWriter(const COtherWriter&) = delete;
    COtherWriter& operator=(const COtherWriter&) = delete;

    // Opens the file and keeps it open, as a program that holds its document's file.
    bool Open() { return Order('o', {}); }
    // Saves `bytes` as the whole file; true once it is on its way to the disk.
    bool SaveAs(Save how, const std::string& bytes) { return Order(static_cast<char>(how), bytes); }

private:
    bool Order(char what, const std::string& bytes) {
        const uint64_t size = bytes.size();
        char answer = 0;
        return m_orders >= 0 && WriteAll(m_orders, &what, 1) &&
               WriteAll(m_orders, &size, sizeof size) &&
               WriteAll(m_orders, bytes.data(), bytes.size()) && ReadAll(m_answers, &answer, 1) &&
               answer == '+';
    }

    static bool WriteAll(int fd, const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    static bool ReadAll(int fd, void* data, size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = ::read(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void Serve(int orders, int answers) {
        int kept = -1;
        for (;;) {
            char what = 0;
            uint64_t size = 0;
            if (!ReadAll(orders, &what, 1) || !ReadAll(orders, &size, sizeof size))
                return;
            std::string bytes(size, '\0');
            if (!ReadAll(orders, bytes.data(), bytes.size()))
                return;
            bool ok = false;
            switch (what) {
            case 'o':
                kept = ::open(m_path.c_str(), O_RDWR);
                ok = kept >= 0;
                break;
            case 'k':
                ok = kept >= 0 && ::ftruncate(kept, 0) == 0 &&
                     ::pwrite(kept, bytes.data(), bytes.size(), 0) ==
                         static_cast<ssize_t>(bytes.size());
                break;
            case 'p': {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_TRUNC);
                ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
                ok = fd >= 0 && ::close(fd) == 0 && ok;
                break;
            }
            case 'r': {
                const std::string next = m_path + ".saving";
                const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
                ok = fd >= 0 && ::close(fd) == 0 && ok;
                ok = ok && ::rename(next.c_str(), m_path.c_str()) == 0;
                break;
            }
            }
            const char answer = ok ? '+' : '-';
            if (!WriteAll(answers, &answer, 1))
                return;
        }
    }

    std::string m_path;
    pid_t m_pid = -1;
    int m_orders = -1;
    int m_answers = -1;
};

} // namespace azimbra::faults

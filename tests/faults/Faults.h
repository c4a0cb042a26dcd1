// Helpers for the bad-file tests: private folders, a disk that fills up at a chosen size, and
// running a step as an ordinary user so that file modes are honoured even when tests run as root.
#pragma once
#include "ScratchFolder.h"
#include "output/ResultItem.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace azimbra::faults {

inline const std::string kData = AZIMBRA_TEST_DATA "/faults/";

using azimbra::test::TempFolder;

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// While it lives, no file of this process may grow past `bytes`: writes beyond fail with EFBIG,
// as they would with ENOSPC on a full disk, and the kernel enforces it for root as well.
class FullDiskAt {
public:
    explicit FullDiskAt(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDiskAt() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool Active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool active_ = false;
};

// Runs `step` in a child process as user and group "nobody" when this process is root, as
// itself otherwise. The step's return value is the result; -1 when the child could not drop its
// privileges or did not end normally.
inline int RunUnprivileged(const std::function<int()>& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(step());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

inline void SetMode(const std::string& path, mode_t mode) {
    ::chmod(path.c_str(), mode);
}

// A calibration's two result items, as the measurement-file tests enter them.
inline std::vector<ResultItem> OneOfEach() {
    return {{kResultCalibration, u"24/05/02 11:00:00\r\n", u"New calibration saved 0.4\u00B0"},
            {kResultEvaluation, u"24/05/02 11:00:01\r\n", u"Data for calibration used"}};
}

} // namespace azimbra::faults

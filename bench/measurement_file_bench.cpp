// Adding the QA/QC record to a large measurement file: wall time and peak memory of one write,
// each write in a fresh process so that its peak is its own, side by side with one streaming
// parse of the same file by xmllint (`xmllint --stream --noout`) in the same run, as the yardstick
// of what reading the file once costs on this machine.
//   measurement_file_bench [MB]          builds a file of MB megabytes (default 50) and reports
//   measurement_file_bench --write PATH  one write into PATH (used by the above)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/MeasurementFile.h"

namespace {

// One streaming parse of `path` by xmllint: wall seconds and its peak memory in KB; false when
// xmllint is missing or refuses the file.
bool XmllintOnce(const std::string& path, double& seconds, long& peakKb) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("xmllint", "xmllint", "--stream", "--noout", path.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int WriteOnce(const char* path) {
    const long before = PeakKb();
    const std::vector<azimbra::ResultItem> items = {
        {azimbra::kResultCalibration, u"24/05/01 10:00:00\r\n", u"New calibration 0.4\u00B0"},
        {azimbra::kResultEvaluation, u"24/05/01 10:00:01\r\n", u"Data for calibration used"}};
    const auto start = std::chrono::steady_clock::now();
    const azimbra::QaQcOutcome outcome = azimbra::WriteQaQcRecord(path, items);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %.3f %ld %ld\n", azimbra::QaQcOutcomeName(outcome), seconds, before, PeakKb());
    return outcome == azimbra::QaQcOutcome::Written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return WriteOnce(argv[2]);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 50.0;
    char folder[] = "/tmp/azimbra-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 2;
    const std::string path = std::string(folder) + "/measurement.xml";
    {
        // Stations as a discharge measurement holds them, one a line, with a QA/QC section
        // before them so that the record goes near the start and the whole rest moves.
        std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Flowmere>\r\n  "
                            "<Project Name=\"Bench\">\r\n    <Site_Discharge Total=\"12.5\"/>\r\n"
                            "    <Stations>\r\n";
        const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
        for (size_t i = 0; bytes.size() < target; ++i)
            bytes += "      <Station Index=\"" + std::to_string(i) +
                     "\" Depth=\"0.85\" Velocity=\"0.412\" Remark=\"gauge &amp; wading rod\"/>\r\n";
        bytes += "    </Stations>\r\n  </Project>\r\n</Flowmere>\r\n";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            return 2;
        std::fclose(file);
    }
    const auto size = std::filesystem::file_size(path);
    std::printf("measurement file: %.1f MB\n", static_cast<double>(size) / (1024 * 1024));
    double bestWrite = 1e9, bestLint = 1e9;
    for (int run = 1; run <= 3; ++run) {
        double lintSeconds = 0;
        long lintPeak = 0;
        const bool linted = XmllintOnce(path, lintSeconds, lintPeak);
        if (linted) {
            bestLint = std::min(bestLint, lintSeconds);
            std::printf("run %d: xmllint --stream --noout in %.3f s, peak memory %.1f MB\n", run,
                        lintSeconds, lintPeak / 1024.0);
        } else {
            std::printf("run %d: xmllint --stream --noout did not run or refused the file\n", run);
        }
        char line[256] = {};
        const std::string command = "'" + std::string(argv[0]) + "' --write '" + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe || !std::fgets(line, sizeof line, pipe))
            return 2;
        ::pclose(pipe);
        char outcome[64] = {};
        double seconds = 0;
        long before = 0, peak = 0;
        if (std::sscanf(line, "%63s %lf %ld %ld", outcome, &seconds, &before, &peak) != 4)
            return 2;
        std::printf("run %d: record %s in %.3f s, peak memory %.1f MB (%.2f x the file; %.1f MB "
                    "before the write)\n",
                    run, outcome, seconds, peak / 1024.0, peak * 1024.0 / size, before / 1024.0);
        if (linted)
            std::printf("run %d: record / xmllint = %.2f\n", run, seconds / lintSeconds);
        bestWrite = std::min(bestWrite, seconds);
    }
    if (bestLint < 1e9)
        std::printf("best of 3: record %.3f s, xmllint %.3f s, ratio %.2f\n", bestWrite, bestLint,
                    bestWrite / bestLint);
    std::filesystem::remove_all(folder);
    return 0;
}

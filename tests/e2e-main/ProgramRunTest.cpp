// The azimbra program as the host program and production rigs start it: unattended automatic runs
// against kobsim on a pseudo-terminal in real time, and against a COM number with no device.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/TempFolder.h"
#include "output/CalFiles.h"
#include "sim/KobsimDefaults.h"

using namespace azimbra::test;

namespace {

const std::string kAzimbra = std::string(AZIMBRA_BINARY_DIR) + "/src/app/azimbra";
const std::string kKobsim = std::string(AZIMBRA_BINARY_DIR) + "/sim/kobsim";
const std::string kReplay = std::string(AZIMBRA_BINARY_DIR) + "/tools/azimbra-replay";

// The first `count` numbers after the first occurrence of `marker` in text.
std::vector<double> NumbersAfter(const std::string& text, const std::string& marker, size_t count) {
    std::vector<double> values;
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return values;
    const char* p = text.c_str() + at + marker.size();
    while (*p && values.size() < count) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        values.push_back(v);
        p = end;
    }
    return values;
}

// A float as kobsim prints it.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A private home, settings folder and working folder for the programs.
class ProgramRun : public ::testing::Test {
protected:
    ProgramRun() {
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(settings);
    }

    // Runs a shell command line with the private environment; returns its exit status and
    // leaves its output in `output`.
    int Run(const std::string& commandLine, std::string& output) {
        const std::string outFile = home.File("out.txt");
        const std::string full = "cd '" + work + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
                                 home.Path() + "' XDG_CONFIG_HOME='" + config + "' " + commandLine +
                                 " >'" + outFile + "' 2>&1";
        const int status = std::system(full.c_str());
        output = ReadAll(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts kobsim on COM `com` in the private device map with `options`, its output in
    // `simOut`, and waits until it serves the port; its process, or -1 when it did not start.
    pid_t StartKobsim(int com, const std::vector<std::string>& options, const std::string& simOut) {
        std::fflush(nullptr); // the child must not write what this process still buffers
        const pid_t sim = fork();
        if (sim < 0)
            return -1;
        if (sim == 0) {
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            if (!std::freopen(simOut.c_str(), "w", stdout))
                _exit(126);
            std::vector<std::string> args = {"kobsim", "--com", std::to_string(com), "--log",
                                             home.File("bytes.log")};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(kKobsim.c_str(), argv.data());
            _exit(127);
        }
        // Until kobsim says it serves the port, or has died; the limit only stops a hung one.
        const std::string ready = "READY COM" + std::to_string(com);
        bool started = false, died = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!started && !died && std::chrono::steady_clock::now() < limit) {
            started = ReadAll(simOut).find(ready) != std::string::npos;
            int status = 0;
            died = !started && waitpid(sim, &status, WNOHANG) == sim;
            if (!started && !died)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (started)
            return sim;
        if (!died)
            StopKobsim(sim);
        ADD_FAILURE() << (died ? "kobsim ended: " : "kobsim hung: ") << ReadAll(simOut);
        return -1;
    }
    static void StopKobsim(pid_t sim) {
        kill(sim, SIGTERM);
        int status = 0;
        waitpid(sim, &status, 0);
    }

    TempFolder home;
    std::string config = home.Path() + "/config";
    std::string settings = config + "/Corvane Instruments/azimbra";
    std::string work = home.Path() + "/Work";
};

TEST_F(ProgramRun, UnattendedAutomaticRunOnAMissingPortTellsAndFails) {
    std::string output;
    const int code = Run("'" + kAzimbra + "' --unattended com:201 baud:115200", output);
    EXPECT_NE(code, 0) << output;
    EXPECT_NE(output.find("message [Communications Error]: Cannot open COM201 -> OK"),
              std::string::npos)
        << output;
    // One message, nothing else asked.
    EXPECT_EQ(output.find("message ["), output.rfind("message ["));
}

TEST_F(ProgramRun, UnattendedAutomaticRunCalibratesKobsimAndWritesTheRecord) {
    const std::string mmt = work + "/Site Visit.xml";
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml", mmt);

    // kobsim binds COM 58 in the private device map and serves it until it is stopped.
    const std::string simOut = home.File("kobsim.out");
    const pid_t sim = StartKobsim(58, {}, simOut);
    ASSERT_GT(sim, 0);

    std::string output;
    const int code =
        Run("'" + kAzimbra +
                "' --unattended --pitch-roll --timeout=480 com:58 baud:115200 'mmt:" + mmt + "'",
            output);
    StopKobsim(sim);

    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("calibration: stored and verified"), std::string::npos) << output;
    const std::string xml = ReadAll(mmt);
    EXPECT_NE(xml.find("<QA_QC Type=\"3\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Compass_Calibration Type=\"18\""), std::string::npos);
    EXPECT_NE(xml.find("<Compass_Evaluation Type=\"19\""), std::string::npos);
    EXPECT_NE(xml.find("New Calibration with Typical Error"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(work + "/CalibrationOLD.CAL"));
    // The certificate beside it, named in the summary.
    EXPECT_TRUE(std::filesystem::exists(work + "/CalibrationOLD.pdf"));
    EXPECT_NE(
        output.find("file: " + std::filesystem::absolute(work + "/CalibrationOLD.pdf").string()),
        std::string::npos)
        << output;
    // The run's own files reproduce the calibration it stored, with no number typed: the
    // replay tool finds the field calibration in force beside the stream.
    std::string replay;
    ASSERT_EQ(Run("'" + kReplay + "' --json StreamOLD.CMP", replay), 0) << replay;
    const std::vector<double> replayed = NumbersAfter(replay, "\"matrix\":[", 9);
    const std::vector<double> replayedOffset = NumbersAfter(replay, "\"offset\":[", 3);
    const std::string cal = ReadAll(work + "/CalibrationOLD.CAL");
    const std::vector<double> listed = NumbersAfter(cal, "'Field Mag Cal - Matrix", 9);
    const std::vector<double> listedOffset = NumbersAfter(cal, "'Field Mag Cal - Offset", 3);
    ASSERT_EQ(replayed.size(), 9u) << replay;
    ASSERT_EQ(listed.size(), 9u) << cal;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(replayed[i], listed[i], 1e-6 * std::fabs(listed[i]) + 1e-12) << i;
    ASSERT_EQ(replayedOffset.size(), 3u);
    ASSERT_EQ(listedOffset.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(replayedOffset[i], listedOffset[i], 0.006) << i;
    EXPECT_NE(replay.find("\"runVerificationCoefficients\""), std::string::npos) << replay;

    // The instrument is left as the run found it: mode, si/sf, output selection, and the
    // calibration in force the stored one.
    const std::string truth = ReadAll(simOut);
    const auto stateLine = [&truth](const std::string& when) {
        const std::string prefix = "STATE " + when + ": ";
        const size_t at = truth.find(prefix);
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + prefix.size();
        return truth.substr(from, truth.find('\n', from) - from);
    };
    const std::string found = stateLine("at start");
    ASSERT_NE(found.find("command mode"), std::string::npos) << truth;
    EXPECT_EQ(stateLine("at exit"), found) << truth;

    // The simulator's truth: the stored calibration is better than the one it started with.
    std::printf("%s", truth.substr(truth.find("TRUTH")).c_str());
    double before = 0, after = 0;
    const size_t b = truth.find("TRUTH before: level RMS ");
    const size_t a = truth.find("TRUTH after: level RMS ");
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    before = std::stod(truth.substr(b + 24));
    after = std::stod(truth.substr(a + 23));
    EXPECT_LT(after, before);
}

// The line of kobsim's output that starts with `prefix`, without it.
std::string LineAfter(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return "(no line " + prefix + ")";
    const size_t from = at + prefix.size();
    return text.substr(from, text.find('\n', from) - from);
}

// A rig puts a kept calibration back: the program exits 0 only when kobsim read it back as
// written, kobsim's own lines show exactly the file's calibration and its truth; with the store
// refused the program exits 3, says so, and kobsim keeps what it had.
TEST_F(ProgramRun, UnattendedRestorePutsTheFileIntoKobsimOrSaysWhyNot) {
    const std::string mmt = work + "/Site Visit.xml";
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml", mmt);
    // The calibration that removes kobsim's iron, kept in a data file of kobsim's module.
    const azimbra::CPhysics physics(azimbra::KobsimPhysics(),
                                    azimbra::COperator(azimbra::KobsimOperator()));
    azimbra::KobCalData record = physics.FactoryCalibration();
    physics.IdealFieldCalibration(record.fieldMag.matrix, record.fieldMag.offset);
    ASSERT_TRUE(azimbra::SaveToCALResultFiles(record, u"", work, true).Written());
    const std::string truth = azimbra::TruthText(
        physics.TrueHeadingError(record.fieldMag.matrix, record.fieldMag.offset));
    std::string stored = "stored field calibration";
    for (float v : record.fieldMag.matrix)
        stored.append(1, ' ').append(Number(v));
    stored.append(" /");
    for (float v : record.fieldMag.offset)
        stored.append(1, ' ').append(Number(v));

    const std::string simOut = home.File("kobsim.out");
    pid_t sim = StartKobsim(58, {}, simOut);
    ASSERT_GT(sim, 0);
    std::string output;
    int code =
        Run("'" + kAzimbra +
                "' --unattended --restore=CalibrationOLD.CAL com:58 baud:115200 'mmt:" + mmt + "'",
            output);
    StopKobsim(sim);
    std::string out = ReadAll(simOut);
    std::printf("%s", out.substr(out.find("STATE")).c_str());
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("restore from CalibrationOLD.CAL: stored and read back as written"),
              std::string::npos)
        << output;
    for (const char* name :
         {"CalibrationOLD.CAL", "CalibrationResultsOLD.TXT", "CalibrationOLD.pdf"})
        EXPECT_NE(output.find("file: " + work + "/" + name), std::string::npos) << name;
    EXPECT_NE(ReadAll(mmt).find("Field Calibration Restored From: " + work + "/CalibrationOLD.CAL"),
              std::string::npos);
    EXPECT_EQ(LineAfter(out, "STATE store 1: "), stored);
    EXPECT_EQ(LineAfter(out, "TRUTH store 1: "), truth);
    EXPECT_EQ(LineAfter(out, "TRUTH after: "), truth);
    EXPECT_EQ(LineAfter(out, "STATE at exit: "), LineAfter(out, "STATE at start: "));

    // The file restored from is the older generation now; the store is refused this time.
    sim = StartKobsim(58, {"--nak-store"}, simOut);
    ASSERT_GT(sim, 0);
    code = Run("'" + kAzimbra +
                   "' --unattended --restore=CalibrationOLDER.CAL com:58 baud:115200 'mmt:" + mmt +
                   "'",
               output);
    StopKobsim(sim);
    out = ReadAll(simOut);
    EXPECT_EQ(code, 3) << output;
    EXPECT_NE(output.find("restore from CalibrationOLDER.CAL: not restored"), std::string::npos)
        << output;
    EXPECT_NE(output.find("FAILED TO STORE!! [1,1,0,0,1,2]\n\nThe instrument keeps its previous "
                          "calibration: it is back in force and stored."),
              std::string::npos)
        << output;
    EXPECT_EQ(out.find("STATE store"), std::string::npos) << out;
    EXPECT_EQ(LineAfter(out, "TRUTH after: "), LineAfter(out, "TRUTH before: "));
    EXPECT_EQ(LineAfter(out, "STATE at exit: "), LineAfter(out, "STATE at start: "));
}

} // namespace

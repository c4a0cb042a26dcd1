// kobsim: the simulated instrument on a pseudo-terminal bound to a COM number through the device
// map, served in real time, with every byte both ways logged with its time. POSIX only.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "sim/KobsimDefaults.h"
#include "sim/Physics.h"
#include "sim/SimInstrument.h"

using namespace azimbra;

namespace {

// Set by the signal handler. Both the main loop and the write retry loop test it.
std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// The help text goes to standard output for --help and to standard error, followed by exit code 2,
// for a bad or incomplete option.
void Usage(std::FILE* out = stderr) {
    std::fprintf(out,
                 "Usage: kobsim [options]\n"
                 "Plays an instrument with a KOB sensor module on a pseudo-terminal bound to a\n"
                 "COM number in the device map of the program named by --program, in real time:\n"
                 "it answers in command mode and in frame mode while a simulated operator turns\n"
                 "it, prints a line starting with \"READY COM\" when it serves the port, and logs\n"
                 "every byte both ways with its time.\n"
                 "\n"
                 "  --com N               COM number to bind (default 20)\n"
                 "  --map FILE            device map to write (default: ComPorts.txt in the\n"
                 "                        settings folder of the program named by --program)\n"
                 "  --program NAME        program whose settings folder holds the map (azimbra)\n"
                 "  --model NAME          model in the banner (FLUVANTA)\n"
                 "  --code N              compass code after \"SZ \" (2)\n"
                 "  --si N --sf N         initial si and sf settings (11, 11)\n"
                 "  --log FILE            byte log (default: standard error)\n"
                 "  --seconds S           stop after S seconds (default: until a signal)\n"
                 "  --commands            read commands from standard input, one a line:\n"
                 "                        \"pitches p1,p2,..\" turns the instrument at those\n"
                 "                        pitches from now on; \"fault NAME on|off\" switches a\n"
                 "                        fault of the list below (nak-store, ...)\n"
                 "  -h, --help            print this help and exit\n"
                 "  --version             print the version and exit\n"
                 "physics (the default instrument: iron, noise and an operator turning it):\n"
                 "  --soft-iron a,b,..,i  soft-iron matrix, row by row (a mild, skewed one)\n"
                 "  --hard-iron x,y,z     hard iron in gauss (0.02,-0.015,0.01)\n"
                 "  --noise COUNTS        magnetometer noise (1.0)\n"
                 "  --dip DEG             dip of the Earth's field (60)\n"
                 "  --turn-rate DEG/S     operator's turn rate (20)\n"
                 "  --wobble DEG          amplitude of the hand's pitch and roll wobble (1.5)\n"
                 "  --pitches p1,p2,..    pitch of each turn, repeated (-35,-10,10,35: nose\n"
                 "                        down and up as well as near level; 0 for level turns)\n"
                 "  --unit U              what the field calibration maps counts to: gauss, uT\n"
                 "                        or counts (gauss)\n"
                 "  --seed N              noise seed (1)\n"
                 "  --simple              a plain slowly turning instrument instead\n"
                 "At start and at exit kobsim prints the settings a program may change: mode,\n"
                 "si/sf, output selection, and whether the field calibration in force is the\n"
                 "stored one (lines STATE ...). At exit it also prints the true heading error of\n"
                 "the field calibration the instrument started with and of the one stored at\n"
                 "the end (lines TRUTH ...). Each time a calibration is stored (or the factory\n"
                 "one put back) it prints the stored field calibration, and which earlier one it\n"
                 "equals, and its true heading error (lines STATE store N, TRUTH store N).\n"
                 "\n"
                 "faults:\n"
                 "  --silent --no-sz --nak-set --nak-store --readback-differs --extra-ack\n"
                 "  --no-identity         no answer to the module identity request\n"
                 "  --garbage N --bad-crc-every K --disconnect-after N --delay MS\n");
}

// speed_t to bits per second, for the baud rates a serial port can be set to.
int BaudOf(speed_t speed) {
    // The table covers the speeds listed here. Any other speed, B0 included, is treated as 9600,
    // so pacing always has a positive rate.
    struct Entry {
        speed_t speed;
        int baud;
    };
    static const Entry kTable[] = {
        {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
        {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const Entry& e : kTable)
        if (e.speed == speed)
            return e.baud;
    return 9600;
}

// Replaces the line for COM n in the map (or adds one); keeps every other line as it was.
bool BindComPort(const std::string& mapFile, int com, const std::string& device,
                 bool remove = false) {
    // A missing map file reads as empty. Every line starting with "COMn=" is dropped. The key
    // includes '=', so for COM 20, "COM2=..." and "COM200=..." stay. The new binding goes last
    // unless remove is set, and remove is what the exit path uses to unbind.
    std::vector<std::string> lines;
    {
        std::ifstream in(mapFile);
        std::string line;
        const std::string key = "COM" + std::to_string(com) + "=";
        while (std::getline(in, line))
            if (line.rfind(key, 0) != 0)
                lines.push_back(line);
    }
    if (!remove)
        lines.push_back("COM" + std::to_string(com) + "=" + device);
    // The whole map is written to a file beside the original and then renamed over it. On POSIX
    // the rename replaces the map in one step, so a reader sees either the old map or the new one.
    const std::string temp = mapFile + ".kobsim";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\n";
        // The stream state is checked after every line has been written, so any failed write makes
        // the bind fail before the rename.
        if (!out)
            return false;
    }
    return std::rename(temp.c_str(), mapFile.c_str()) == 0;
}

// Creates each prefix that ends before a '/', then the whole path. "/home/u/x" gives "/", "/home",
// "/home/u", "/home/u/x". Results are not checked, so folders that already exist do no harm.
void CreateFolders(const std::string& path) {
    for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
        CreateFolder(path.substr(0, at));
    CreateFolder(path);
}

// Writes one line per chunk: seconds with millisecond precision, the direction, hex bytes, then
// the printable ASCII with every other byte shown as '.'. For example, 'S','Z',CR at 1500 ms logs
// "     1.500 PC>  53 5A 0D  |SZ.|". The flush keeps the log current if the process is killed.
void LogBytes(FILE* log, double ms, const char* direction, const uint8_t* bytes, size_t n) {
    std::fprintf(log, "%10.3f %s", ms / 1000.0, direction);
    for (size_t i = 0; i < n; ++i)
        std::fprintf(log, " %02X", bytes[i]);
    std::fprintf(log, "  |");
    for (size_t i = 0; i < n; ++i)
        std::fputc(bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.', log);
    std::fprintf(log, "|\n");
    std::fflush(log);
}

// "a,b,c" into exactly `count` numbers.
bool ParseList(const char* text, double* out, size_t count) {
    std::vector<double> values;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            return false;
        values.push_back(v);
        p = end;
        if (*p == ',')
            ++p;
        else if (*p)
            return false;
    }
    if (count != 0 && values.size() != count)
        return false;
    std::copy(values.begin(), values.end(), out);
    return true;
}

// Unlike ParseList, any count is allowed and no count is checked. Because strtod skips leading
// blanks, "1 2" also parses as two values. Anything strtod cannot read, and empty text, give an
// empty list, which the callers treat as an error.
std::vector<double> ParseAnyList(const char* text) {
    std::vector<double> out;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            return {};
        out.push_back(v);
        p = end;
        if (*p == ',')
            ++p;
    }
    return out;
}

// Reports the heading error of the record's field matrix and offset, measured against the physics'
// own iron.
void PrintTruth(const char* when, const CPhysics& physics, const KobCalData& record) {
    std::printf("TRUTH %s: %s\n", when,
                TruthText(physics.TrueHeadingError(record.fieldMag.matrix, record.fieldMag.offset))
                    .c_str());
}

// Each stored calibration as it replaces the one before: its values, which earlier one it is
// the same as (the one at start, or that of an earlier store), and its truth.
class CStoreReport {
public:
    // Index 0 of m_seen is the start record. Each store is numbered by the size before it is
    // appended, so the first store is 1, and a match at index i ≥ 1 is store i.
    explicit CStoreReport(const KobCalData& atStart) : m_seen{atStart} {}

    void Print(const CPhysics* physics, const KobCalData& stored) {
        const int number = static_cast<int>(m_seen.size());
        std::printf("STATE store %d: stored field calibration", number);
        for (float v : stored.fieldMag.matrix)
            std::printf(" %.9g", v);
        std::printf(" /");
        for (float v : stored.fieldMag.offset)
            std::printf(" %.9g", v);
        // Only the earliest equal record is named.
        for (size_t i = 0; i < m_seen.size(); ++i)
            if (SameFieldMagCal(m_seen[i], stored)) {
                if (i == 0)
                    std::printf(" (the same as at start)");
                else
                    std::printf(" (the same as at store %zu)", i);
                break;
            }
        std::printf("\n");
        m_seen.push_back(stored);
        if (physics)
            PrintTruth(("store " + std::to_string(number)).c_str(), *physics, stored);
        std::fflush(stdout);
    }

private:
    std::vector<KobCalData> m_seen;
};

// A command read from standard input: another way of turning, or a fault switched.
void RunCommand(const std::string& line, CPhysics* physics, const OperatorConfig& turning,
                CSimInstrument& instrument) {
    // The verb runs up to the first blank. Under --simple, physics is null, so "pitches" is not
    // understood. New pitches always start from the command-line operator, so earlier "pitches"
    // commands do not carry over. "fault nak-store on" sets the switch. A missing value, another
    // value, or a fault that is not a plain switch is not understood.
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    bool done = false;
    if (verb == "pitches" && physics) {
        OperatorConfig op = turning;
        op.pitches = ParseAnyList(rest.c_str());
        done = !op.pitches.empty();
        if (done)
            physics->SetOperator(COperator(op));
    } else if (verb == "fault") {
        const size_t split = rest.find(' ');
        const std::string value = split == std::string::npos ? "" : rest.substr(split + 1);
        bool* fault = FindFault(instrument.Config().faults, rest.substr(0, split));
        done = fault && (value == "on" || value == "off");
        if (done)
            *fault = value == "on";
    }
    std::printf("COMMAND %s: %s\n", line.c_str(), done ? "done" : "not understood");
    std::fflush(stdout);
}

// The instrument's settings a program may change: what a run should leave as it found them.
void PrintState(const char* when, const CSimInstrument& instrument) {
    // The in-force calibration is compared with the stored one through SameFieldMagCal, which is
    // the same comparison the store report uses.
    const KobElementMasks selection = instrument.Selection();
    const bool same =
        SameFieldMagCal(instrument.CalibrationInForce(), instrument.StoredCalibration());
    std::printf("STATE %s: %s mode, si %d, sf %d, output selection %08X %08X, field calibration "
                "in force %s the stored one\n",
                when,
                instrument.CurrentMode() == CSimInstrument::Mode::Command ? "command" : "frame",
                instrument.Si(), instrument.Sf(), selection.mask1, selection.mask2,
                same ? "is" : "differs from");
}

} // namespace

// Options are read in order, so a repeated option keeps its last value. value() exits with code 2
// when an option lacks its argument. Numbers go through atoi and atof, so malformed text becomes 0
// without complaint.
int main(int argc, char** argv) {
    SimConfig config;
    int com = 20;
    std::string mapFile, program = "azimbra", logFile;
    double seconds = -1;
    bool simple = false, commands = false;
    PhysicsConfig physicsConfig = KobsimPhysics();
    OperatorConfig operatorConfig = KobsimOperator();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("kobsim (Azimbra) %s\n", AZIMBRA_VERSION);
            return 0;
        }
        // Any "--name" that names a plain fault switch turns it on. This check comes before the
        // options that take a number, so those are only reached when no switch of that name
        // exists.
        SimFaults& f = config.faults;
        if (arg == "--com")
            com = std::atoi(value());
        else if (arg == "--map")
            mapFile = value();
        else if (arg == "--program")
            program = value();
        else if (arg == "--model")
            config.model = value();
        else if (arg == "--code")
            config.compassCode = std::atoi(value());
        else if (arg == "--si")
            config.si = std::atoi(value());
        else if (arg == "--sf")
            config.sf = std::atoi(value());
        else if (arg == "--log")
            logFile = value();
        else if (arg == "--seconds")
            seconds = std::atof(value());
        else if (arg == "--commands")
            commands = true;
        else if (bool* fault = arg.rfind("--", 0) == 0 ? FindFault(f, arg.substr(2)) : nullptr)
            *fault = true;
        else if (arg == "--garbage")
            f.garbageBeforeFrames = std::atoi(value());
        else if (arg == "--bad-crc-every")
            f.badCrcEvery = std::atoi(value());
        else if (arg == "--disconnect-after")
            f.disconnectAfterFrames = std::atoi(value());
        else if (arg == "--delay")
            f.extraDelayMs = std::atof(value());
        else if (arg == "--simple")
            simple = true;
        else if (arg == "--soft-iron" || arg == "--hard-iron") {
            const bool soft = arg == "--soft-iron";
            if (!ParseList(value(), soft ? physicsConfig.softIron : physicsConfig.hardIron,
                           soft ? 9 : 3)) {
                std::fprintf(stderr, "kobsim: %s wants %d numbers separated by commas\n",
                             arg.c_str(), soft ? 9 : 3);
                return 2;
            }
        } else if (arg == "--noise")
            physicsConfig.magNoise = std::atof(value());
        else if (arg == "--unit") {
            if (!ParseFieldUnit(value(), physicsConfig.unit)) {
                std::fprintf(stderr, "kobsim: --unit is gauss, uT or counts\n");
                return 2;
            }
        } else if (arg == "--dip")
            physicsConfig.dip = std::atof(value());
        else if (arg == "--seed")
            physicsConfig.seed = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
        else if (arg == "--turn-rate")
            operatorConfig.turnRate = std::atof(value());
        else if (arg == "--wobble")
            operatorConfig.wobble = std::atof(value());
        else if (arg == "--pitches") {
            operatorConfig.pitches = ParseAnyList(value());
            if (operatorConfig.pitches.empty()) {
                std::fprintf(stderr, "kobsim: --pitches wants numbers separated by commas\n");
                return 2;
            }
        } else {
            Usage();
            return 2;
        }
    }
    // The COM number is checked only after every option has been read.
    if (com < 1 || com > 255) {
        std::fprintf(stderr, "kobsim: COM number must be 1..255\n");
        return 2;
    }
    // Without --map, the map goes in a folder under the settings folder named after --program.
    // That folder is created first so the map can be written.
    if (mapFile.empty()) {
        const auto appData = GetAppDataFolder();
        if (!appData) {
            std::fprintf(stderr, "kobsim: no settings folder; give --map\n");
            return 1;
        }
        const std::string folder = *appData + "/Corvane Instruments/" + program;
        CreateFolders(folder);
        mapFile = folder + "/ComPorts.txt";
    }
    FILE* log = logFile.empty() ? stderr : std::fopen(logFile.c_str(), "w");
    if (!log) {
        std::fprintf(stderr, "kobsim: cannot write %s\n", logFile.c_str());
        return 1;
    }

    // posix_openpt, grantpt and unlockpt must succeed in that order before the slave device can be
    // opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("kobsim: pseudo-terminal");
        return 1;
    }
    const std::string device = ptsname(master);
    // Holding the slave open keeps the master readable while the program closes and reopens it.
    const int slave = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("kobsim: slave");
        return 1;
    }
    // Raw mode keeps the line discipline from echoing or translating any byte, and 9600 is the
    // starting speed. The master is made non-blocking so that read and write return at once and
    // only poll waits.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    // The binding is written before READY is printed, so a starter that sees READY finds the COM
    // entry already in the map.
    if (!BindComPort(mapFile, com, device)) {
        std::fprintf(stderr, "kobsim: cannot write the device map %s\n", mapFile.c_str());
        return 1;
    }
    // The handlers only set g_stop. The loop ends at its next check, and the binding is then
    // removed on the normal exit path.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // A starter that reads only the READY line and closes its end must not end the instrument
    // with the next line kobsim prints.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("READY COM%d=%s map=%s\n", com, device.c_str(), mapFile.c_str());
    std::fflush(stdout);

    // The physics must outlive the instrument that samples it.
    CPhysics physics(physicsConfig, COperator(operatorConfig));
    // With --simple the factory record stays unset and no source is passed, so the instrument uses
    // its own defaults.
    if (!simple)
        config.factoryRecord = physics.FactoryCalibration();
    CSimInstrument instrument(config, simple ? nullptr : &physics);
    // This copy is the baseline for the store report and for the "before" truth at exit.
    const KobCalData startRecord = instrument.StoredCalibration();
    PrintState("at start", instrument);
    std::fflush(stdout);
    CStoreReport stores(startRecord);
    int storesReported = 0;
    std::string commandLine;
    bool readCommands = commands;
    // Milliseconds since start on the steady clock form the time base for every call into the
    // instrument.
    const auto start = std::chrono::steady_clock::now();
    auto nowMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    uint8_t buffer[4096];
    while (!g_stop && (seconds < 0 || nowMs() < seconds * 1000.0)) {
        // The program sets the line speed on its side of the pty; replies are paced by it.
        termios current{};
        // The speed is read again on every pass, so a program that changes speed mid-run paces the
        // replies that follow. If tcgetattr fails, the last rate stays.
        if (tcgetattr(slave, &current) == 0)
            instrument.SetBaudRate(BaudOf(cfgetospeed(&current)));

        // The wait is at most 5 ms and shorter when a reply byte is due sooner. With a byte due at
        // 1002.3 and now at 1000.0, the wait is 2 ms. An overdue byte gives 0.
        int waitMs = 5;
        const double next = instrument.NextOutputMs();
        if (next >= 0)
            waitMs = std::max(0, std::min(waitMs, static_cast<int>(next - nowMs())));
        pollfd pfd[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Standard input is polled only while command reading is on.
        if (poll(pfd, readCommands ? 2 : 1, waitMs) > 0) {
            if (pfd[0].revents & POLLIN) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) {
                    const double t = nowMs();
                    LogBytes(log, t, "PC> ", buffer, static_cast<size_t>(n));
                    instrument.Receive(buffer, static_cast<size_t>(n), t);
                }
            }
            if (readCommands && (pfd[1].revents & (POLLIN | POLLHUP))) {
                char text[256];
                const ssize_t n = read(STDIN_FILENO, text, sizeof text);
                readCommands = n > 0; // the end of the input ends the commands, not kobsim
                // Commands are split at '\n', and a partial line is kept across reads.
                for (ssize_t i = 0; i < n; ++i) {
                    if (text[i] != '\n') {
                        commandLine += text[i];
                        continue;
                    }
                    RunCommand(commandLine, simple ? nullptr : &physics, operatorConfig,
                               instrument);
                    commandLine.clear();
                }
            }
        }
        // The loop compares the instrument's store counter with the count already reported, so
        // stores made since the last pass are each reported once.
        for (; storesReported < instrument.Stores(); ++storesReported)
            stores.Print(simple ? nullptr : &physics, instrument.StoredCalibration());
        const double t = nowMs();
        // The input buffer is reused here. The write loop retries after 1 ms whenever the
        // non-blocking master refuses bytes, and it gives up only when a stop is requested.
        const size_t out = instrument.TakeOutput(t, buffer, sizeof buffer);
        if (out > 0) {
            LogBytes(log, t, "<KOB", buffer, out);
            size_t written = 0;
            while (written < out && !g_stop) {
                const ssize_t w = write(master, buffer + written, out - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                else
                    poll(nullptr, 0, 1);
            }
        }
    }
    // Settings are printed before the truths, and the truths are printed only when the physics
    // sampled the instrument.
    PrintState("at exit", instrument);
    if (!simple) {
        PrintTruth("before", physics, startRecord);
        PrintTruth("after", physics, instrument.StoredCalibration());
        std::fflush(stdout);
    }
    // Only this COM line is removed; every other line in the map is kept.
    BindComPort(mapFile, com, device, true);
    close(slave);
    close(master);
    if (log != stderr)
        std::fclose(log);
    return 0;
}

// The process-wide diagnostic stream (.CMP): raw data responses of the sampling run, the engine's
// score byte pairs, filler pairs and the closing coverage trailer; and a reader for such files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace azimbra {

constexpr uint32_t kStreamLimit = 1024000;
constexpr uint8_t kStreamScoreMark = 0xCC;
constexpr uint8_t kStreamTrailerId = 31;
constexpr uint16_t kStreamTrailerLength = 103;
constexpr int kStreamCells = 96; // 8 rows x 12 columns

// One file per process, written by the sampling thread, the engine and the calibration step.
// Every writer does nothing while the stream is closed or has failed; all calls are thread-safe.
class CDiagnosticStream {
public:
    static CDiagnosticStream& Instance();

    // Opens path for binary writing, truncating it; the written count starts at 0 and both flags
    // are cleared. A failed open leaves the stream failed. Rotating older files is the caller's.
    bool Open(const std::string& path);
    // Closes the file; later writes are skipped until the next Open.
    void Close();
    bool IsGood() const;

    // A data response of `received` bytes: writes all but the last two while the written count
    // is below the limit (adds `received` to it) and clears both flags. True when written.
    bool AppendResponse(const uint8_t* bytes, uint32_t received);
    // The engine's score of the sample just recorded: score, 0xCC; sets the score-written flag.
    // Only right after a written response, so a pair never lands outside a record.
    void AppendScore(uint8_t score);
    // 0x00 0x00 after a written response the engine did not score.
    void AppendFiller();
    // Sync, length 103, id 31, rows 8, columns 12, then the low byte of each coverage value, row 0
    // to 7 and within a row column 0 to 11; then closes the stream and sets the trailer flag.
    // Skipped when the trailer is already written or the stream is not good.
    bool AppendTrailer(const int32_t cells[kStreamCells]);

    uint32_t WrittenCount() const;
    bool ScoreWritten() const;
    // The trailer reached the file, and the file was closed without an error: the whole stream
    // is on the disk. A write that failed anywhere (a full disk) leaves it false.
    bool TrailerWritten() const;

    CDiagnosticStream(const CDiagnosticStream&) = delete;
    CDiagnosticStream& operator=(const CDiagnosticStream&) = delete;

private:
    CDiagnosticStream() = default;
    bool WriteLocked(const uint8_t* bytes, size_t count);

    mutable std::mutex m_lock;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
    bool m_recordOpen = false; // a response was written and its pair is still due
    uint32_t m_written = 0;
    bool m_scoreWritten = false;
    bool m_trailerWritten = false;
};

// One response record as read back from a stream file.
struct StreamRecord {
    std::vector<uint8_t> bytes; // as written: the received bytes except the last two
    std::vector<uint8_t> frame; // the last frame of the record, without its CRC
    uint8_t frameId = 0;
    bool scored = false; // the pair was score, 0xCC
    uint8_t score = 0;
    bool hasPair = false; // false when the file ends before the pair
};

struct StreamContents {
    std::vector<StreamRecord> records;
    bool hasTrailer = false;
    bool endsWithTrailer = false; // the trailer is the last thing in the file: it was completed
    uint8_t trailerRows = 0, trailerColumns = 0;
    uint8_t cells[kStreamCells] = {};
    uint32_t skippedBytes = 0; // bytes that belonged to no recognisable frame
};

// Splits a stream file's bytes into its records and trailer. Never fails on damaged data: what
// cannot be read as a frame is counted in skippedBytes.
StreamContents ParseDiagnosticStream(const uint8_t* bytes, size_t count);
// Reads and parses a file; false (with error set) when it cannot be read.
bool ReadDiagnosticStream(const std::string& path, StreamContents& out, std::string& error);

// The field magnetic calibration in force while a stream was sampled, and the fit variant of the
// run: a stream holds raw samples, and they only mean something together with the calibration
// the module corrected them with. Kept beside the stream as a small text file with the stream's
// base name and the extension ".FMC" (StreamOLD.FMC, rotated with StreamOLD.CMP). Its lines end
// in CR LF; lines starting with an apostrophe are comments:
//   'FIELD MAGNETIC CALIBRATION IN FORCE WHILE SAMPLING
//   'Field Mag Cal - Matrix
//   m00 m01 m02            three lines, "%.9g" each: every float comes back bit for bit
//   m10 m11 m12
//   m20 m21 m22
//   'Field Mag Cal - Offset
//   o0 o1 o2               counts
//   'Fit Over All Cells (Use Pitch/Roll? Yes)
//   1                      1 all cells, 0 best cell of each heading column
// When the run concludes a calibration, its verification (taken on samples the stream does not
// hold) is appended:
//   'Verification - Percent, Dip Angle
//   49 60.163
//   'Verification - Offset, One Cycle, Two Cycle, One Cycle Phase, Two Cycle Phase
//   0.0117 0.0366 0.0190 20.515 39.595
struct StreamSidecar {
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float offset[3] = {};
    bool allCells = false;
    bool hasVerification = false;
    float verificationPercent = 0, dipAngle = 0;
    float verification[5] = {};
};

constexpr char kStreamSidecarExtension[] = ".FMC";

// The sidecar path of a stream path: its extension replaced by ".FMC".
std::string StreamSidecarPath(const std::string& streamPath);
bool WriteStreamSidecar(const std::string& path, const StreamSidecar& sidecar);
// Appends the run's verification figures (percent, dip angle, the five coefficients).
bool AppendSidecarVerification(const std::string& path, float percent, float dipAngle,
                               const float coefficients[5]);
// False (with error set) when the file cannot be read or does not hold thirteen numbers; the
// verification is read when all seven of its numbers follow.
bool ReadStreamSidecar(const std::string& path, StreamSidecar& out, std::string& error);

} // namespace azimbra

// The diagnostic stream file: the process-wide writer and the reader used to replay a run.
#include "link/DiagnosticStream.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace azimbra {

namespace {

// Keeps one process-wide binary stream file and reads such files back. Each AppendResponse writes
// a response without its last two bytes and opens a record; one two-byte pair then closes it:
// score and 0xCC from AppendScore, or zeros from AppendFiller or from AppendTrailer, so a reader
// can tell records apart. AppendTrailer writes the coverage frame and closes the file, after which
// every writer does nothing until Open. ParseDiagnosticStream walks the bytes by sync and length;
// the sidecar functions write and read the calibration text beside the stream.
constexpr uint8_t kSync0 = 0x7F;
constexpr uint8_t kSync1 = 0x7D;
// An acknowledgement frame of exactly kMinFrame bytes is not a record of its own: the parser keeps
// it as the prefix of the next record.
constexpr uint8_t kAckId = 27;
// Bounds of the length field a frame may claim; a sync pair with any other length is treated as
// noise.
constexpr uint32_t kMinFrame = 7;
constexpr uint32_t kMaxFrame = 512;

} // namespace

CDiagnosticStream& CDiagnosticStream::Instance() {
    static CDiagnosticStream stream;
    return stream;
}

bool CDiagnosticStream::Open(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Reopening closes the previous file without checking the result.
    if (m_file)
        std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "wb");
    // A failed open sets m_failed, so every writer skips until an Open succeeds.
    m_failed = m_file == nullptr;
    m_recordOpen = false;
    m_written = 0;
    m_scoreWritten = false;
    m_trailerWritten = false;
    return !m_failed;
}

void CDiagnosticStream::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file && std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    m_recordOpen = false;
}

bool CDiagnosticStream::IsGood() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_file != nullptr && !m_failed;
}

// Called with m_lock held. The first short fwrite sets m_failed, and from then on every write
// returns false until the next Open.
bool CDiagnosticStream::WriteLocked(const uint8_t* bytes, size_t count) {
    if (!m_file || m_failed)
        return false;
    if (count != 0 && std::fwrite(bytes, 1, count, m_file) != count) {
        m_failed = true;
        return false;
    }
    return true;
}

bool CDiagnosticStream::AppendResponse(const uint8_t* bytes, uint32_t received) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Cleared before the checks, so a refused response does not leave an earlier record waiting
    // for its pair.
    m_recordOpen = false;
    if (!m_file || m_failed || m_written >= kStreamLimit || received < 2 || !bytes)
        return false;
    if (!WriteLocked(bytes, received - 2))
        return false;
    m_recordOpen = true;
    m_scoreWritten = false;
    m_trailerWritten = false;
    // The count includes the two bytes not written, and is checked before the write, so the last
    // response may pass the limit: at 1,023,990 a 100-byte response is still written, giving
    // 1,024,090, and the next one is refused.
    m_written += received;
    return true;
}

void CDiagnosticStream::AppendScore(uint8_t score) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only directly after a written response: a second score, or a score after a filler, is
    // dropped.
    if (!m_recordOpen)
        return;
    const uint8_t pair[2] = {score, kStreamScoreMark};
    // The record closes even when the write fails.
    m_recordOpen = false;
    if (WriteLocked(pair, 2))
        m_scoreWritten = true;
}

void CDiagnosticStream::AppendFiller() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_recordOpen || m_scoreWritten)
        return;
    const uint8_t pair[2] = {0, 0};
    m_recordOpen = false;
    WriteLocked(pair, 2);
}

bool CDiagnosticStream::AppendTrailer(const int32_t cells[kStreamCells]) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A second trailer, or one on a closed or failed stream, is refused.
    if (m_trailerWritten || !m_file || m_failed)
        return false;
    // A record whose pair never came still needs one, or the reader would take the trailer's
    // first bytes for it.
    if (m_recordOpen) {
        const uint8_t pair[2] = {0, 0};
        WriteLocked(pair, 2);
        m_recordOpen = false;
    }
    // Seven header bytes and 96 cells make the 103 of kStreamTrailerLength; only the low byte of
    // each value is kept, so 300 is written as 44.
    uint8_t trailer[kStreamTrailerLength] = {
        kSync0, kSync1, kStreamTrailerLength & 0xFF, kStreamTrailerLength >> 8, kStreamTrailerId,
        8,      12};
    for (int i = 0; i < kStreamCells; ++i)
        trailer[7 + i] = static_cast<uint8_t>(cells[i] & 0xFF);
    bool ok = WriteLocked(trailer, sizeof trailer);
    // What the library still buffers reaches the file only here: a full disk shows now.
    if (std::fclose(m_file) != 0) {
        m_failed = true;
        ok = false;
    }
    // Cleared even when fclose fails, so later writes skip until the next Open.
    m_file = nullptr;
    // Set only when both the write and the close succeeded.
    m_trailerWritten = ok;
    return ok;
}

uint32_t CDiagnosticStream::WrittenCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
}

bool CDiagnosticStream::ScoreWritten() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_scoreWritten;
}

bool CDiagnosticStream::TrailerWritten() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_trailerWritten;
}

// Needs a sync pair and five header bytes at p; otherwise one byte is counted as skipped and the
// search resumes at the next byte.
StreamContents ParseDiagnosticStream(const uint8_t* bytes, size_t count) {
    StreamContents out;
    std::vector<uint8_t> prefix; // acknowledgements that came in the same reply
    size_t p = 0;
    while (p < count) {
        if (p + 5 > count || bytes[p] != kSync0 || bytes[p + 1] != kSync1) {
            ++out.skippedBytes;
            ++p;
            continue;
        }
        const uint32_t length = bytes[p + 2] | (bytes[p + 3] << 8);
        const uint8_t id = bytes[p + 4];
        if (length < kMinFrame || length > kMaxFrame) {
            ++out.skippedBytes;
            ++p;
            continue;
        }
        // A trailer counts only with its own id and length and when it lies wholly in the file;
        // acknowledgements waiting before it are counted as skipped. endsWithTrailer holds only
        // when nothing follows it.
        if (id == kStreamTrailerId && length == kStreamTrailerLength && p + length <= count) {
            out.hasTrailer = true;
            out.trailerRows = bytes[p + 5];
            out.trailerColumns = bytes[p + 6];
            for (int i = 0; i < kStreamCells; ++i)
                out.cells[i] = bytes[p + 7 + i];
            out.skippedBytes += static_cast<uint32_t>(prefix.size());
            prefix.clear();
            p += length;
            out.endsWithTrailer = p == count;
            continue;
        }
        // Acknowledgements are gathered and put in front of the next record's bytes, as they were
        // written with the response they came in.
        if (id == kAckId && length == kMinFrame && p + length <= count) {
            prefix.insert(prefix.end(), bytes + p, bytes + p + length);
            p += length;
            continue;
        }
        // Records are written without their last two bytes: a frame of length 20 at p 0 ends at
        // 18, its pair takes 18 and 19, and the next frame starts at 20.
        const size_t frameEnd = p + length - 2; // the CRC is not recorded
        // A frame running past the end makes the rest of the file, with waiting acknowledgements,
        // skipped bytes.
        if (frameEnd > count) {
            out.skippedBytes += static_cast<uint32_t>(prefix.size() + (count - p));
            prefix.clear();
            break;
        }
        StreamRecord record;
        record.bytes = prefix;
        record.bytes.insert(record.bytes.end(), bytes + p, bytes + frameEnd);
        record.frame.assign(bytes + p, bytes + frameEnd);
        record.frameId = id;
        prefix.clear();
        p = frameEnd;
        // A second byte of 0xCC marks a score in the first; a filler 00 00 gives scored false and
        // score 0. With fewer than two bytes left the record has no pair and parsing ends.
        if (p + 2 <= count) {
            record.hasPair = true;
            record.scored = bytes[p + 1] == kStreamScoreMark;
            record.score = record.scored ? bytes[p] : 0;
            p += 2;
        } else {
            p = count;
        }
        out.records.push_back(std::move(record));
    }
    // Acknowledgements with no record after them count as skipped.
    out.skippedBytes += static_cast<uint32_t>(prefix.size());
    return out;
}

// The whole file is read into memory; only bad(), not end of file, counts as a read failure.
bool ReadDiagnosticStream(const std::string& path, StreamContents& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    out = ParseDiagnosticStream(bytes.data(), bytes.size());
    return true;
}

// A dot counts as the extension only after the last slash or backslash: "StreamOLD.CMP" gives
// "StreamOLD.FMC", "C:\a.b\Stream" gives "C:\a.b\Stream.FMC".
std::string StreamSidecarPath(const std::string& streamPath) {
    const size_t slash = streamPath.find_last_of("/\\");
    const size_t dot = streamPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? streamPath.substr(0, dot) : streamPath) + kStreamSidecarExtension;
}

bool WriteStreamSidecar(const std::string& path, const StreamSidecar& sidecar) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const float* m = sidecar.matrix;
    const float* o = sidecar.offset;
    std::fprintf(file, "'FIELD MAGNETIC CALIBRATION IN FORCE WHILE SAMPLING\r\n"
                       "'Field Mag Cal - Matrix\r\n");
    for (int r = 0; r < 3; ++r)
        std::fprintf(file, "%.9g %.9g %.9g\r\n", m[r * 3], m[r * 3 + 1], m[r * 3 + 2]);
    std::fprintf(file, "'Field Mag Cal - Offset\r\n%.9g %.9g %.9g\r\n", o[0], o[1], o[2]);
    std::fprintf(file, "'Fit Over All Cells (Use Pitch/Roll? Yes)\r\n%d\r\n",
                 sidecar.allCells ? 1 : 0);
    // The error flag is taken before fclose, and both must be clean for true.
    const bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

bool AppendSidecarVerification(const std::string& path, float percent, float dipAngle,
                               const float coefficients[5]) {
    // Opened in append mode, so the verification lines follow what WriteStreamSidecar wrote.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    std::fprintf(file,
                 "'Verification - Percent, Dip Angle\r\n%.9g %.9g\r\n"
                 "'Verification - Offset, One Cycle, Two Cycle, One Cycle Phase, Two Cycle "
                 "Phase\r\n%.9g %.9g %.9g %.9g %.9g\r\n",
                 percent, dipAngle, coefficients[0], coefficients[1], coefficients[2],
                 coefficients[3], coefficients[4]);
    const bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

bool ReadStreamSidecar(const std::string& path, StreamSidecar& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    // Nine matrix values, three offsets and the fit variant make 13; the two verification figures
    // and five coefficients bring it to 20.
    constexpr int kMost = 20;
    float values[kMost];
    int count = 0;
    std::string line;
    // Empty and apostrophe lines are skipped; numbers are taken until strtof stops; after them
    // only spaces, tabs and the CR left by getline may remain. Reading stops at 20 numbers, and
    // later lines are not read.
    while (count < kMost && std::getline(file, line)) {
        if (line.empty() || line[0] == '\'')
            continue;
        const char* p = line.c_str();
        while (count < kMost) {
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            if (end == p)
                break;
            values[count++] = v;
            p = end;
        }
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
        if (*p != '\0') {
            error = path + ": not a number: " + line;
            return false;
        }
    }
    // From 13 to 19 numbers the sidecar is read without its verification.
    if (count < 13) {
        error = path + ": expected 9 matrix values, 3 offsets and the fit variant";
        return false;
    }
    std::copy(values, values + 9, out.matrix);
    std::copy(values + 9, values + 12, out.offset);
    // Any nonzero value means the fit over all cells.
    out.allCells = values[12] != 0.0f;
    out.hasVerification = count == kMost;
    if (out.hasVerification) {
        out.verificationPercent = values[13];
        out.dipAngle = values[14];
        std::copy(values + 15, values + 20, out.verification);
    }
    return true;
}

} // namespace azimbra

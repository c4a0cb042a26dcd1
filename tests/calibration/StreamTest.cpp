// The diagnostic stream: its bytes, its limits and closing, reading it back, and replaying it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calibration/Replay.h"
#include "link/DiagnosticStream.h"
#include "link/KobCodec.h"
#include "link/KobLayout.h"
#include "tests/calibration/Scenario.h"

namespace azimbra {
namespace {

// Streams go under the build directory and end in .CMP; StreamSidecarPath replaces those four
// characters with .FMC.
std::string TempPath(const char* name) {
    return std::string(AZIMBRA_BINARY_DIR) + "/calibration-" + name + ".CMP";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

// Runs the replay tool; its exit status, and what it printed in output.
int RunReplayTool(const std::string& command, std::string& output) {
    // popen runs the command through the shell. pclose returns the wait status, which is 0 only
    // for a normal exit with status 0.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return pclose(pipe);
}

// A data-elements response as the module sends it: frame with CRC.
std::vector<uint8_t> DataFrame(const KobDataElements& e) {
    // Elements 1-6, 10-12, 16-18 and 42: what the engine is handed.
    const KobElementMasks selection{0x38E3F, 1u << (42 - 33)};
    uint8_t payload[kKobMaxPayload];
    const uint32_t n = BuildElementValuesPayload(e, selection, payload, sizeof payload);
    KobFrame frame;
    const uint32_t length = BuildFrame(KOB_FRM_RSP_DATA_ELEMENTS, payload, n, frame);
    // Only the frame's first length bytes are the built frame.
    return std::vector<uint8_t>(frame.begin(), frame.begin() + length);
}

// Records a sample every 0.6 s for seconds as a run's stream, with its closing trailer; samples
// receives what the engine would have been handed.
bool RecordStream(const std::string& path, CPhysics& physics, const KobCalData& inForce,
                  double seconds, std::vector<EngineSample>& samples) {
    // The stream is a single shared instance, and Open starts a new file.
    CDiagnosticStream& s = CDiagnosticStream::Instance();
    if (!s.Open(path))
        return false;
    // Samples are taken at 0, 0.6, 1.2 s and so on, while t stays below seconds.
    for (double t = 0; t < seconds; t += 0.6) {
        KobDataElements e;
        physics.Sample(t, inForce, e);
        const std::vector<uint8_t> frame = DataFrame(e);
        if (!s.AppendResponse(frame.data(), static_cast<uint32_t>(frame.size())))
            return false;
        // No score comes with replayed samples, so each record is closed with the filler pair at
        // once.
        s.AppendFiller();
        samples.push_back(scenario::ToEngine(e));
    }
    // The trailer's cell values are all zero here.
    int32_t cells[kStreamCells] = {};
    return s.AppendTrailer(cells);
}

// The sidecar a run writes beside its stream: the calibration in force and the fit variant.
bool WriteSidecar(const std::string& path, const KobCalData& inForce, bool allCells) {
    StreamSidecar sidecar;
    std::copy(inForce.fieldMag.matrix, inForce.fieldMag.matrix + 9, sidecar.matrix);
    std::copy(inForce.fieldMag.offset, inForce.fieldMag.offset + 3, sidecar.offset);
    sidecar.allCells = allCells;
    return WriteStreamSidecar(StreamSidecarPath(path), sidecar);
}

TEST(DiagnosticStream, RecordsPairsFillerAndTrailer) {
    CDiagnosticStream& s = CDiagnosticStream::Instance();
    const std::string path = TempPath("records");
    ASSERT_TRUE(s.Open(path));
    // The stored record keeps the reply's first seven bytes and puts the two pair bytes where its
    // last two were, making nine bytes a record.
    const uint8_t reply[9] = {0x7F, 0x7D, 9, 0, 5, 0xAA, 0xBB, 0xC1, 0xC2};
    EXPECT_TRUE(s.AppendResponse(reply, 9));
    // A score pairs the open record as the score and 0xCC; a filler after that adds nothing.
    s.AppendScore(3);
    EXPECT_TRUE(s.ScoreWritten());
    s.AppendFiller(); // already paired: nothing
    EXPECT_TRUE(s.AppendResponse(reply, 9));
    EXPECT_FALSE(s.ScoreWritten());
    s.AppendFiller();
    // After the filler there is no open record, so this score is dropped.
    s.AppendScore(4); // no open record: nothing
    EXPECT_TRUE(s.AppendResponse(reply, 9));
    int32_t cells[kStreamCells] = {};
    cells[0] = 1, cells[95] = 0x1FF;
    // The trailer closes the unpaired third record with the filler pair, then writes its own
    // seven-byte head and one byte per cell, and closes the stream.
    EXPECT_TRUE(s.AppendTrailer(cells));
    EXPECT_TRUE(s.TrailerWritten());
    EXPECT_FALSE(s.IsGood());
    EXPECT_FALSE(s.AppendResponse(reply, 9)) << "closed after the trailer";
    EXPECT_FALSE(s.AppendTrailer(cells));
    // 27 is three nine-byte records; the trailer's bytes are not counted.
    EXPECT_EQ(s.WrittenCount(), 27u);

    std::vector<uint8_t> expected;
    for (const uint8_t pair : {3, 0, 0}) {
        expected.insert(expected.end(), reply, reply + 7);
        expected.push_back(pair);
        expected.push_back(pair == 3 ? 0xCC : 0x00);
    }
    const uint8_t head[7] = {0x7F, 0x7D, 0x67, 0x00, 0x1F, 0x08, 0x0C};
    expected.insert(expected.end(), head, head + 7);
    // Only each cell's low byte is written, so 0x1FF reads back as 0xFF.
    for (int i = 0; i < kStreamCells; ++i)
        expected.push_back(static_cast<uint8_t>(cells[i] & 0xFF));
    EXPECT_EQ(ReadAll(path), expected);

    const StreamContents c = ParseDiagnosticStream(expected.data(), expected.size());
    ASSERT_EQ(c.records.size(), 3u);
    EXPECT_TRUE(c.records[0].scored);
    EXPECT_EQ(c.records[0].score, 3);
    EXPECT_FALSE(c.records[1].scored);
    EXPECT_EQ(c.records[2].frame.size(), 7u);
    EXPECT_TRUE(c.hasTrailer);
    EXPECT_EQ(c.cells[95], 0xFF);
    EXPECT_EQ(c.skippedBytes, 0u);
    std::remove(path.c_str());
}

TEST(DiagnosticStream, LimitStopsRecordsAndPairsButNotTheTrailer) {
    CDiagnosticStream& s = CDiagnosticStream::Instance();
    const std::string path = TempPath("limit");
    ASSERT_TRUE(s.Open(path));
    std::vector<uint8_t> reply(512, 0x11);
    reply[0] = 0x7F, reply[1] = 0x7D, reply[2] = 0x00, reply[3] = 0x02, reply[4] = 5;
    uint32_t written = 0;
    // Records are accepted until the limit: 2000 records of 512 bytes each.
    while (s.AppendResponse(reply.data(), 512)) {
        s.AppendFiller();
        ++written;
    }
    EXPECT_EQ(written, 2000u); // 2000 x 512 = 1,024,000
    // After the limit the score and filler write nothing, but the 103-byte trailer (7 head bytes
    // plus 96 cells) still does.
    s.AppendScore(1);
    s.AppendFiller();
    int32_t cells[kStreamCells] = {};
    EXPECT_TRUE(s.AppendTrailer(cells));
    EXPECT_EQ(ReadAll(path).size(), 2000u * 512u + 103u);
    std::remove(path.c_str());
}

TEST(DiagnosticStream, FailedOpenSkipsEveryWrite) {
    CDiagnosticStream& s = CDiagnosticStream::Instance();
    // The folder does not exist, so Open fails and each later write reports false.
    EXPECT_FALSE(s.Open(std::string(AZIMBRA_BINARY_DIR) + "/no/such/folder/Stream.CMP"));
    const uint8_t reply[9] = {};
    EXPECT_FALSE(s.AppendResponse(reply, 9));
    int32_t cells[kStreamCells] = {};
    EXPECT_FALSE(s.AppendTrailer(cells));
    EXPECT_FALSE(s.TrailerWritten());
}

TEST(DiagnosticStream, ReaderSkipsDamageAndKeepsAcknowledgementsWithTheirRecord) {
    const uint8_t ack[7] = {0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25};
    const uint8_t data[7] = {0x7F, 0x7D, 0x09, 0x00, 0x05, 0x01, 0x02};
    // Three stray bytes come first, and the reader skips them.
    std::vector<uint8_t> bytes = {0x00, 0x7F, 0x13};
    bytes.insert(bytes.end(), ack, ack + 7);
    bytes.insert(bytes.end(), data, data + 7);
    bytes.push_back(9);
    bytes.push_back(0xCC);
    // Only five bytes of a seven-byte frame: the reader skips them and finds no trailer.
    bytes.insert(bytes.end(), data, data + 5); // cut short
    const StreamContents c = ParseDiagnosticStream(bytes.data(), bytes.size());
    ASSERT_EQ(c.records.size(), 1u);
    // The acknowledgement's seven bytes stay in the record with the data frame that follows (14
    // bytes), while frame holds only the data frame.
    EXPECT_EQ(c.records[0].bytes.size(), 14u);
    EXPECT_EQ(c.records[0].frame.size(), 7u);
    EXPECT_EQ(c.records[0].score, 9);
    EXPECT_EQ(c.skippedBytes, 3u + 5u);
    EXPECT_FALSE(c.hasTrailer);
}

TEST(Replay, StreamReplayMatchesFeedingTheEngineDirectly) {
    const scenario::Case c = scenario::Cases()[1];
    CPhysics physics(c.physics, COperator(c.op));
    const KobCalData inForce = physics.FactoryCalibration();
    const std::string path = TempPath("replay");
    std::vector<EngineSample> samples;
    ASSERT_TRUE(RecordStream(path, physics, inForce, c.cycleSeconds, samples));

    StreamContents contents;
    std::string error;
    ASSERT_TRUE(ReadDiagnosticStream(path, contents, error)) << error;
    // Replays the stream with the calibration it was recorded under and the case's fit variant.
    const ReplayResult r =
        ReplayStream(contents, inForce.fieldMag.matrix, inForce.fieldMag.offset, c.allCells);
    EXPECT_EQ(r.records, samples.size());
    EXPECT_EQ(r.samples, samples.size());
    // The calibration, then its verification on the same samples seen through it.
    EXPECT_EQ(r.result, kEngVerified);
    EXPECT_TRUE(r.calibrationComputed);
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.state, kEngDone);
    EXPECT_GT(r.calibrationPasses, 1u);
    EXPECT_LT(TypicalError(r.outputs.evaluation.verification), 0.3f);

    // Feeding the same samples straight to a reset engine, then ending the cycle, must give
    // bit-identical C and o.
    ResetEngine();
    EngineOutputs direct;
    for (const EngineSample& sample : samples)
        scenario::Step(kCmdSample, sample, inForce.fieldMag.matrix, inForce.fieldMag.offset,
                       c.allCells, direct);
    scenario::Step(kCmdEndCycle, EngineSample(), inForce.fieldMag.matrix, inForce.fieldMag.offset,
                   c.allCells, direct);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.outputs.C[i], direct.C[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.outputs.o[i], direct.o[i]);
    // And the replayed calibration really removes the iron.
    EXPECT_LT(physics.TrueHeadingError(r.outputs.C, r.outputs.o).levelRms, 0.5);

    // The command-line tool says the same, when it has been built alongside.
    const std::string tool = std::string(AZIMBRA_BINARY_DIR) + "/tools/azimbra-replay";
    // The tool is only exercised if its file exists in the build directory.
    if (std::FILE* probe = std::fopen(tool.c_str(), "rb")) {
        std::fclose(probe);
        // No numbers typed: the sidecar beside the stream carries the calibration in force.
        ASSERT_TRUE(WriteSidecar(path, inForce, c.allCells));
        std::string output;
        EXPECT_EQ(RunReplayTool(tool + " --json " + path, output), 0) << output;
        EXPECT_NE(output.find("\"calibrationComputed\":true"), std::string::npos) << output;
        EXPECT_NE(output.find("\"check\":{\"computed\":true,\"levelOnly\":false"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("\"result\":1,"), std::string::npos) << output;
        char matrix0[40];
        // %.9g prints enough significant digits to reproduce a float exactly.
        std::snprintf(matrix0, sizeof matrix0, "\"matrix\":[%.9g,", r.outputs.C[0]);
        EXPECT_NE(output.find(matrix0), std::string::npos) << output;
        // These arguments must make the tool exit with a nonzero status.
        EXPECT_NE(std::system((tool + " --field-cal 1 2 > /dev/null 2>&1").c_str()), 0);
    }
    std::remove(path.c_str());
    std::remove(StreamSidecarPath(path).c_str());
}

// A recording too short for a calibration: every figure the replay could not compute is null in
// its JSON, never a 0 that would read as a perfect calibration.
TEST(Replay, FiguresNotComputedAreNullInTheJson) {
    const std::string tool = std::string(AZIMBRA_BINARY_DIR) + "/tools/azimbra-replay";
    std::FILE* probe = std::fopen(tool.c_str(), "rb");
    if (!probe)
        GTEST_SKIP() << "azimbra-replay is not built alongside";
    std::fclose(probe);
    const scenario::Case c = scenario::Cases()[1];
    CPhysics physics(c.physics, COperator(c.op));
    const KobCalData inForce = physics.FactoryCalibration();
    const std::string path = TempPath("short");
    std::vector<EngineSample> samples;
    ASSERT_TRUE(RecordStream(path, physics, inForce, 12.0, samples)); // a quarter of one turn
    ASSERT_TRUE(WriteSidecar(path, inForce, true));

    std::string output;
    // The exit status is not checked; only the JSON content is.
    RunReplayTool(tool + " --json " + path, output);
    for (const char* field :
         {"\"calibrationComputed\":false", "\"coefficients\":null", "\"typicalError\":null",
          "\"verificationCoefficients\":null", "\"verificationTypicalError\":null",
          "\"dipAngle\":null", "\"check\":{\"computed\":false", "\"tiltedRms\":null"})
        EXPECT_NE(output.find(field), std::string::npos) << field << "\n" << output;
    std::remove(path.c_str());
    std::remove(StreamSidecarPath(path).c_str());
}

TEST(Replay, SidecarRoundTripsEveryBit) {
    StreamSidecar written;
    // The values include -0.0, a value below the smallest normal float and one near the float
    // maximum; memcmp compares bits, so even the sign of zero must survive.
    const float matrix[9] = {9.70054462e-05f, -2.42567808e-06f, 9.30170415e-07f, -0.0f, 1.0f,
                             1e-38f, 3.4e38f, -1.5f, 0.1f};
    std::copy(matrix, matrix + 9, written.matrix);
    written.offset[0] = 229.980301f, written.offset[1] = -103.474182f, written.offset[2] = 0.0f;
    written.allCells = true;
    const std::string path = TempPath("sidecar"); // ...calibration-sidecar.CMP
    EXPECT_EQ(StreamSidecarPath(path), path.substr(0, path.size() - 4) + ".FMC");
    ASSERT_TRUE(WriteStreamSidecar(StreamSidecarPath(path), written));
    StreamSidecar read;
    std::string error;
    ASSERT_TRUE(ReadStreamSidecar(StreamSidecarPath(path), read, error)) << error;
    EXPECT_EQ(std::memcmp(read.matrix, written.matrix, sizeof read.matrix), 0);
    EXPECT_EQ(std::memcmp(read.offset, written.offset, sizeof read.offset), 0);
    EXPECT_TRUE(read.allCells);
    EXPECT_FALSE(read.hasVerification);
    const float coefficients[5] = {0.0117436871f, 0.036637973f, 0.0189574733f, 20.5150318f,
                                   -129.350342f};
    // Appending a verification block must leave the matrix as it was and be read back as
    // hasVerification with its coefficients and dip angle.
    ASSERT_TRUE(AppendSidecarVerification(StreamSidecarPath(path), 49, 60.0485535f, coefficients));
    ASSERT_TRUE(ReadStreamSidecar(StreamSidecarPath(path), read, error)) << error;
    ASSERT_TRUE(read.hasVerification);
    EXPECT_EQ(std::memcmp(read.verification, coefficients, sizeof coefficients), 0);
    EXPECT_EQ(read.dipAngle, 60.0485535f);
    EXPECT_EQ(std::memcmp(read.matrix, written.matrix, sizeof read.matrix), 0);
    // A damaged sidecar is reported, not half read.
    {
        std::FILE* f = std::fopen(StreamSidecarPath(path).c_str(), "wb");
        // The "x" in the matrix text is not a number, so reading must fail.
        std::fputs("'Field Mag Cal - Matrix\r\n1 0 0\r\n0 1 x\r\n", f);
        std::fclose(f);
    }
    EXPECT_FALSE(ReadStreamSidecar(StreamSidecarPath(path), read, error));
    std::remove(StreamSidecarPath(path).c_str());
}

} // namespace
} // namespace azimbra

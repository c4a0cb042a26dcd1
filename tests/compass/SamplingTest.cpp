// The sampling thread in the window: a data response behind an acknowledgement, the stream file's
// records and rotation, and End This Cycle pressed while the thread waits on a message box.
#include <fstream>

#include "compass/CompassSession.h"
#include "link/DiagnosticStream.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

const std::string kAck("\x7F\x7D\x07\x00\x1B\x46\x25", 7);

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Sampling, ADataResponseBehindAnAcknowledgementIsStillASample) {
    // With noise before the acknowledgement the data response starts further on: it is found at
    // the acknowledgement's position plus its length.
    for (int noise : {0, 8}) {
        SCOPED_TRACE(noise);
        SimConfig config;
        config.faults.extraAckBeforeData = true;
        CompassSession s(config);
        s.page->OnBnClickedStartCalibration();
        // Noise before every frame would also hide the acknowledgement of the selection.
        s.simPort.Locked([&] { s.instrument.Config().faults.garbageBeforeFrames = noise; });
        ASSERT_TRUE(s.RunCycles(6));
        // The samples reached the engine: it left idle and is collecting.
        EXPECT_EQ(s.page->Step().Outputs().state, kEngCollecting);
        EXPECT_FALSE(s.page->GetItemText(cp::kHeadingReadout).empty());
        EXPECT_NE(s.page->GetItemText(cp::kHeadingReadout), LoadLocalizedString(35113));
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();

        StreamContents stream;
        std::string error;
        ASSERT_TRUE(ReadDiagnosticStream("StreamOLD.CMP", stream, error)) << error;
        ASSERT_GE(stream.records.size(), 6u);
        for (const StreamRecord& r : stream.records) {
            // Kept as received: the acknowledgement first, then the data frame without its CRC.
            ASSERT_GE(r.bytes.size(), kAck.size());
            if (noise == 0) {
                EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 7), kAck);
            }
            EXPECT_EQ(r.frameId, KOB_FRM_RSP_DATA_ELEMENTS);
            EXPECT_TRUE(r.hasPair);
        }
        EXPECT_TRUE(stream.hasTrailer);
    }
}

TEST(Sampling, EachRunKeepsThreeGenerationsOfTheStreamFile) {
    CompassSession s;
    for (const char* name : {"StreamOLD.CMP", "StreamOLDER.CMP", "StreamOLDEST.CMP"})
        std::ofstream(s.scratch.Path() / name) << name;
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.RunCycles(3));
    s.script.Answer(kAnswerYes);
    s.page->OnBnClickedStartCalibration();
    EXPECT_EQ(ReadAll(s.scratch.Path() / "StreamOLDER.CMP"), "StreamOLD.CMP");
    EXPECT_EQ(ReadAll(s.scratch.Path() / "StreamOLDEST.CMP"), "StreamOLDER.CMP");
    StreamContents stream;
    std::string error;
    ASSERT_TRUE(ReadDiagnosticStream("StreamOLD.CMP", stream, error)) << error;
    EXPECT_GE(stream.records.size(), 3u);
    // The engine starts a cycle on the first sample and pairs from the second: filler, filler,
    // then the score of the first averaged pair.
    EXPECT_FALSE(stream.records[0].scored);
    EXPECT_FALSE(stream.records[1].scored);
    EXPECT_TRUE(stream.records[2].scored);
    EXPECT_TRUE(stream.hasTrailer);
}

TEST(Sampling, EndThisCycleWhileTheThreadWaitsOnABoxFinishesOnceTheBoxIsAnswered) {
    CSimpleSampleSource turning; // a turn a minute: the chart is covered within one run
    // Start serves the window's thread until its exchange is over, and the sampling thread is
    // running by then: the turn begins only once Start has returned, so the thread's box is left
    // for this test to find.
    CHoldUntilReleased held(turning);
    // Its calibration in force gives gauss, the scale the fit is made for.
    SimConfig config;
    config.factoryRecord = SimFactoryCalibration();
    for (float& m : config.factoryRecord->fieldMag.matrix)
        m *= 2e-5f;
    CompassSession s(config, &held);
    s.script.AnswerWith([](const MessageBoxRecord& box) {
        return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
    });
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.Sampling());
    held.Release();

    // Without serving the GUI thread: after a full turn the chart is covered, the thread ends the
    // cycle itself, and its step holds the calibration lock while its box waits for this thread.
    ASSERT_TRUE(s.script.WaitForOpenBox()) << "the thread never raised a box";
    const auto open = s.script.OpenBoxes();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].caption, LoadLocalizedString(35085)); // the thread's cycle-end box
    EXPECT_EQ(open[0].text, LoadLocalizedString(35092));

    ASSERT_TRUE(s.Boxes().empty());

    s.page->OnBnClickedEndThisCycle(); // would hang if it waited for the lock without serving
    const auto boxes = s.Boxes();
    ASSERT_FALSE(boxes.empty());
    // Answered: the sampling thread goes on collecting after it, and may raise more.
    EXPECT_EQ(boxes[0].text, LoadLocalizedString(35092));
    EXPECT_EQ(s.script.Unexpected(), 0);
}

} // namespace

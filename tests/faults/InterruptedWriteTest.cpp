// A write into the measurement file itself killed at each of its steps (as a kill or a power cut
// would end it): the next start of the program, or the next write to the file, finishes or undoes
// it, so that the file is the original or the original with the record, and the operator is told.
#include "app/MainDlg.h"
#include "faults/Faults.h"
#include "main/MainFixture.h"
#include "output/MeasurementFile.h"
#include "text/Text.h"

#include <csignal>
#include <optional>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace azimbra {
namespace {

using faults::ReadBytes;
using faults::WriteBytes;

std::vector<ResultItem> Items(const char16_t* text) {
    return {{kResultCalibration, u"24/05/02 11:00:00\r\n", text},
            {kResultEvaluation, u"24/05/02 11:00:01\r\n", u"Data for calibration used"}};
}

class InterruptedWrite : public test::MainFixture {
protected:
    InterruptedWrite() {
        original = ReadBytes(faults::kData + "measurement.xml");
        // What the record makes of the file, written through a new file elsewhere.
        test::TempFolder elsewhere;
        WriteBytes(elsewhere.Path("m.xml"), original);
        EXPECT_EQ(WriteQaQcRecord(elsewhere.Path("m.xml"), Items(u"first")), QaQcOutcome::Written);
        withRecord = ReadBytes(elsewhere.Path("m.xml"));
        path = work + "/m.xml";
        WriteBytes(path, original);
        // A second name makes the write go into the file itself.
        EXPECT_EQ(::link(path.c_str(), (work + "/second name.xml").c_str()), 0);
    }

    // Runs the write in a child process that is killed at `step`; true when it was. With
    // `failAt`, that step fails first (and the write is being undone when it dies).
    bool KilledAt(QaQcStep step, std::optional<QaQcStep> failAt = std::nullopt) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            QaQcHooks hooks;
            hooks.at = [step, failAt](QaQcStep now, int) {
                if (now == step)
                    ::raise(SIGKILL);
                return now != failAt;
            };
            WriteQaQcRecordReport(path, Items(u"first"), hooks);
            ::_exit(0);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGKILL;
    }

    // The program starts in the operator's mode; the boxes its start raised.
    std::vector<MessageBoxRecord> Start() {
        const size_t before = script.MessageBoxes().size();
        test::SimulatedInstrument sim;
        CMainDlg dialog(sim.port);
        EXPECT_TRUE(dialog.Create());
        settled = dialog.SettledAtStart();
        dialog.OnCancel();
        const auto boxes = script.MessageBoxes();
        return {boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end()};
    }

    // Files of ours left in the state folder with this extension.
    size_t StateFiles(const std::string& extension) const {
        size_t n = 0;
        const std::string state = home.Path() + "/.local/state";
        if (!std::filesystem::exists(state))
            return 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(state))
            n += entry.path().extension() == extension ? 1 : 0;
        return n;
    }

    std::string original, withRecord, path;
    std::vector<QaQcRecovery> settled;
};

TEST_F(InterruptedWrite, KilledAtEveryStepTheNextStartLeavesOriginalOrRecord) {
    struct Case {
        QaQcStep step;
        bool journal; // the intent record was on the disk when the write died
        bool record;  // the file holds the record after the next start
    } const cases[] = {
        {QaQcStep::Read, false, false},           {QaQcStep::BackupWritten, false, false},
        {QaQcStep::JournalWritten, true, true},   {QaQcStep::BeforeTail, true, true},
        {QaQcStep::TailHalfWritten, true, true},  {QaQcStep::TailWritten, true, true},
        {QaQcStep::Verified, true, true},         {QaQcStep::JournalCleared, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QaQcStepName(c.step));
        WriteBytes(path, original);
        ASSERT_TRUE(KilledAt(c.step));
        EXPECT_EQ(StateFiles(".journal"), c.journal ? 1u : 0u);

        const std::vector<MessageBoxRecord> boxes = Start();
        const std::string after = ReadBytes(path);
        EXPECT_EQ(after, c.record ? withRecord : original);
        EXPECT_EQ(ReadBytes(work + "/second name.xml"), after); // still one file
        if (c.journal) {
            ASSERT_EQ(settled.size(), 1u);
            EXPECT_EQ(settled[0].result, QaQcRecovery::Result::Completed);
            ASSERT_EQ(boxes.size(), 1u);
            const std::string text = Utf16ToUtf8(boxes[0].text);
            EXPECT_NE(text.find("interrupted while it entered results into " + path),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("has been completed"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(settled.empty());
            EXPECT_TRUE(boxes.empty());
        }
        // Nothing of the write is left behind.
        EXPECT_EQ(StateFiles(".journal"), 0u);
        EXPECT_EQ(StateFiles(".backup"), 0u);
        EXPECT_EQ(StateFiles(".part"), 0u);
    }
}

// Killed while a failed write was being undone: the next start puts the original back.
TEST_F(InterruptedWrite, KilledWhileUndoingTheNextStartPutsTheOriginalBack) {
    ASSERT_TRUE(KilledAt(QaQcStep::Undoing, QaQcStep::Verified));
    EXPECT_EQ(ReadBytes(path), withRecord); // the tail was written, and not yet taken back
    const std::vector<MessageBoxRecord> boxes = Start();
    EXPECT_EQ(ReadBytes(path), original);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].result, QaQcRecovery::Result::Restored);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(Utf16ToUtf8(boxes[0].text).find("put back as it was before"), std::string::npos);
    EXPECT_EQ(StateFiles(".journal"), 0u);
    EXPECT_EQ(StateFiles(".backup"), 0u);
}

// No start in between: the next write to the file finishes the interrupted one first, then adds
// its own record.
TEST_F(InterruptedWrite, TheNextWriteToTheFileFinishesItFirst) {
    ASSERT_TRUE(KilledAt(QaQcStep::TailHalfWritten));
    const QaQcReport report = WriteQaQcRecordReport(path, Items(u"second"));
    EXPECT_EQ(report.outcome, QaQcOutcome::Written) << report.detail;
    ASSERT_EQ(report.recovered.size(), 1u);
    EXPECT_EQ(report.recovered[0].result, QaQcRecovery::Result::Completed);
    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.find("<Text>first</Text>"), withRecord.find("<Text>first</Text>"));
    EXPECT_NE(after.find("<Text>second</Text>"), std::string::npos);
    EXPECT_EQ(StateFiles(".journal"), 0u);
}

// The host saved the file after the write died: its version stays, the original is kept, and
// the operator hears where.
TEST_F(InterruptedWrite, AFileChangedSinceIsLeftAloneAndTheOriginalKept) {
    ASSERT_TRUE(KilledAt(QaQcStep::TailHalfWritten));
    const std::string saved = "<?xml version=\"1.0\"?>\n<Flowmere><Project/></Flowmere>\n";
    WriteBytes(path, saved);
    const std::vector<MessageBoxRecord> boxes = Start();
    EXPECT_EQ(ReadBytes(path), saved);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].result, QaQcRecovery::Result::LeftAlone);
    EXPECT_EQ(ReadBytes(settled[0].kept), original);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(Utf16ToUtf8(boxes[0].text).find(settled[0].kept), std::string::npos);
    // Kept for the operator: a later start does not take it for a stray backup, nor tells again.
    const std::string kept = settled[0].kept;
    EXPECT_TRUE(Start().empty());
    EXPECT_EQ(ReadBytes(kept), original);
    EXPECT_EQ(StateFiles(".journal"), 0u);
}

} // namespace
} // namespace azimbra

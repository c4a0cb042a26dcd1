// Whole automatic runs whose files cannot all be written: the unattended summary lists only the
// files this run wrote, says where the results went, and the exit code says the run failed.
#include "app/MainDlg.h"
#include "app/Unattended.h"
#include "faults/Faults.h"
#include "main/MainFixture.h"
#include "text/Text.h"

#include <gtest/gtest.h>

namespace azimbra {
namespace {

using faults::ReadBytes;
using faults::WriteBytes;

class UnattendedFiles : public test::MainFixture {
protected:
    // Files an earlier run left in the working folder.
    void LeaveEarlierRun() {
        for (const char* name : {"CalibrationOLD.CAL", "CalibrationResultsOLD.TXT", "StreamOLD.CMP"})
            WriteBytes(work + "/" + name, std::string("earlier run: ") + name);
    }

    // Runs the host program's automatic calibration on the simulated instrument, unattended.
    void RunAutomatic(CMainDlg& dialog, test::SimulatedInstrument& sim, const std::string& mmt) {
        ASSERT_TRUE(sim.InstallFactoryRecord());
        script.AnswerWith(UnattendedAnswer);
        UnattendedOptions options;
        options.enabled = true;
        options.pitchRoll = true;        // the simulated operator turns nose-up and nose-down
        options.timeoutSeconds = 100000; // virtual time runs far ahead of the test
        dialog.SetCompassPageDriver(UnattendedPageDriver(options));
        dialog.SetAutomaticMode(5, 115200, mmt);
        dialog.Create();
    }

    bool Told(const std::string& needle) {
        for (const MessageBoxRecord& box : script.MessageBoxes())
            if (Utf16ToUtf8(box.text).find(needle) != std::string::npos)
                return true;
        return false;
    }
};

// The disk fills up: no measurement-file record, no rescue file, no calibration files; the
// stale files of an earlier run are not passed off as this run's.
TEST_F(UnattendedFiles, FullDiskListsNoFileThisRunDidNotWrite) {
    const std::string mmt = work + "/site.mmt";
    std::filesystem::copy_file(std::string(AZIMBRA_TEST_DATA) + "/main/measurement.xml", mmt);
    const std::string before = ReadBytes(mmt);
    LeaveEarlierRun();
    const UnattendedOptions options = ParseUnattendedOptions(0, nullptr);

    test::SimulatedInstrument sim;
    CMainDlg dialog(sim.port);
    {
        faults::FullDiskAt full(64);
        ASSERT_TRUE(full.Active());
        RunAutomatic(dialog, sim, mmt);
    }
    ASSERT_TRUE(dialog.LastRun().stored);
    const std::string summary = UnattendedSummary(dialog, options);
    SCOPED_TRACE(summary);

    EXPECT_EQ(summary.find("results file:"), std::string::npos);
    // The check by a converged refit of the pitched run, whatever happened to the files.
    EXPECT_NE(summary.find("\ncheck: tilted "), std::string::npos);
    EXPECT_NE(summary.find("results: not entered into " + mmt), std::string::npos);
    EXPECT_NE(summary.find("results: not saved in any file"), std::string::npos);
    for (const char* name : {"CalibrationOLD.CAL", "CalibrationResultsOLD.TXT"}) {
        EXPECT_EQ(summary.find("file: " + work + "/" + name), std::string::npos) << name;
        EXPECT_NE(summary.find("file " + work + "/" + name + ": not written"), std::string::npos)
            << name;
        EXPECT_EQ(ReadBytes(work + "/" + name), std::string("earlier run: ") + name);
    }
    // The stream file is listed only if this run rewrote it, and then as incomplete: the disk
    // took no more than its first bytes.
    if (summary.find("file: " + work + "/StreamOLD.CMP") != std::string::npos) {
        EXPECT_NE(ReadBytes(work + "/StreamOLD.CMP"), "earlier run: StreamOLD.CMP");
        EXPECT_NE(summary.find("StreamOLD.CMP (incomplete: "), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(mmt), before);
    EXPECT_TRUE(Told("site.mmt"));
    EXPECT_TRUE(Told("CalibrationOLD.CAL")); // the operator hears of the files too
    EXPECT_NE(UnattendedExitCode(dialog), 0);
}

// A measurement file that cannot take the record: the results go to the rescue file beside the
// default log, the operator is told where, the summary names it, and the run still counts as
// failed.
TEST_F(UnattendedFiles, RecordThatCannotBeWrittenGoesToTheRescueFile) {
    const std::string mmt = work + "/site.mmt";
    WriteBytes(mmt, "<?xml version=\"1.0\"?>\r\n<Flowmere>\r\n  <General/>\r\n</Flowmere>\r\n");
    const std::string before = ReadBytes(mmt);
    const UnattendedOptions options = ParseUnattendedOptions(0, nullptr);

    test::SimulatedInstrument sim;
    CMainDlg dialog(sim.port);
    RunAutomatic(dialog, sim, mmt);
    ASSERT_TRUE(dialog.LastRun().stored);
    const std::string summary = UnattendedSummary(dialog, options);
    SCOPED_TRACE(summary);

    const std::string rescue = home.Path() + "/Documents/AzimbraRescuedResults.txt";
    EXPECT_EQ(ReadBytes(mmt), before);
    EXPECT_NE(ReadBytes(rescue).find("New Calibration with Typical Error"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/Documents/AzimbraResults.txt"));
    EXPECT_NE(summary.find("results: not entered into " + mmt + ": no Project element"),
              std::string::npos);
    EXPECT_NE(summary.find("rescue file: " + rescue + " (the results, instead of " + mmt + ")"),
              std::string::npos);
    EXPECT_TRUE(Told("AzimbraRescuedResults.txt"));
    // This run's calibration files are listed: they were written.
    EXPECT_NE(summary.find("file: " + work + "/CalibrationOLD.CAL"), std::string::npos);
    EXPECT_NE(UnattendedExitCode(dialog), 0);
}

} // namespace
} // namespace azimbra

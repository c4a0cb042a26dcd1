// The calibration certificate: one A4 page in PDF with the instrument, the run, the heading error
// of the prior and the new calibration against heading, the coverage grid, the coefficients, both
// result texts and the verdict in words, in the display language.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "calibration/Evaluation.h"
#include "calibration/HeadingErrorPoints.h"
#include "link/KobRecords.h"
#include "ui/CoverageChart.h"

namespace azimbra {

// How the calibration ended for the instrument.
enum class CertificateOutcome {
    Stored,      // stored and read back as written
    Declined,    // a question before the store was answered No
    StoreFailed, // the instrument did not confirm the store
    Unusable,    // the new calibration could not be used
    Replayed,    // a page made from a recording: the stored outcome is in the result text
    Restored,    // a calibration data file's field calibration stored and read back
};

// What a restore put back, for its page: the file, its figures, and the field calibration before
// and after.
struct RestoredCalibration {
    std::string file;
    std::u16string fileDate;
    std::u16string typicalError; // as the results text recorded it, or why it is not known
    float before[12] = {};       // matrix row by row, then offset
    float restored[12] = {};
};

// What the caller knows about the run before the calibration window opens.
struct CertificateContext {
    std::u16string compassCode;   // the code the detection found; empty: not reported
    std::string recordFile;       // where the result texts go; empty: nowhere
    bool measurementFile = false; // recordFile is the host program's measurement file
};

// Everything on the page, in plain values: the live window and the replay tool both fill it.
struct CertificateData {
    // The instrument. Empty texts and an invalid identity print as "not reported".
    std::u16string model;
    KobIdentity identity;
    std::u16string compassCode;
    std::u16string port;

    // The run.
    std::u16string dateTime;
    std::u16string programVersion;
    std::string recordFile;
    bool measurementFile = false;
    std::string streamFile; // the recording a replayed page comes from
    bool pitchRoll = false;

    // The evaluation: coefficients, and the samples each fit used. A fit that did not take place
    // in the recording leaves its flag false and is said to be not measured.
    EvaluationResults evaluation;
    bool calibrationComputed = false;
    bool verified = false;
    HeadingErrorPoints priorPoints;
    HeadingErrorPoints newPoints;

    // The coverage of the calibration collection as it ended, [column][row] as the chart keeps
    // it (row 0 the most nose-down; 0 = no sample), and the bands the chart showed (1 or 4).
    int32_t coverage[chart::kColumns][chart::kRows] = {};
    uint32_t displayedRows = 1;

    // The result texts as the run stored them.
    std::u16string calibrationText;
    std::u16string evaluationText;

    // The verdict.
    CertificateOutcome outcome = CertificateOutcome::Declined;
    std::u16string storeFailure; // the store's own failure text, when it failed
    bool levelOnly = false;      // the calibration samples span too little tilt (level turns)
    bool rotationWarning = false;
    double rotationDegrees = 0;
    // With the outcome Restored: what was restored. The result texts are then the restore's
    // record and the results text of the restored file.
    RestoredCalibration restore;
};

// The instrument family a wake-up banner (upper case) names, or its line with the maker's name,
// or nothing.
std::u16string ModelFromBanner(const std::u16string& upperBanner);

// The page as PDF bytes, fonts embedded; empty when it could not be made. Needs the toolkit's
// application object (the window's, or a QGuiApplication in a command-line tool).
std::string RenderCertificatePdf(const CertificateData& data);

// A local time as the certificate shows it: "2026-12-12 21:04:05".
std::u16string CertificateTime(const std::tm& local);

// The program's version as the certificate shows it.
std::u16string ProgramVersionText();

} // namespace azimbra

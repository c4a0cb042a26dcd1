// The calibration step: one engine call (or a whole fit) under the window's calibration lock, the
// chart updates that follow it, the end of a collection cycle and the conclusion of a calibration.
#include "calibration/CalibrationStep.h"

#include <cmath>
#include <cstdio>

#include "calibration/Evaluation.h"
#include "calibration/RefitCheckText.h"
#include "calibration/Solver.h"
#include "link/DiagnosticStream.h"
#include "link/KobLink.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {
namespace {

// Text ids of the step's messages.
constexpr uint32_t kIdError = 35032;
// Shown when an end-of-cycle step leaves the engine still collecting, that is when the engine
// would not end the cycle because some heading column is still empty.
constexpr uint32_t kIdNoFullRow = 35081;
constexpr uint32_t kIdWorseThanSaved = 35084;
constexpr uint32_t kIdMagCalCaption = 35085;
constexpr uint32_t kIdComplete = 35086;
constexpr uint32_t kIdNotLoaded = 35087;
constexpr uint32_t kIdSingularM = 35088;
constexpr uint32_t kIdSingularCombined = 35089;
constexpr uint32_t kIdNoConvergence = 35090;
constexpr uint32_t kIdUnknownResult = 35091;
constexpr uint32_t kIdCollectionComplete = 35092;
constexpr uint32_t kIdAboveRecommended = 35098;
constexpr uint32_t kIdUnobservedRotation = 37000;
constexpr uint32_t kIdLevelOnlyNote = 37001;
constexpr uint32_t kIdNumericFailure = 37002;
constexpr uint32_t kIdPreviousKept = 37003;
constexpr uint32_t kIdUnconfirmed = 37004;

// Releases the lock however the step is left.
class StepLock {
public:
    // LockStep is called here and its answer kept, so the destructor unlocks only a lock that was
    // actually taken.
    explicit StepLock(ICalibrationHost& host) : m_host(host), m_held(host.LockStep()) {}
    ~StepLock() {
        if (m_held)
            m_host.UnlockStep();
    }
    // False means Run returns at once, without calling the engine or anything else on the host.
    bool Held() const { return m_held; }
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;

private:
    ICalibrationHost& m_host;
    bool m_held;
};

// Index just past the first conversion of format at or after from (npos when none).
size_t ConversionEnd(const std::u16string& format, size_t from) {
    // Scans for the next '%' that starts a conversion, skipping "%%" escapes, then past flags,
    // width, precision and length characters to the conversion letter. Example: "E %.1f of %.1f"
    // from 0 stops at index 2, walks ".1" and returns 6, just past the 'f'.
    for (size_t i = from; i < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() &&
               std::u16string_view(u"-+ #0123456789.lhLqjzt").find(format[j]) !=
                   std::u16string_view::npos)
            ++j;
        // A format that ends inside a conversion, such as a trailing "%" or "%5", has no
        // conversion letter and gives npos.
        return j < format.size() ? j + 1 : std::u16string::npos;
    }
    return std::u16string::npos;
}

} // namespace

// NaN or infinite entries are rejected first; a nonzero return from InvertMatrix then counts as a
// matrix that cannot be inverted.
bool FieldCalibrationUsable(const float (&matrix)[9], const float (&offset)[3]) {
    for (float v : matrix)
        if (!std::isfinite(v))
            return false;
    for (float v : offset)
        if (!std::isfinite(v))
            return false;
    // Scratch only: the inverse is thrown away, only the success of the inversion matters.
    float inverse[9];
    return InvertMatrix(matrix, inverse, 3) == 0;
}

// A record not received (valid zero) never counts as loaded, whatever its numbers are.
bool CalibrationLoaded(const KobCalData& record) {
    return record.valid != 0 &&
           FieldCalibrationUsable(record.fieldMag.matrix, record.fieldMag.offset);
}

// The result is cut to nine characters by the buffer; 12.06 gives "12.1".
std::u16string FormatTenth(double value) {
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "%.01lf", value);
    return NarrowToUtf16(buffer);
}

// Only the first two "%s" are replaced, later ones are copied as they stand; "%%" becomes "%", and
// any other '%' is copied as it is. With b left empty, a second "%s" simply disappears. Example:
// "%s of %s" with "3.2" and "2.0" gives "3.2 of 2.0".
std::u16string FormatStrings(const std::u16string& format, const std::u16string& a,
                             const std::u16string& b) {
    std::u16string text;
    int next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's' && next < 2) {
            text += next == 0 ? a : b;
            ++next;
            ++i;
        } else if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
            text += u'%';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

// The format is split just past its first conversion and each half is formatted with one number.
// For "%.1f > %.1f", split is 4: "%.1f" takes a and " > %.1f" takes b. With no conversion at all,
// the whole format goes to FormatNumber with a.
std::u16string FormatTwoNumbers(const std::u16string& format, double a, double b) {
    const size_t split = ConversionEnd(format, 0);
    if (split == std::u16string::npos)
        return FormatNumber(format, a);
    return FormatNumber(format.substr(0, split), a) + FormatNumber(format.substr(split), b);
}

CCalibrationStep::CCalibrationStep(ICalibrationHost& host, const KobCalData& record)
    : m_host(host), m_record(record) {}

void CCalibrationStep::Run(int mode, const EngineSample* sample) {
    StepLock lock(m_host);
    if (!lock.Held())
        return;
    // A null sample keeps the previous one, which is what an end-of-cycle step hands to the engine
    // again.
    if (sample)
        m_sample = *sample;

    // The calibration is refreshed from the record only while it is loaded; otherwise the last
    // copy, zeros at first, is passed on to the engine.
    if (CalibrationLoaded(m_record)) {
        for (int i = 0; i < 9; ++i)
            m_calibration[i] = m_record.fieldMag.matrix[i];
        for (int i = 0; i < 3; ++i)
            m_calibration[9 + i] = m_record.fieldMag.offset[i];
    }
    float matrix[9], offset[3];
    for (int i = 0; i < 9; ++i)
        matrix[i] = static_cast<float>(m_calibration[i]);
    for (int i = 0; i < 3; ++i)
        offset[i] = static_cast<float>(m_calibration[9 + i]);
    // The all-cells fit is chosen whenever the chart shows more than one row.
    const bool allCells = m_host.DisplayedRows() > 1;

    // The engine is called again while it is fitting (states 4, 5, 8), so one Run drives a whole
    // fit. After the first call the mode becomes a plain sample, so an end-of-cycle command is
    // never repeated.
    for (;;) {
        MagCalStep(mode, m_sample, matrix, offset, allCells, m_filled, m_pairPhase, m_out);
        // Sampling is stopped before Completion asks its questions, so no further samples arrive
        // while the window waits for an answer.
        if (m_out.state == kEngDone)
            m_host.StopSampling();
        // An end-of-cycle command that leaves the engine collecting was refused by it, hence the
        // warning that no full row was reached.
        if (mode == kStepEndCycle) {
            mode = kStepSample;
            if (m_out.state == kEngCollecting || m_out.state == kEngCollectingVerification)
                m_host.Tell(LoadLocalizedString(kIdNoFullRow), kIdError, StepIcon::Warning);
        }
        if (m_out.state == kEngDone)
            Completion();
        m_host.SetGridSize(m_out.columns, m_out.rows);
        m_host.CheckColumnEntry(m_out.column);
        m_host.UpdateCell(m_out.column, m_out.row, m_out.cellScore);
        // State 6 (computed) and every error result close the collection cycle; the loop then ends
        // because neither is a fitting state.
        if (m_out.state == kEngComputed || m_out.result < 0)
            CycleEnd();
        if (m_out.state != kEngFirstFit && m_out.state != kEngFitting &&
            m_out.state != kEngFittingVerification)
            break;
    }
    // Completion sets the busy flag; it is cleared only here, after the loop.
    m_host.SetStepBusy(false);
}

// For callers that already hold the lock: the given outputs replace the step's copy before
// concluding.
void CCalibrationStep::Conclude(const EngineOutputs& verified) {
    m_out = verified;
    Completion();
}

void CCalibrationStep::EndCycle(const EngineOutputs& answer) {
    m_out = answer;
    CycleEnd();
}

// The prior error comes from the calibration fit and the new error from the verification fit. Each
// further question is asked only while the calibration is still accepted, so a No ends the
// questions.
void CCalibrationStep::Completion() {
    m_host.SetStepBusy(true);
    const EvaluationResults& eval = m_out.evaluation;
    const float priorError = TypicalError(eval.calibration);
    const float newError = TypicalError(eval.verification);
    const RotationCheck rotation = CheckRotation(eval);
    bool levelNoteDue = rotation.levelOnly;

    // Prior 1.2 and new 0.8 is accepted without a question; new 1.5 against prior 1.2 asks,
    // showing 1.5 and then 1.2.
    bool accepted = priorError >= newError;
    if (!accepted)
        accepted = m_host.Ask(
            FormatTwoNumbers(LoadLocalizedString(kIdWorseThanSaved), newError, priorError),
            kIdMagCalCaption, AskDefault::Yes);
    const double curveMaximum = CurveMaximum(eval.verification);
    if (accepted && curveMaximum > kMaxRecommendedError)
        accepted =
            m_host.Ask(FormatStrings(LoadLocalizedString(kIdAboveRecommended),
                                     FormatTenth(curveMaximum), FormatTenth(kMaxRecommendedError)),
                       kIdMagCalCaption, AskDefault::Yes);
    if (accepted && rotation.unobserved) {
        accepted = AskUnobservedRotation(rotation);
        levelNoteDue = false; // the question has said it
    }

    // The instrument is only told about a calibration it can use, and a calibration only counts
    // as saved once the instrument has confirmed it.
    StoreOutcome outcome = StoreOutcome::PreviousKept;
    if (accepted) {
        float matrix[9], offset[3];
        for (int i = 0; i < 9; ++i)
            matrix[i] = m_out.C[i];
        for (int i = 0; i < 3; ++i)
            offset[i] = m_out.o[i];
        // An unusable matrix or offset is never sent to the instrument; the outcome stays
        // PreviousKept, so the results text says the previous calibration is kept.
        if (FieldCalibrationUsable(matrix, offset))
            outcome = m_host.StoreFieldCalibration(matrix, offset);
        else
            m_host.Tell(StoreResult{}.FailureText(), kIdError, StepIcon::Warning);
    }
    const bool stored = outcome == StoreOutcome::Stored;
    // A store that was tried and failed: the texts say what the instrument holds instead.
    std::u16string holds;
    // A calibration turned down by an answer gets no extra text, because no store was tried.
    if (accepted && !stored)
        holds = LoadLocalizedString(outcome == StoreOutcome::PreviousKept ? kIdPreviousKept
                                                                          : kIdUnconfirmed) +
                u"\r\n";
    const std::u16string calibrationText =
        GetCalibrationResultString(eval, stored, priorError, newError) + holds;
    // A stored calibration lists the calibration item before the evaluation item; otherwise the
    // order is reversed and both carry the holds text.
    if (stored) {
        m_host.AppendResultItem(kStepItemCalibration, calibrationText);
        m_host.AppendResultItem(kStepItemEvaluation,
                                GetEvaluationResultString(eval, true, priorError, newError));
        std::u16string complete =
            FormatStrings(LoadLocalizedString(kIdComplete), FormatTenth(curveMaximum));
        if (levelNoteDue)
            complete += u"\n\n" + LoadLocalizedString(kIdLevelOnlyNote);
        // The level-only note has gone into the completion text and must not be shown a second
        // time below.
        levelNoteDue = false;
        const std::u16string check = RefitCheckText(eval.refit, newError);
        if (!check.empty())
            complete += u"\n\n" + check;
        m_host.Tell(complete, kIdMagCalCaption, StepIcon::None);
    } else {
        m_host.AppendResultItem(kStepItemEvaluation,
                                GetEvaluationResultString(eval, false, priorError, newError) +
                                    holds);
        m_host.AppendResultItem(kStepItemCalibration, calibrationText);
    }
    // Reached only without a store and without the rotation question, which already covers the
    // note.
    if (levelNoteDue)
        m_host.Tell(LoadLocalizedString(kIdLevelOnlyNote), kIdMagCalCaption, StepIcon::None);
    // Order matters: the instrument is back in command mode before the files are written. The
    // concluded flag is set only after the files are saved, so anyone polling Concluded sees them
    // written.
    m_host.RestoreOutputAndWake();
    m_host.SaveResultFiles(stored, priorError, newError, calibrationText);
    m_concluded = true;
    m_host.ReturnToIdle();
}

bool CCalibrationStep::AskUnobservedRotation(const RotationCheck& rotation) {
    char degrees[16];
    std::snprintf(degrees, sizeof degrees, "%.1f", rotation.rotation);
    // Storing what the samples cannot vouch for takes a deliberate Yes: Enter keeps the old one.
    return m_host.Ask(
        FormatStrings(LoadLocalizedString(kIdUnobservedRotation), NarrowToUtf16(degrees)),
        kIdMagCalCaption, AskDefault::No);
}

void CCalibrationStep::CycleEnd() {
    // Told ahead of the result message whenever the window's record does not hold a usable
    // calibration.
    if (!CalibrationLoaded(m_record))
        m_host.Tell(LoadLocalizedString(kIdNotLoaded), kIdMagCalCaption, StepIcon::Warning);
    switch (m_out.result) {
    case kEngNoConvergence: {
        std::u16string text = LoadLocalizedString(kIdNoConvergence);
        // Fitted over the best sample of each heading, samples at several pitches leave a
        // direction twelve samples barely determine, and the fit creeps along it to its last
        // pass: more orientations will not help, pitched turns with the all-cells fit will.
        if (m_host.DisplayedRows() <= 1 &&
            FitTiltSpan(EngineGrid(), false) >= static_cast<float>(kLevelTiltSpan))
            text.append(u"\n\n").append(LoadLocalizedString(ids::kTiltedBestCellHint));
        m_host.Tell(text, kIdMagCalCaption, StepIcon::Warning);
        break;
    }
    case kFitSingularCombined:
        m_host.Tell(LoadLocalizedString(kIdSingularCombined), kIdMagCalCaption, StepIcon::Warning);
        break;
    case kFitSingularM:
        m_host.Tell(LoadLocalizedString(kIdSingularM), kIdMagCalCaption, StepIcon::Warning);
        break;
    // An abort is requested by the caller, so it ends without a message.
    case kEngAborted:
        break;
    case kFitNumericFailure:
        m_host.Tell(LoadLocalizedString(kIdNumericFailure), kIdMagCalCaption, StepIcon::Warning);
        break;
    default:
        // Any other negative code is shown with its number; a non-negative result here means state
        // 6, the collection complete message.
        if (m_out.result < 0)
            m_host.Tell(
                FormatNumber(LoadLocalizedString(kIdUnknownResult), static_cast<int>(m_out.result)),
                kIdMagCalCaption, StepIcon::Warning);
        else
            m_host.Tell(LoadLocalizedString(kIdCollectionComplete), kIdMagCalCaption,
                        StepIcon::None);
        break;
    }
    // The trailer takes the coverage cells before ResetCoverage clears them, so it records the
    // cycle that has just ended.
    if (m_host.FileFlag()) {
        int32_t cells[kStreamCells];
        m_host.CoverageCells(cells);
        CDiagnosticStream::Instance().AppendTrailer(cells);
    }
    m_host.ResetCoverage();
    // Every engine error except an abort also ends the run.
    if (m_out.result < 0 && m_out.result != kEngAborted)
        EndFailedRun();
}

void CCalibrationStep::EndFailedRun() {
    // An engine error has put the engine back to idle and its text says the calibration stops:
    // the run ends as any Stop does, with the instrument back in command mode.
    m_host.StopSampling();
    m_host.RestoreOutputAndWake();
    m_host.ReturnToIdle();
}

} // namespace azimbra

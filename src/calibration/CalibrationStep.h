// The calibration step: hands one event to the calibration engine and acts on its answer (chart
// updates, warnings, the end of a collection cycle, and the conclusion of a verified calibration).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "calibration/Engine.h"
#include "calibration/Evaluation.h"
#include "link/KobRecords.h"

namespace azimbra {

// Step modes: a new sample, the end of a collection cycle, and the grid being reset or a
// finished calibration being concluded.
constexpr int kStepSample = 0;
constexpr int kStepEndCycle = 1;
constexpr int kStepResetting = 2;

enum class StepIcon { None, Warning };
// The answer Enter gives to a question.
enum class AskDefault { Yes, No };

// What the instrument holds after a store: the new calibration (in force and stored), its
// previous one again (a failed store undone and confirmed), or nothing the program can vouch for.
enum class StoreOutcome { Stored, PreviousKept, Unknown };

// What the step needs from the calibration window. Every call comes from the thread that runs
// the step: the sampling thread or the window's own thread.
class ICalibrationHost {
public:
    virtual ~ICalibrationHost() = default;

    // Takes the calibration lock (and shows the wait cursor). False when the step must not run:
    // the sampling thread gives up waiting once sampling has been stopped.
    virtual bool LockStep() = 0;
    virtual void UnlockStep() = 0;

    // A message box owned by the window; the caption by its text id. True when Yes was answered.
    virtual bool Ask(const std::u16string& text, uint32_t captionId, AskDefault preferred) = 0;
    virtual void Tell(const std::u16string& text, uint32_t captionId, StepIcon icon) = 0;

    // The coverage chart.
    virtual void SetGridSize(uint8_t columns, uint8_t rows) = 0;
    virtual void CheckColumnEntry(uint16_t column) = 0;
    virtual void UpdateCell(uint16_t column, uint16_t row, uint8_t score) = 0;
    virtual void ResetCoverage() = 0;
    // Cell values row 0 to 7, within a row column 0 to 11.
    virtual void CoverageCells(int32_t cells[96]) = 0;
    virtual uint32_t DisplayedRows() const = 0;
    virtual bool FileFlag() const = 0;

    // Conclusion of a calibration, in the order the step calls them.
    virtual void SetStepBusy(bool busy) = 0;
    // Clears the sampling flag; from any thread but the sampling thread it also waits until the
    // thread has left its loop, so the port is free afterwards.
    virtual void StopSampling() = 0;
    // Writes, stores and reads back the field calibration. When that fails, puts the previous
    // calibration back and shows the failure with what the instrument now holds.
    virtual StoreOutcome StoreFieldCalibration(const float (&matrix)[9],
                                               const float (&offset)[3]) = 0;
    virtual void AppendResultItem(int32_t type, const std::u16string& text) = 0;
    // The module's own output selection back, then the instrument back into command mode.
    virtual void RestoreOutputAndWake() = 0;
    virtual void SaveResultFiles(bool accepted, double priorError, double newError,
                                 const std::u16string& calibrationText) = 0;
    virtual void ReturnToIdle() = 0;
};

// Result item types as the result writers know them.
constexpr int32_t kStepItemCalibration = 2;
constexpr int32_t kStepItemEvaluation = 3;

// The field calibration of a record counts as loaded when the record was received and its matrix
// and offset are finite with an invertible matrix (an identity matrix and a zero offset are fine).
bool FieldCalibrationUsable(const float (&matrix)[9], const float (&offset)[3]);
bool CalibrationLoaded(const KobCalData& record);

// "%.01lf" into a buffer of 10 characters, as the questions and the completion show E.
std::u16string FormatTenth(double value);
// Replaces the first two "%s" of format by a and b.
std::u16string FormatStrings(const std::u16string& format, const std::u16string& a,
                             const std::u16string& b = {});
// Formats the first two numeric conversions of format with a and b.
std::u16string FormatTwoNumbers(const std::u16string& format, double a, double b);

class CCalibrationStep {
public:
    // record is the window's calibration record, read when the step refreshes its calibration.
    CCalibrationStep(ICalibrationHost& host, const KobCalData& record);

    // One step: mode kStepSample with the new sample, or kStepEndCycle (the last sample stays).
    void Run(int mode, const EngineSample* sample = nullptr);

    // What a step does after the engine's answer, under the lock the caller holds: conclude a
    // verified calibration (state 9), or end a collection cycle (state 6 or an error).
    void Conclude(const EngineOutputs& verified);
    void EndCycle(const EngineOutputs& answer);

    // Copies kept for the window and for tests; read them while no step runs.
    const EngineOutputs& Outputs() const { return m_out; }
    const double* Calibration() const { return m_calibration; }
    // Safe from any thread: callers poll it while the sampling thread concludes.
    bool Concluded() const { return m_concluded.load(); }

private:
    void Completion();
    // The question before storing a rotation the samples cannot vouch for; true when Yes.
    bool AskUnobservedRotation(const RotationCheck& rotation);
    void CycleEnd();
    void EndFailedRun();

    ICalibrationHost& m_host;
    const KobCalData& m_record;
    EngineSample m_sample;
    double m_calibration[12] = {}; // the instrument's matrix (row-major) and offset
    uint32_t m_filled = 0;
    uint8_t m_pairPhase = 0;
    EngineOutputs m_out;
    std::atomic<bool> m_concluded{false};
};

} // namespace azimbra

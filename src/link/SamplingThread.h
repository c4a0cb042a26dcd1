// The sampling thread: polls the sensor module for one data-elements sample after another, hands
// each to the calibration window, and records the raw responses in the diagnostic stream file.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "link/DiagnosticStream.h"
#include "link/KobCodec.h"
#include "link/KobRecords.h"
#include "serial/IPort.h"

namespace azimbra {

// What the thread needs from the calibration window. All calls come from the sampling thread.
class ISamplingHost {
public:
    virtual ~ISamplingHost() = default;
    // The run has begun (the window moves its calibration state on).
    virtual void OnSamplingStarted() = 0;
    // A valid sample: orientation, readouts, raw fields and the calibration step.
    virtual void OnSample(const KobDataElements& sample) = 0;
    // A data response without any known element.
    virtual void OnBadSample() = 0;
    // A cycle that decoded no data response at all (nothing came, or nothing readable).
    virtual void OnNoSample() {}
    // The chart's all-covered flag, as recomputed by the step just run.
    virtual bool AllCovered() = 0;
    // The End This Cycle action, run on this thread.
    virtual void OnAllCovered() = 0;
    // The chart's cell values for the trailer: row 0 to 7, within a row column 0 to 11.
    virtual void CoverageCells(int32_t cells[96]) = 0;
    // Something threw inside the thread; it ends after this.
    virtual void OnSamplingException() = 0;
    // The port's device went away (adapter unplugged); sampling has stopped and the thread is
    // about to end. Called once, as the thread's last call.
    virtual void OnDeviceLost() {}
};

// Rotation of three generations: base OLD ext -> OLDER -> OLDEST; failures are passed over.
void RotateStreamFiles(const std::string& base, const std::string& extension);

// The diagnostic stream file of a run in folder (empty: the current directory).
std::string StreamFilePath(const std::string& folder);

// Decodes one poll's burst: the first frame, or the data response that follows a leading
// acknowledgement (at the acknowledgement's position plus its length). Results as DecodeResponse.
int DecodeSampleBurst(uint32_t count, const uint8_t* bytes, KobResponse& response);

class CSamplingThread {
public:
    CSamplingThread() = default;
    ~CSamplingThread();
    CSamplingThread(const CSamplingThread&) = delete;
    CSamplingThread& operator=(const CSamplingThread&) = delete;

    // Starts polling port. A previous thread must have left its loop (it is joined here).
    // fileFlag: the run is recorded in outputFolder + "StreamOLD.CMP", and sidecar (when given)
    // beside it in "StreamOLD.FMC"; the older generations of both are rotated first.
    void Start(IPort& port, ISamplingHost& host, bool fileFlag, const std::string& outputFolder,
               const StreamSidecar* sidecar = nullptr);

    // Asks the thread to stop after its current cycle; returns at once.
    void RequestStop() { m_sampling.store(false); }
    // The sampling flag: set while the thread is asked to go on.
    bool IsSampling() const { return m_sampling.load(); }
    // True once the thread has left its loop (or none was started): nobody else uses the port.
    bool HasLeftLoop() const { return !m_inLoop.load(); }
    // Joins a thread that has left its loop; never call it from the thread itself.
    void Join();
    bool OnThisThread() const { return m_threadId.load() == std::this_thread::get_id(); }

    // Cycles completed since Start, for tests and the window.
    uint32_t Cycles() const { return m_cycles.load(); }

private:
    void Run(IPort& port, ISamplingHost& host, bool fileFlag);
    // False when the cycle decoded no data response.
    bool Cycle(IPort& port, ISamplingHost& host, bool fileFlag);

    std::thread m_thread;
    // Set by the thread itself: m_thread is being assigned while the new thread already runs.
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<bool> m_sampling{false};
    std::atomic<bool> m_inLoop{false};
    std::atomic<uint32_t> m_cycles{0};
};

} // namespace azimbra

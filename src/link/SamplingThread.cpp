// The sampling thread's loop: request, fixed wait, burst read, decode (past a leading
// acknowledgement), stream record, and the hand-over of each sample to the calibration window.
#include "link/SamplingThread.h"

#include <cstdio>

#include "link/DiagnosticStream.h"
#include "link/KobCodec.h"
#include "link/KobLink.h"
#include "platform/Clock.h"
#include "serial/SerialPort.h"

namespace azimbra {
namespace {

constexpr uint32_t kReceiveArea = 512;

// Clears the in-loop flag however the thread ends.
class LoopMark {
public:
    explicit LoopMark(std::atomic<bool>& flag) : m_flag(flag) {}
    ~LoopMark() { m_flag.store(false); }
    LoopMark(const LoopMark&) = delete;
    LoopMark& operator=(const LoopMark&) = delete;

private:
    std::atomic<bool>& m_flag;
};

} // namespace

int DecodeSampleBurst(uint32_t count, const uint8_t* bytes, KobResponse& response) {
    return DecodeBehindAck(count, bytes, response);
}

void RotateStreamFiles(const std::string& base, const std::string& extension) {
    std::remove((base + "OLDEST" + extension).c_str());
    std::rename((base + "OLDER" + extension).c_str(), (base + "OLDEST" + extension).c_str());
    std::remove((base + "OLDER" + extension).c_str());
    std::rename((base + "OLD" + extension).c_str(), (base + "OLDER" + extension).c_str());
}

std::string StreamFilePath(const std::string& folder) {
    return folder + "StreamOLD.CMP";
}

CSamplingThread::~CSamplingThread() {
    RequestStop();
    Join();
}

void CSamplingThread::Join() {
    if (m_thread.joinable() && !OnThisThread()) {
        m_thread.join();
        m_threadId.store(std::thread::id{}); // a later thread may reuse the id
    }
}

void CSamplingThread::Start(IPort& port, ISamplingHost& host, bool fileFlag,
                            const std::string& outputFolder, const StreamSidecar* sidecar) {
    RequestStop();
    Join();
    // Set before the thread exists, so a Stop pressed right after Start is never lost.
    m_sampling.store(true);
    m_inLoop.store(true);
    m_cycles.store(0);
    if (fileFlag) {
        RotateStreamFiles(outputFolder + "Stream", ".CMP");
        RotateStreamFiles(outputFolder + "Stream", kStreamSidecarExtension);
        CDiagnosticStream::Instance().Open(StreamFilePath(outputFolder));
        if (sidecar)
            WriteStreamSidecar(StreamSidecarPath(StreamFilePath(outputFolder)), *sidecar);
    }
    m_thread = std::thread([this, &port, &host, fileFlag] { Run(port, host, fileFlag); });
}

void CSamplingThread::Run(IPort& port, ISamplingHost& host, bool fileFlag) {
    m_threadId.store(std::this_thread::get_id());
    LoopMark mark(m_inLoop);
    try {
        host.OnSamplingStarted();
        bool lost = false;
        while (m_sampling.load()) {
            // A vanished device answers nothing, ever: polling it on would keep the window
            // sampling a dead line until the operator gave up.
            if (PortDeviceLost(port)) {
                m_sampling.store(false);
                lost = true;
                break;
            }
            if (!Cycle(port, host, fileFlag))
                host.OnNoSample();
            m_cycles.fetch_add(1);
        }
        if (fileFlag) {
            int32_t cells[kStreamCells];
            host.CoverageCells(cells);
            CDiagnosticStream::Instance().AppendTrailer(cells);
        }
        if (lost)
            host.OnDeviceLost();
    } catch (...) {
        host.OnSamplingException();
    }
}

bool CSamplingThread::Cycle(IPort& port, ISamplingHost& host, bool fileFlag) {
    KobFrame request{};
    uint32_t length = 0, waitMs = 0;
    if (!BuildRequest(KOB_FRM_CMD_GET_DATA_ELEMENTS, request, length, waitMs))
        return false;
    const int32_t written = port.Write(length, request.data());
    SleepMs(waitMs);
    if (written != kS_OK)
        return false;

    uint8_t received[kReceiveArea];
    CKobLink link(port);
    const uint32_t count = link.ReadBurst(kReceiveArea, received);

    KobResponse response;
    const int result = DecodeSampleBurst(count, received, response);
    // Nothing new arrived: the previous sample is not handed on a second time.
    if (result != KOB_FRM_RSP_DATA_ELEMENTS)
        return false;

    CDiagnosticStream& stream = CDiagnosticStream::Instance();
    if (fileFlag)
        stream.AppendResponse(received, count);

    if (response.elements.valid) {
        host.OnSample(response.elements);
        if (fileFlag)
            stream.AppendFiller();
        // A step that concluded the calibration has stopped sampling; a chart still full from
        // that run must not start another cycle end.
        if (m_sampling.load() && host.AllCovered())
            host.OnAllCovered();
    } else {
        host.OnBadSample();
        if (fileFlag)
            stream.AppendFiller();
    }
    return true;
}

} // namespace azimbra

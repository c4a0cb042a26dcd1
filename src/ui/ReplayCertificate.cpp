// The certificate of a recorded run, from the replay's figures and the files beside the stream.
#include "ui/ReplayCertificate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "output/CalFileReader.h"
#include "output/CalFiles.h"
#include "platform/SafeFile.h"
#include "text/CodePage.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {
namespace {

// "…/StreamOLDER.CMP" -> "…/CalibrationResultsOLDER.TXT"; empty when the name is not a stream's.
std::filesystem::path ResultsTextBeside(const std::filesystem::path& stream) {
    const std::string stem = stream.stem().string();
    if (stem.rfind("Stream", 0) != 0)
        return {};
    return stream.parent_path() / ("CalibrationResults" + stem.substr(6) + ".TXT");
}

std::u16string ModifiedTime(const std::filesystem::path& path) {
    std::tm local{};
    return FileModifiedLocal(path.string(), local) ? CertificateTime(local) : std::u16string();
}

} // namespace

CertificateData CertificateFromReplay(const std::string& streamPath, const StreamContents& stream,
                                      const ReplayResult& replay, bool allCells) {
    CertificateData d;
    d.dateTime = ModifiedTime(streamPath);
    d.programVersion = ProgramVersionText();
    d.streamFile = streamPath;
    d.pitchRoll = allCells;
    d.displayedRows = allCells ? 4 : 1;
    d.evaluation = replay.outputs.evaluation;
    d.calibrationComputed = replay.calibrationComputed;
    d.verified = replay.verified;
    if (d.calibrationComputed)
        d.priorPoints = EngineCalibrationPoints();
    if (d.verified)
        d.newPoints = EngineVerificationPoints();
    // The trailer lists the cells row by row; the page keeps them column by column.
    if (stream.hasTrailer)
        for (int r = 0; r < chart::kRows; ++r)
            for (int c = 0; c < chart::kColumns; ++c)
                d.coverage[c][r] = stream.cells[r * chart::kColumns + c];
    // The run's own verification, when its sidecar kept the figures, in place of the replay's
    // check on the recorded samples (the run's verification samples are not recorded).
    StreamSidecar sidecar;
    std::string sidecarError;
    if (ReadStreamSidecar(StreamSidecarPath(streamPath), sidecar, sidecarError) &&
        sidecar.hasVerification) {
        d.verified = true;
        d.evaluation.verificationPercent =
            static_cast<uint8_t>(std::clamp(sidecar.verificationPercent, 0.0f, 100.0f));
        d.evaluation.dipAngle = sidecar.dipAngle;
        std::copy(sidecar.verification, sidecar.verification + kCoefCount,
                  d.evaluation.verification);
        d.newPoints.count = 0;
    }
    const RotationCheck rotation = CheckRotation(d.evaluation);
    d.levelOnly = d.calibrationComputed && rotation.levelOnly;
    d.rotationWarning = d.calibrationComputed && rotation.unobserved;
    d.rotationDegrees = rotation.rotation;
    const std::filesystem::path text = ResultsTextBeside(streamPath);
    std::string bytes;
    if (!text.empty() && ReadFileBytes(text.string(), bytes))
        d.calibrationText = ResultsTextToUtf16(bytes); // the run's language may not be ours
    d.outcome = CertificateOutcome::Replayed;
    return d;
}

bool WriteReplayCertificate(const std::string& pdfPath, const CertificateData& data,
                            std::string& error) {
    const std::string pdf = RenderCertificatePdf(data);
    if (pdf.empty()) {
        error = "the certificate page could not be made";
        return false;
    }
    if (!ReplaceFileContents(pdfPath, pdf)) {
        error = "cannot write " + pdfPath;
        return false;
    }
    return true;
}

} // namespace azimbra

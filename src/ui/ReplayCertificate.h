// The certificate of a recorded run: the figures the replay of its stream reproduces, the
// coverage its trailer kept, and the result text stored beside it.
#pragma once
#include <string>

#include "calibration/Replay.h"
#include "ui/Certificate.h"

namespace azimbra {

// The page's data from a replayed stream file at streamPath (the engine still holding the replay's
// state). allCells is the replay's fit variant, which the pitch-and-roll mode uses. The results
// text of the same generation (StreamOLDER.CMP beside CalibrationResultsOLDER.TXT) is read when
// present, in the code page of the display language as the run wrote it, and the run's own
// verification figures from the stream's sidecar; the module's identity, the port and the compass
// code are not in a recording, nor are the run's verification samples.
CertificateData CertificateFromReplay(const std::string& streamPath, const StreamContents& stream,
                                      const ReplayResult& replay, bool allCells);

// Renders the page and writes it to pdfPath; false with error set when it cannot.
bool WriteReplayCertificate(const std::string& pdfPath, const CertificateData& data,
                            std::string& error);

} // namespace azimbra

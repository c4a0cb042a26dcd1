// The calibration window's restore from a calibration data file: the exchange with the instrument
// (wake, read its calibration, ask, store and read back as the calibration step stores, command
// mode again), the result item, and the generation of files a restore writes.
#include <functional>

#include "gui/MessageBox.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"
#include "ui/CompassPage.h"
#include "ui/Templates.h"

namespace azimbra {

namespace cp = compass_page;

void CCompassPage::OnRestoreCalibration() {
    if (m_stepBusy.load() || m_exchanging || m_haveThread.load())
        return;
    SaveFileRequest request;
    request.title = LoadLocalizedString(ids::kRestoreDialogTitle);
    request.filterName = LoadLocalizedString(ids::kRestoreFileFilter);
    request.filterPattern = u"*.CAL *.cal";
    const std::optional<std::u16string> chosen = ShowOpenFileDialog(this, request);
    if (chosen)
        RestoreCalibrationFromFile(Utf16ToNarrow(*chosen), true);
}

RestoreOutcome CCompassPage::RestoreCalibrationFromFile(const std::string& path, bool ask) {
    if (m_stepBusy.load() || m_exchanging || m_haveThread.load())
        return RestoreOutcome::NotStarted;
    RestoreSource source;
    std::u16string refusal;
    if (!LoadRestoreSource(path, source, refusal)) {
        Box(refusal, ids::kError, static_cast<int>(MsgIcon::Warning));
        return RestoreOutcome::NotStarted;
    }
    RestoreOutcome outcome = RestoreOutcome::NotStarted;
    RunIdleExchange([&] { outcome = RestoreSequence(source, ask); }, u"OnRestoreCalibration");
    return outcome;
}

RestoreOutcome CCompassPage::RestoreSequence(const RestoreSource& source, bool ask) {
    ForgetLostPort();
    if (!m_connected && !OpenPort())
        return RestoreOutcome::NotConnected;
    WakeForBanner();
    if (!PromptCheck()) {
        Box(LoadLocalizedString(ids::kNotConnected), ids::kError,
            static_cast<int>(MsgIcon::Warning));
        return RestoreOutcome::NotConnected;
    }
    Sa1Handshake();
    KobCalData before;
    {
        // The step reads the record under the calibration lock.
        CLockGuard guard(m_calLock);
        m_link->GetCalData(m_cal);
        before = m_cal;
    }
    if (!before.valid) {
        Box(LoadLocalizedString(ids::kFailedToGetCalData), ids::kError,
            static_cast<int>(MsgIcon::Warning));
        Wake();
        return RestoreOutcome::NotConnected;
    }
    if (!ask && SerialNumbersDiffer(source, before)) {
        // Nobody to ask: another instrument's calibration is not put into this one.
        Box(FillInAll(LoadLocalizedString(ids::kRestoreRefusedSerial),
                      {NarrowToUtf16(source.path),
                       NarrowToUtf16(std::to_string(source.contents.systemSerialNumber)),
                       NarrowToUtf16(std::to_string(before.systemSerialNumber))}) +
                u"\n\n" + LoadLocalizedString(ids::kRestoreNothingDone),
            ids::kError, static_cast<int>(MsgIcon::Warning));
        Wake();
        return RestoreOutcome::Declined;
    }
    // Replacing the calibration in the instrument takes a clear Yes.
    if (ask &&
        !Ask(RestoreQuestion(source, before), ids::kMagneticFieldCalibration, AskDefault::No)) {
        Wake();
        return RestoreOutcome::Declined;
    }

    // Stored exactly as the calibration step stores a new calibration, with the previous one put
    // back and confirmed when the store fails; the failure box says what the instrument holds.
    StoreOutcome stored;
    std::u16string failure;
    {
        CLockGuard guard(m_calLock);
        stored = StoreFieldCalibration(source.contents.matrix, source.contents.offset);
        failure = m_storeFailure;
        // The store's record is the certificate's of a calibration run, not of this restore.
        m_storeAttempted = false;
        m_storeFailure.clear();
    }
    Wake();
    const bool restored = stored == StoreOutcome::Stored;
    if (!restored)
        failure += u"\r\n" + LoadLocalizedString(stored == StoreOutcome::PreviousKept
                                                     ? ids::kPreviousCalibrationKept
                                                     : ids::kCalibrationUnconfirmed);
    const std::u16string text = RestoreResultText(source, restored, failure);
    AppendResultItem(kStepItemCalibration, text);
    if (!restored)
        return RestoreOutcome::Failed;
    // Only a restore that took place starts a generation: a failed one leaves the files alone, so
    // the file restored from is still there to try again.
    SaveRestoreFiles(source, before, text);
    Box(FillInAll(LoadLocalizedString(ids::kRestoreDone), {NarrowToUtf16(source.path)}),
        ids::kMagneticFieldCalibration, static_cast<int>(MsgIcon::None));
    return RestoreOutcome::Restored;
}

void CCompassPage::SaveRestoreFiles(const RestoreSource& source, const KobCalData& before,
                                    const std::u16string& restoreText) {
    // The data file lists the record as the instrument now holds it, as after a calibration; its
    // results text is the restore's, which carries the restored calibration's error along.
    CalFilesResult files = SaveToCALResultFiles(m_cal, restoreText, m_outputFolder, m_fileFlag);
    if (m_fileFlag) {
        CertificateData d;
        FillCertificateRun(d);
        d.outcome = CertificateOutcome::Restored;
        d.restore = RestoredCalibrationOf(source, before);
        d.calibrationText = restoreText;
        d.evaluationText = source.resultsText.empty()
                               ? LoadLocalizedString(ids::kRestoreNotRecorded)
                               : source.resultsText;
        files.certificate = SaveCertificateFile(RenderCertificatePdf(d), m_outputFolder, m_fileFlag,
                                                nullptr, &files.certificatePath);
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calFiles = std::move(files);
}

} // namespace azimbra

// CMainDlg: the program's main window (port, baud rate, break type, log file, Calibrate) and the
// automatic run the host program asks for; and the About box.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CompassHandler.h"
#include "app/ConfigFile.h"
#include "gui/Dialog.h"
#include "output/ResultItem.h"
#include "output/ResultsDispatch.h"
#include "serial/IPort.h"

namespace azimbra {

class CSerialPort;

// Whether a log file exists and lacks its owner's write permission (the mode bits, not whether
// this process could write it: an administrator ignores them, the operator's question must not).
bool LogFileIsReadOnly(const std::string& path);

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    void OnCommand(int id, int notification) override;

protected:
    bool OnInitDialog() override;
    void OnPaint(int id, CCanvas& canvas) override;
};

class CMainDlg : public CDialog {
public:
    // Owns the program's serial port; reads the settings file.
    CMainDlg();
    // Works on a borrowed port instead (tests on the simulated instrument).
    explicit CMainDlg(IPort& port);
    ~CMainDlg() override;

    // Before the run: the host program's port, baud rate and measurement file.
    void SetAutomaticMode(int32_t port, int32_t baud, const std::string& resultsPath);
    void SetLanguageCode(const std::string& code) { m_languageCode = code; }
    // Drives each calibration window this dialog opens (unattended runs, tests).
    void SetCompassPageDriver(CompassPageDriver driver) { m_driver = std::move(driver); }

    void OnCommand(int id, int notification) override;
    void UpdateControls();
    // The read-only question; false when the operator chose to stop.
    bool CheckLogFile();
    void OnCalibrate();
    void OnCommPort();
    void OnBrowse();
    void OnAbout();
    // Esc and the close box: ends with 2 and leaves the settings file as it was.
    void OnCancel() override;
    // A request to end the program: as Esc, once a calibration it started has delivered its
    // results.
    void OnTerminate() override;

    int32_t PortNumber() const { return m_portNumber; }
    int32_t BaudRate() const { return m_baudRate; }
    const std::string& LogPath() const { return m_logPath; }
    bool IsAutomatic() const { return m_automatic; }
    bool WriteResults() const { return m_writeResults; }
    const CConfigFile& Settings() const { return m_settings; }

    // What the last calibration came to: a calibration was stored in the instrument, and its
    // results reached a file (or there was nothing to write and no reason to).
    struct RunRecord {
        bool calibrationRan = false; // the calibration window was shown
        bool stored = false;
        bool resultsWritten = false; // the results reached the chosen file
        std::vector<ResultItem> results;
        ResultsDelivery delivery; // where the results went, and what the record came to
        CalFilesResult calFiles;  // the .CAL file and results text of the window's last run
        bool concluded = false;   // a verified calibration was concluded: evaluation is its
        EvaluationResults evaluation;
    };
    const RunRecord& LastRun() const { return m_lastRun; }
    // In-place writes into measurement files that were cut short, settled when this window
    // started.
    const std::vector<QaQcRecovery>& SettledAtStart() const { return m_settledAtStart; }

protected:
    bool OnInitDialog() override;

private:
    void RunAutomatic();
    // Measurement file first, then the text log, then the rescue file; tells the operator when
    // the results did not reach the chosen file. True when they reached it.
    bool DispatchResults(const std::vector<ResultItem>& results);
    void ShutdownPort();
    void CentreOnScreen();

    std::unique_ptr<CSerialPort> m_ownPort;
    IPort& m_port;
    int32_t m_portNumber = 0;
    int32_t m_baudRate = 115200;
    bool m_automatic = false;
    std::string m_logPath;
    CConfigFile m_settings;
    bool m_writeResults = true;
    bool m_calibrating = false; // inside OnCalibrate, from the detection to the results
    std::string m_languageCode;
    CompassPageDriver m_driver;
    RunRecord m_lastRun;
    std::vector<QaQcRecovery> m_settledAtStart;
};

} // namespace azimbra

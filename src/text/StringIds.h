// Identifiers of the user-interface texts in the string tables (see Strings.h).
#pragma once
#include <cstdint>

namespace azimbra::ids {

// Serial settings dialog.
inline constexpr uint32_t kOk = 4;
inline constexpr uint32_t kCancel = 5;
inline constexpr uint32_t kSerialSettingsTitle = 101;
inline constexpr uint32_t kCommSettings = 102;
inline constexpr uint32_t kCommPort = 103;
inline constexpr uint32_t kBaudrate = 104;
inline constexpr uint32_t kDatabits = 105;
inline constexpr uint32_t kParity = 106;
inline constexpr uint32_t kStopbits = 107;
inline constexpr uint32_t kParityNone = 35022; // then Even, Odd, Mark, Space up to 35026
inline constexpr uint32_t kParitySpace = 35026;

// Message box captions.
inline constexpr uint32_t kWarning = 35004;
inline constexpr uint32_t kCommunicationsError = 35029;
inline constexpr uint32_t kError = 35032;
inline constexpr uint32_t kMagneticFieldCalibration = 35085;

// Calibration dialog controls and title.
inline constexpr uint32_t kCompassCalibration = 35056;
inline constexpr uint32_t kClose = 35057;
inline constexpr uint32_t kInstructionsBars = 35074;
inline constexpr uint32_t kStartCalibration = 35075;
inline constexpr uint32_t kEndThisCycle = 35076;
inline constexpr uint32_t kPitchLabel = 35077;
inline constexpr uint32_t kHeadingLabel = 35078;
inline constexpr uint32_t kHeadingScale = 35079;
inline constexpr uint32_t kStopCalibration = 35080;
inline constexpr uint32_t kInstructionsSquares = 35099;
inline constexpr uint32_t kNo = 35102;
inline constexpr uint32_t kYes = 35103;
inline constexpr uint32_t kHeadingCaption = 35110;
inline constexpr uint32_t kPitchCaption = 35111;
inline constexpr uint32_t kRollCaption = 35112;
inline constexpr uint32_t kBadReadout = 35113;
inline constexpr uint32_t kUsePitchRoll = 35115;
inline constexpr uint32_t kFactoryDefault = 35118;

// Messages.
inline constexpr uint32_t kPortNotAvailable = 35028;
inline constexpr uint32_t kCompleteOneRow = 35081;
inline constexpr uint32_t kFailedToSetCalData = 35082;
inline constexpr uint32_t kFailedToGetCalData = 35083;
inline constexpr uint32_t kWorseThanSaved = 35084;      // %.2f new, %.2f prior
inline constexpr uint32_t kCalibrationComplete = 35086; // %s error
inline constexpr uint32_t kCalDataNotLoaded = 35087;
inline constexpr uint32_t kSoftIronSingular = 35088;  // engine result -1
inline constexpr uint32_t kCombinedSingular = 35089;  // engine result -2
inline constexpr uint32_t kNoConvergence = 35090;     // engine result -4
inline constexpr uint32_t kUnknownResultCode = 35091; // %d code
inline constexpr uint32_t kCollectionComplete = 35092;
inline constexpr uint32_t kFailedToStore = 35093; // six %d: A, B, C, D, E, F
inline constexpr uint32_t kConfirmStop = 35094;
inline constexpr uint32_t kNotConnected = 35095;
inline constexpr uint32_t kExceedsRecommended = 35098; // %s error, %s maximum
inline constexpr uint32_t kFactoryResetDone = 35119;
inline constexpr uint32_t kFactoryResetFailed = 35120;

// Lines of the calibration and evaluation result texts, in the order they are built.
inline constexpr uint32_t kResDataFromPriorCalibration = 36000; // "Data From Prior Calibration:"
inline constexpr uint32_t kResSampleGroups = 36001;             // "No. Sample Groups: %d"
inline constexpr uint32_t kResLevelHdgErrorCoeffs = 36002;      // "Level Hdg Error Coeffs"
inline constexpr uint32_t kResOffset = 36003;                   // "\tOffset: %.4f"
inline constexpr uint32_t kResOneCycle = 36004;                 // "\tOne Cycle: %.3f"
inline constexpr uint32_t kResTwoCycle = 36005;                 // "\tTwo Cycle: %.3f"
inline constexpr uint32_t kResOneCyclePhase = 36006;            // "\tOne Cycle Phase: %.3f"
inline constexpr uint32_t kResTwoCyclePhase = 36007;            // "\tTwo Cycle Phase: %.3f"
inline constexpr uint32_t kResDipAngle = 36008;                 // "Dip Angle: %.3f"
inline constexpr uint32_t kResTypicalHeadingError = 36009;      // "Typical Heading Error: < %.3f°"
inline constexpr uint32_t kResVectorAddition = 36010; // "Vector Addition Of ... Errors: %.3f°"
inline constexpr uint32_t kResNewCalibrationSaved = 36011; // "New Calibration with ... Saved"
inline constexpr uint32_t kResDataFromThisAttempt = 36012; // "Data From This Calibration Attempt:"
inline constexpr uint32_t kResCalibrationNotSaved = 36013; // "This Calibration NOT Saved"
inline constexpr uint32_t kResDataForCalibrationUsed = 36014; // "Data for Calibration Used:"

// Trust in what a calibration run reports and leaves behind.
inline constexpr uint32_t kUnobservedRotation = 37000; // %s rotation in degrees; Yes/No
inline constexpr uint32_t kLevelOnlyNote = 37001;
inline constexpr uint32_t kNumericFailure = 37002;      // engine result -5
inline constexpr uint32_t kPreviousCalibrationKept = 37003;
inline constexpr uint32_t kCalibrationUnconfirmed = 37004;
// The check by a converged refit: "%.3f°" figure and "%.3f°" figure with its allowance.
inline constexpr uint32_t kRefitCheckTilted = 37010;
inline constexpr uint32_t kRefitCheckLevelOnly = 37011;
inline constexpr uint32_t kRefitCheckWarning = 37012;
inline constexpr uint32_t kRefitCheckNotComputed = 37013;
// After "Failed to converge": the best-cell fit of samples taken at several pitches.
inline constexpr uint32_t kTiltedBestCellHint = 37014;
// Busy, phase and silence texts of the windows, and the questions and messages that go with them.
inline constexpr uint32_t kTalkingToInstrument = 37100;    // status while an exchange runs
inline constexpr uint32_t kConfirmFactoryDefault = 37101;  // question, default No
inline constexpr uint32_t kCollectingCalibration = 37102;  // phase, first line of instructions
inline constexpr uint32_t kCollectingVerification = 37103; // phase, first line of instructions
inline constexpr uint32_t kInstrumentNotAnswering = 37104; // silent during sampling
inline constexpr uint32_t kDetecting = 37105;              // Calibrate button while detecting
inline constexpr uint32_t kInstrumentSilentOnPort = 37106; // detection: port open, no answer

// Messages and labels of the program's own, beyond the classic tables.
inline constexpr uint32_t kCannotOpenPort = 37200;     // "Cannot open COM%d"
inline constexpr uint32_t kCannotOpenFile = 37201;     // "Cannot open/create file %s"
inline constexpr uint32_t kLogFileReadOnly = 37202;    // "File %s is read only. ..."
inline constexpr uint32_t kNoCompassDetected = 37203;  // "No compass detected!"
inline constexpr uint32_t kUnsupportedCompass = 37204; // "Unsupported compass type"
inline constexpr uint32_t kExceptionIn = 37205;        // "Exception thrown in %s()!!!"
inline constexpr uint32_t kExceptionInQuiet = 37206;   // "Exception thrown in %s()"
inline constexpr uint32_t kConnectionLost = 37207;
inline constexpr uint32_t kSaveResultsAs = 37208;   // title of the save-file dialog
inline constexpr uint32_t kTextFilesFilter = 37209; // "Text Files (*.txt)"
inline constexpr uint32_t kLegendNoData = 37210;    // left end of the chart's legend
inline constexpr uint32_t kLegendBestData = 37211;  // right end of the chart's legend
// The measurement-file record that could not be written, and where the results went instead.
inline constexpr uint32_t kRecordNotWrittenAppended = 37400; // file, reason, log (each %s)
inline constexpr uint32_t kRecordNotWrittenNowhere = 37401;  // file, reason, log (each %s)
inline constexpr uint32_t kResultsAppendedInstead = 37402;   // log (%s)
inline constexpr uint32_t kRecordNoProject = 37403;
inline constexpr uint32_t kRecordNoSiteDischarge = 37404;
inline constexpr uint32_t kRecordUnsafe = 37405;
inline constexpr uint32_t kRecordChanged = 37406;
inline constexpr uint32_t kRecordLocked = 37407;
inline constexpr uint32_t kRecordSaveFailed = 37408;
inline constexpr uint32_t kRecordNotMeasurementFile = 37409;
// The .CAL file and results text of a run that could not be written.
inline constexpr uint32_t kCalFilesNotWritten = 37410; // file, reason, file, reason (each %s)
inline constexpr uint32_t kCalFileWriteFailed = 37411;
inline constexpr uint32_t kCalFileNonFinite = 37412;
inline constexpr uint32_t kCalFileWithheld = 37413;
// An in-place write into a measurement file that was cut short, and what its next start made of it.
inline constexpr uint32_t kInterruptedWrite = 37414; // file, what became of it (each %s)
inline constexpr uint32_t kInterruptedCompleted = 37415;
inline constexpr uint32_t kInterruptedRestored = 37416;
inline constexpr uint32_t kInterruptedLeftAlone = 37417; // kept copy (%s)
inline constexpr uint32_t kInterruptedFailed = 37418;    // kept copy (%s)

// The calibration certificate (CalibrationOLD.pdf).
inline constexpr uint32_t kCertTitle = 37300;
inline constexpr uint32_t kCertInstrument = 37301;
inline constexpr uint32_t kCertModel = 37302;
inline constexpr uint32_t kCertPartNumber = 37303;
inline constexpr uint32_t kCertFirmware = 37304;
inline constexpr uint32_t kCertSerialNumber = 37305;
inline constexpr uint32_t kCertCompassCode = 37306;
inline constexpr uint32_t kCertPort = 37307;
inline constexpr uint32_t kCertNotReported = 37308;
inline constexpr uint32_t kCertRun = 37309;
inline constexpr uint32_t kCertDateTime = 37310;
inline constexpr uint32_t kCertProgramVersion = 37311;
inline constexpr uint32_t kCertMeasurementFile = 37312;
inline constexpr uint32_t kCertLogFile = 37313;
inline constexpr uint32_t kCertMode = 37314;
inline constexpr uint32_t kCertLevelTurns = 37315;
inline constexpr uint32_t kCertPitchRoll = 37316;
inline constexpr uint32_t kCertSampleGroups = 37317;
inline constexpr uint32_t kCertDipAngle = 37318;
inline constexpr uint32_t kCertPlotTitle = 37319;
inline constexpr uint32_t kCertHeadingAxis = 37320;
inline constexpr uint32_t kCertErrorAxis = 37321;
inline constexpr uint32_t kCertPrior = 37322;
inline constexpr uint32_t kCertNew = 37323;
inline constexpr uint32_t kCertTypicalErrorLegend = 37324; // "typical error %.3f°"
inline constexpr uint32_t kCertRecommendedBand = 37325;    // "recommended maximum ±%.1f°"
inline constexpr uint32_t kCertCoverage = 37326;
inline constexpr uint32_t kCertCoefficients = 37327;
inline constexpr uint32_t kCertOffset = 37328;
inline constexpr uint32_t kCertOneCycle = 37329;
inline constexpr uint32_t kCertTwoCycle = 37330;
inline constexpr uint32_t kCertOneCyclePhase = 37331;
inline constexpr uint32_t kCertTwoCyclePhase = 37332;
inline constexpr uint32_t kCertTypicalError = 37333;
inline constexpr uint32_t kCertVectorAddition = 37334;
inline constexpr uint32_t kCertCalibrationResult = 37335;
inline constexpr uint32_t kCertEvaluationResult = 37336;
inline constexpr uint32_t kCertStored = 37337;
inline constexpr uint32_t kCertNotStored = 37338; // "Not stored: %s"
inline constexpr uint32_t kCertDeclined = 37339;
inline constexpr uint32_t kCertStoreFailed = 37340;
inline constexpr uint32_t kCertUnusable = 37341;
inline constexpr uint32_t kCertLevelOnly = 37342;
inline constexpr uint32_t kCertRotationWarning = 37343; // "%.1f°"
inline constexpr uint32_t kCertNotMeasured = 37344;
inline constexpr uint32_t kCertReplayed = 37345; // "%s": the stream file
inline constexpr uint32_t kCertPlotNote = 37346;
inline constexpr uint32_t kCertRefitCheck = 37350;
inline constexpr uint32_t kCertRefitLevelRms = 37351;
inline constexpr uint32_t kCertRefitLevelMax = 37352;
inline constexpr uint32_t kCertRefitTiltedRms = 37353;
inline constexpr uint32_t kCertRefitTiltedMax = 37354;
inline constexpr uint32_t kCertRefitAllowance = 37355;
inline constexpr uint32_t kCertRefitNotMeasured = 37356;

// Restoring a field calibration from a calibration data file.
inline constexpr uint32_t kRestoreMenuItem = 37500;    // the calibration window's menu
inline constexpr uint32_t kRestoreDialogTitle = 37501; // the open-file dialog
inline constexpr uint32_t kRestoreFileFilter = 37502;
inline constexpr uint32_t kRestoreQuestion = 37503; // file, date, error, file's and instrument's
inline constexpr uint32_t kRestoreNotRecorded = 37504;
inline constexpr uint32_t kRestoreNotRecordedNotSaved = 37505;
inline constexpr uint32_t kRestoreSerialMismatch = 37506; // file's serial, instrument's serial
inline constexpr uint32_t kRestoreRefusedSerial = 37507;  // file, file's serial, instrument's
inline constexpr uint32_t kRestoreAlreadyHeld = 37508;
inline constexpr uint32_t kRestoreRoundedValues = 37509;
inline constexpr uint32_t kRestoreDone = 37510; // file
// Lines of the restore's result text.
inline constexpr uint32_t kRestoreResultRestored = 37511;    // file
inline constexpr uint32_t kRestoreResultNotRestored = 37512; // file
inline constexpr uint32_t kRestoreResultFileWritten = 37513; // date
inline constexpr uint32_t kRestoreTypicalError = 37514;      // "%.3f°"
inline constexpr uint32_t kRestoreTypicalErrorUnknown = 37515;
inline constexpr uint32_t kRestoreResultReadBack = 37516;
// Why a file cannot be restored from; each with the file, some with a line number.
inline constexpr uint32_t kRestoreFileCannotRead = 37517;
inline constexpr uint32_t kRestoreFileNotCalFile = 37518;
inline constexpr uint32_t kRestoreFileTruncated = 37519;
inline constexpr uint32_t kRestoreFileNonFinite = 37520;
inline constexpr uint32_t kRestoreFileSingular = 37521;
inline constexpr uint32_t kRestoreFileInconsistent = 37522;
inline constexpr uint32_t kRestoreNothingDone = 37523;
// The certificate of a restore.
inline constexpr uint32_t kCertRestored = 37524;      // file, date
inline constexpr uint32_t kCertRestoredError = 37525; // the error as text
inline constexpr uint32_t kCertFieldCalibration = 37526;
inline constexpr uint32_t kCertBeforeRestore = 37527;
inline constexpr uint32_t kCertRestoredValues = 37528;
inline constexpr uint32_t kCertModeRestore = 37529;
inline constexpr uint32_t kCertRestoreResult = 37530;
inline constexpr uint32_t kCertRestoredFileText = 37531;
inline constexpr uint32_t kCertMatrix = 37532;
// The certificate's title for a run that stored nothing, and the heading of the coverage grid's
// pitch labels.
inline constexpr uint32_t kCertTitleNotStored = 37600;
inline constexpr uint32_t kCertPitchAxis = 37601;

} // namespace azimbra::ids

// The compass calibration data file (CalibrationOLD.CAL), the results text beside it
// (CalibrationResultsOLD.TXT), and the three-generation rotation of such files.
#pragma once
#include "link/KobRecords.h"
#include "platform/SafeFile.h"

#include <string>
#include <vector>

namespace azimbra {

// "%E" with the exponent always signed and at least three digits wide (1.000000E+000), whatever
// the C library writes. `width` pads on the left; `blankSign` puts a blank where a plus would go.
std::string FormatE(double value, int width = 0, bool blankSign = false);

// The commented listing of the whole record, lines ended by LF only. Empty when a float field is
// NaN or infinite: the file is read back by parsers that expect numbers on every value line.
// After the classic listing come the field calibration's matrix and offset once more, each value
// in the shortest decimal that reads back as the same float (FormatExactFieldMag), so that a
// calibration can be put back from its file exactly as it was.
std::string FormatCalListing(const KobCalData& cal);

// Comment lines of the field calibration in the listing, and of its exact values at the end.
inline constexpr char kFieldMatrixComment[] = "'Field Mag Cal - Matrix";
inline constexpr char kFieldOffsetComment[] = "'Field Mag Cal - Offset";
inline constexpr char kExactFieldMatrixComment[] = "'Exact Field Mag Cal - Matrix";
inline constexpr char kExactFieldOffsetComment[] = "'Exact Field Mag Cal - Offset";

// The four value lines of the field calibration as the listing prints them (three matrix rows,
// then the offset), without line ends.
std::vector<std::string> FieldMagValueLines(const float (&matrix)[9], const float (&offset)[3]);
// The exact section: its two comment lines, three matrix rows and the offset line, LF ended.
std::string FormatExactFieldMag(const float (&matrix)[9], const float (&offset)[3]);

// True when every float field of the record is a finite number.
bool CalDataIsFinite(const KobCalData& cal);

// The results text as stored: 8-bit text in the ANSI code page of the display language ("°" is
// the byte B0 in the Western code page, Cyrillic stays Cyrillic in 1251), every line end CR LF.
std::string ResultsTextBytes(const std::u16string& text);

// Keeps three generations before a new base + "OLD" + extension is written: OLDEST is dropped,
// OLDER becomes OLDEST, OLD becomes OLDER. Missing files and failed steps are passed over.
void RenameFile(const std::string& base, const std::string& extension);

// What SaveToCALResultFiles did with each of its two files. The two are one generation: both
// are rotated and replaced, or neither is.
enum class CalFileOutcome {
    Skipped,          // the file flag is off: nothing touched
    Written,          // rotated and written
    WriteFailed,      // the new file could not be written: the older ones stay as they were
    RefusedNonFinite, // the record holds NaN or infinity: neither rotated nor written
    WithheldWithPair, // could have been written, but its pair could not: left as it was
};

struct CalFilesResult {
    CalFileOutcome calFile = CalFileOutcome::Skipped;
    CalFileOutcome resultsText = CalFileOutcome::Skipped;
    std::string calPath;         // CalibrationOLD.CAL as named for this run
    std::string resultsTextPath; // CalibrationResultsOLD.TXT as named for this run
    // The certificate beside them (written on its own: it is no part of the pair).
    CalFileOutcome certificate = CalFileOutcome::Skipped;
    std::string certificatePath;
    bool Written() const {
        return calFile == CalFileOutcome::Written && resultsText == CalFileOutcome::Written;
    }
};

// A short English account of an outcome ("written", "not written: ..."), for summaries.
const char* CalFileOutcomeText(CalFileOutcome outcome);

// Writes CalibrationOLD.CAL from `cal` and CalibrationResultsOLD.TXT from `calibrationResultText`
// (the text of the calibration result for this run) in `outputFolder` (empty: the current
// folder). Both new files are complete on disk before either generation rotates; when one cannot
// be written, neither rotates, so the newest .CAL and the newest results text always belong to
// the same calibration. Nothing at all happens when `fileFlag` is false. `replace` is for tests:
// it stands in for the rename that puts a new file in place.
CalFilesResult SaveToCALResultFiles(const KobCalData& cal,
                                    const std::u16string& calibrationResultText,
                                    const std::string& outputFolder, bool fileFlag,
                                    ReplaceFileFn replace = nullptr);

// Writes the certificate's PDF bytes as CalibrationOLD.pdf in `outputFolder` beside the data
// file, rotating its generations only once the new file is complete on disk (and putting them back
// when it cannot take its place). Nothing happens when `fileFlag` is false; no bytes (a page that
// could not be made) is a failed write. `path`, when given, receives the file's name.
CalFileOutcome SaveCertificateFile(const std::string& pdfBytes, const std::string& outputFolder,
                                   bool fileFlag, ReplaceFileFn replace = nullptr,
                                   std::string* path = nullptr);

} // namespace azimbra

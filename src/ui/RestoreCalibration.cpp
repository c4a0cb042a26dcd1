// The texts and figures of a restore from a calibration data file: the refusal of a file that is
// not one, the question with both calibrations, the result text and the certificate's part.
#include "ui/RestoreCalibration.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "calibration/Evaluation.h"
#include "platform/SafeFile.h"
#include "text/CodePage.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {
namespace {

// Formats one value with a printf format; snprintf writes at most the 48-byte buffer, terminator
// included, so a longer result is cut short rather than overrunning.
std::u16string Number(const char* format, double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, value);
    return NarrowToUtf16(buffer);
}

// Why the file cannot be restored from, naming it.
std::u16string CalFileErrorText(const CalFileRead& read, const std::u16string& file) {
    // The line number is converted once but used only by the three errors that point at a line:
    // NotCalFile, Truncated and Inconsistent.
    const std::u16string line = NarrowToUtf16(std::to_string(read.line));
    switch (read.error) {
    case CalFileError::None:
        break;
    case CalFileError::CannotRead:
        return FillInAll(LoadLocalizedString(ids::kRestoreFileCannotRead), {file});
    case CalFileError::NotCalFile:
        return FillInAll(LoadLocalizedString(ids::kRestoreFileNotCalFile), {file, line});
    case CalFileError::Truncated:
        return FillInAll(LoadLocalizedString(ids::kRestoreFileTruncated), {file, line});
    case CalFileError::NonFinite:
        return FillInAll(LoadLocalizedString(ids::kRestoreFileNonFinite), {file});
    case CalFileError::Singular:
        return FillInAll(LoadLocalizedString(ids::kRestoreFileSingular), {file});
    case CalFileError::Inconsistent:
        return FillInAll(LoadLocalizedString(ids::kRestoreFileInconsistent), {file, line});
    }
    // CalFileError::None breaks out of the switch and yields an empty text.
    return {};
}

// Matrix rows and the offset, nine digits each: two calibrations that differ at all show it.
std::u16string FieldValues(const float (&matrix)[9], const float (&offset)[3]) {
    // Each matrix row goes on its own line, reading entry r * 3 + c; the space flag in "% .9g"
    // puts a blank where a minus sign would go, so 1.0 becomes "   1" beside "  -1", and nine
    // significant digits show a float exactly enough that two differing values never print the
    // same.
    std::u16string text;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            text += Number("  % .9g", matrix[r * 3 + c]);
        text += u"\n";
    }
    text += u"  " + LoadLocalizedString(ids::kCertOffset) + u":";
    for (float v : offset)
        text += Number("  % .9g", v);
    return text;
}

std::u16string Serial(uint16_t number) {
    return NarrowToUtf16(std::to_string(number));
}

} // namespace

// The source is reset before anything is read, so a failed load leaves no contents of an earlier
// file behind. When the path cannot be made absolute, the path as given is kept; the refusal text
// is the reason followed, after a blank line, by the nothing-done line.
bool LoadRestoreSource(const std::string& path, RestoreSource& source, std::u16string& error) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
    source = RestoreSource{};
    source.path = ec ? path : full.string();
    const CalFileRead read = ReadCalFile(source.path);
    if (!read.Ok()) {
        error = CalFileErrorText(read, NarrowToUtf16(source.path)) + u"\n\n" +
                LoadLocalizedString(ids::kRestoreNothingDone);
        return false;
    }
    source.contents = read.contents;
    std::tm written{};
    // When the modification time cannot be read, fileDate stays empty, and the question, result
    // text and certificate show kRestoreNotRecorded in its place.
    if (FileModifiedLocal(source.path, written))
        source.fileDate = CertificateTime(written);
    const std::string textPath = ResultsTextPathFor(source.path);
    std::string bytes;
    // The results text is optional: with no path for it or an unreadable file, resultsText stays
    // empty and recorded keeps its default.
    if (!textPath.empty() && ReadFileBytes(textPath, bytes)) {
        // Read in the language that wrote it, which need not be ours.
        source.resultsText = ResultsTextToUtf16(bytes);
        source.recorded = RecordedErrorOf(source.resultsText);
    }
    return true;
}

std::u16string RecordedErrorText(const RecordedError& recorded) {
    switch (recorded.kind) {
    case RecordedError::Kind::Saved:
    case RecordedError::Kind::Restored:
        return FormatNumber(u"%.3f\u00B0", recorded.typicalError);
    case RecordedError::Kind::NotSaved:
        return LoadLocalizedString(ids::kRestoreNotRecordedNotSaved);
    case RecordedError::Kind::Unknown:
        break;
    }
    return LoadLocalizedString(ids::kRestoreNotRecorded);
}

// Zero counts as unknown: a file with serial 0 against an instrument with 1234 does not differ,
// while 1234 against 1235 does.
bool SerialNumbersDiffer(const RestoreSource& source, const KobCalData& instrument) {
    // A file or a module without a serial number cannot tell.
    return source.contents.systemSerialNumber != 0 && instrument.systemSerialNumber != 0 &&
           source.contents.systemSerialNumber != instrument.systemSerialNumber;
}

// The localized question takes five values in order: file path, file date, recorded error, the
// file's field values and the instrument's. Notes on a serial mismatch, an identical calibration
// and rounded values follow, each after a blank line.
std::u16string RestoreQuestion(const RestoreSource& source, const KobCalData& instrument) {
    const CalFileContents& file = source.contents;
    std::u16string text = FillInAll(
        LoadLocalizedString(ids::kRestoreQuestion),
        {NarrowToUtf16(source.path),
         source.fileDate.empty() ? LoadLocalizedString(ids::kRestoreNotRecorded) : source.fileDate,
         RecordedErrorText(source.recorded), FieldValues(file.matrix, file.offset),
         FieldValues(instrument.fieldMag.matrix, instrument.fieldMag.offset)});
    if (SerialNumbersDiffer(source, instrument))
        text += u"\n\n" +
                FillInAll(LoadLocalizedString(ids::kRestoreSerialMismatch),
                          {Serial(file.systemSerialNumber), Serial(instrument.systemSerialNumber)});
    // Copies the instrument's record and puts in only the file's matrix and offset, so
    // SameFieldMagCal sees the field calibration as the only change.
    KobCalData restored = instrument;
    std::copy(file.matrix, file.matrix + 9, restored.fieldMag.matrix);
    std::copy(file.offset, file.offset + 3, restored.fieldMag.offset);
    if (SameFieldMagCal(restored, instrument))
        text += u"\n\n" + LoadLocalizedString(ids::kRestoreAlreadyHeld);
    if (!file.exact)
        text += u"\n\n" + LoadLocalizedString(ids::kRestoreRoundedValues);
    return text;
}

// Builds four lines, each ended by CR LF: the outcome naming the file, the file's date, the
// typical error and the read-back note.
std::u16string RestoreResultText(const RestoreSource& source, bool restored,
                                 const std::u16string& failure) {
    std::u16string text = FillInAll(LoadLocalizedString(restored ? ids::kRestoreResultRestored
                                                                 : ids::kRestoreResultNotRestored),
                                    {NarrowToUtf16(source.path)}) +
                          u"\r\n";
    text += FillInAll(LoadLocalizedString(ids::kRestoreResultFileWritten),
                      {source.fileDate.empty() ? LoadLocalizedString(ids::kRestoreNotRecorded)
                                               : source.fileDate}) +
            u"\r\n";
    // The error travels with the calibration: a later restore from this generation finds it.
    text += (source.recorded.Known() ? FormatNumber(LoadLocalizedString(ids::kRestoreTypicalError),
                                                    source.recorded.typicalError)
                                     : LoadLocalizedString(ids::kRestoreTypicalErrorUnknown)) +
            u"\r\n";
    // On failure, the caller's failure text stands in place of the read-back line.
    text += (restored ? LoadLocalizedString(ids::kRestoreResultReadBack) : failure) + u"\r\n";
    return text;
}

// Each array holds twelve values: the nine matrix entries in row order at 0 to 8, then the three
// offsets at 9 to 11.
RestoredCalibration RestoredCalibrationOf(const RestoreSource& source, const KobCalData& before) {
    RestoredCalibration r;
    r.file = source.path;
    r.fileDate =
        source.fileDate.empty() ? LoadLocalizedString(ids::kRestoreNotRecorded) : source.fileDate;
    r.typicalError = RecordedErrorText(source.recorded);
    std::copy(before.fieldMag.matrix, before.fieldMag.matrix + 9, r.before);
    std::copy(before.fieldMag.offset, before.fieldMag.offset + 3, r.before + 9);
    std::copy(source.contents.matrix, source.contents.matrix + 9, r.restored);
    std::copy(source.contents.offset, source.contents.offset + 3, r.restored + 9);
    return r;
}

} // namespace azimbra

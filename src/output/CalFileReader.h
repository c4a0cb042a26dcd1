// Reading a calibration data file back: the field calibration it lists (any generation, or a copy
// kept elsewhere), the results text of its generation, and what that text says of its error.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace azimbra {

// Why a file cannot be restored from.
enum class CalFileError {
    None,
    CannotRead,   // missing or unreadable
    NotCalFile,   // a line that the listing does not have there, or far too large to be one
    Truncated,    // ends before the listing (or its exact values) is complete
    NonFinite,    // a field calibration value that is not a number
    Singular,     // a field calibration matrix that cannot be inverted
    Inconsistent, // the exact values do not give the listed ones: the file was changed
};

struct CalFileContents {
    float matrix[9] = {}; // field calibration, row by row
    float offset[3] = {}; // counts
    // True when the file carries the exact values; false for a file written without them, whose
    // values are the listing's (seven digits, offsets to hundredths).
    bool exact = false;
    uint16_t systemSerialNumber = 0;
};

struct CalFileRead {
    CalFileError error = CalFileError::None;
    int line = 0; // the line (from 1) that showed the error, where one did
    CalFileContents contents;
    bool Ok() const { return error == CalFileError::None; }
};

// Checks every line of a listing against the layout the program writes (comments word for word,
// the number of values on each value line) and reads the field calibration from it. Line ends may
// be CR LF or LF, but the last line must have one: a file cut inside a line is truncated.
CalFileRead ParseCalFile(std::string_view bytes);
CalFileRead ReadCalFile(const std::string& path);

// The results text of the same generation beside a data file: CalibrationOLDER.CAL ->
// CalibrationResultsOLDER.TXT (the extension in the case of the data file's). Empty when the name
// does not start with "Calibration".
std::string ResultsTextPathFor(const std::string& calPath);

// What a results text says of the calibration its data file holds.
struct RecordedError {
    enum class Kind {
        Unknown,  // no results text, or one that names no error of this calibration
        Saved,    // the run stored its calibration: its typical error
        Restored, // a restore: the typical error recorded when the calibration was made
        NotSaved, // the run did not store its calibration: the file holds the one before it
    };
    Kind kind = Kind::Unknown;
    double typicalError = 0;
    bool Known() const { return kind == Kind::Saved || kind == Kind::Restored; }
};

// Reads the typical error out of a results text in whichever of the nine languages wrote it.
RecordedError RecordedErrorOf(const std::u16string& resultsText);

// The file's last write time in local time; false when it has none.
bool FileModifiedLocal(const std::string& path, std::tm& local);

} // namespace azimbra

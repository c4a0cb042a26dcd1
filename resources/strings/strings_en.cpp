// English (United States) user-interface texts, language 0x0409: the complete set that every
// other language falls back on.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

// Held in ascending identifier order like every table. Each conversion (%s, %d, %.2f, %.3f, %.4f)
// marks where an argument goes, in order, so changing one here needs the same change in each
// translation with that identifier, for example the six %d of 35093. An embedded \n breaks a text
// into lines: 35077 puts one letter on each line, and the \t in 36003 to 36007 indents those lines
// under the heading 36002. Texts 37403 to 37409 and 37411 to 37413 are lower-case clauses that
// fill the reason %s after the colon in 37400 and 37401.
constexpr StringEntry kEntries[] = {
    {4, u"OK"},
    {5, u"Cancel"},
    {101, u"Serial Communication Settings"},
    {102, u"Comm. Settings"},
    {103, u"Comm. Port"},
    {104, u"Baudrate"},
    {105, u"Databits"},
    {106, u"Parity"},
    {107, u"Stopbits"},
    {35004, u"Warning"},
    {35022, u"None"},
    {35023, u"Even"},
    {35024, u"Odd"},
    {35025, u"Mark"},
    {35026, u"Space"},
    {35028, u"Selected Serial Communications Port is NOT Available!"},
    {35029, u"Communications Error"},
    {35032, u"Error"},
    {35056, u"Compass Calibration"},
    {35057, u"Close"},
    {35074, u"Instructions: rotate around until all red bars have been replaced.\nThe greener the "
            u"bar the better the data.  If your bars are not green, rotate more slowly."},
    {35075, u"Start Calibration"},
    {35076, u"End This Cycle"},
    {35077, u"P\nI\nT\nC\nH"},
    {35078, u"HEADING"},
    {35079,
     u"0°                   90°                 180°                270°                360°"},
    {35080, u"Stop Calibration"},
    {35081, u"You must complete at least one 360° row before we can calibrate!  Continuing to "
            u"collect samples ..."},
    {35082, u"Failed to set calibration data!"},
    {35083, u"Failed to get calibration data!  Stop calibration if it's running."},
    {35084, u"This calibration (%.2f°) is worse than the one saved (%.2f°).  Are you sure you "
            u"want to overwrite?"},
    {35085, u"Magnetic Field Calibration"},
    {35086, u"Calibration Complete.  Calculated calibration error = %s°"},
    {35087, u"Calibration data not yet loaded with sensor data.  This is needed to calculate new "
            u"coefficients."},
    {35088, u"Matrix inversion error while calculating magnetic field perturbations.  Stopping "
            u"the calibration.  Try to sample more orientations."},
    {35089, u"Matrix inversion error while calculating new calibration coefficients.  Stopping "
            u"the calibration.\nMake sure calibration data has been loaded from instrument to the "
            u"binary terminal."},
    {35090, u"Failed to converge while calculating magnetic field perturbations.  Stopping the "
            u"calibration.  Try to sample more orientations."},
    {35091, u"Unknown result code during the calibration: %d."},
    {35092, u"Calibration data collection complete.  Press OK to start collecting verification "
            u"samples."},
    {35093, u"FAILED TO STORE!! [%d,%d,%d,%d,%d,%d]"},
    {35094, u"You have not successfully calibrated the compass.  This may lead to erratic "
            u"results.  Are you sure you want to stop?"},
    {35095, u"Not connected!"},
    {35098, u"The calibration %s° error exceeds the maximum recommended error of %s°.  Are you "
            u"sure you want to overwrite?"},
    {35099, u"Instructions: rotate around and up and down until all red squares have been "
            u"replaced.\nThe greener the square the better the data.  If your squares are not "
            u"green, rotate more slowly."},
    {35102, u"No"},
    {35103, u"Yes"},
    {35110, u"Heading:"},
    {35111, u"Pitch:"},
    {35112, u"Roll:"},
    {35113, u"BAD"},
    {35115, u"Use Pitch/Roll?"},
    {35118, u"Factory Default"},
    {35119, u"Compass successfully reset to factory defaults!"},
    {35120, u"Error while attempting to reset the Compass to factory defaults!"},
    {36000, u"Data From Prior Calibration:"},
    {36001, u"No. Sample Groups: %d"},
    {36002, u"Level Hdg Error Coeffs"},
    {36003, u"\tOffset: %.4f"},
    {36004, u"\tOne Cycle: %.3f"},
    {36005, u"\tTwo Cycle: %.3f"},
    {36006, u"\tOne Cycle Phase: %.3f"},
    {36007, u"\tTwo Cycle Phase: %.3f"},
    {36008, u"Dip Angle: %.3f"},
    {36009, u"Typical Heading Error: < %.3f°"},
    {36010, u"Vector Addition Of Single And Double Cycle Errors: %.3f°"},
    {36011, u"New Calibration with Typical Error %.3f° Saved"},
    {36012, u"Data From This Calibration Attempt:"},
    {36013, u"This Calibration NOT Saved"},
    {36014, u"Data for Calibration Used:"},
    {37000, u"Level turns cannot measure a constant heading offset, nor the heading error when the instrument is tilted. The new calibration would turn every heading by %s° compared with the calibration in the instrument, and the samples of this run cannot show whether that is right.\n\nFor an accurate calibration, select \"Use Pitch/Roll?\" Yes and turn the instrument nose-up and nose-down as well.\n\nStore this calibration anyway?"},
    {37001, u"Only level turns were sampled: the constant heading offset and the heading error when the instrument is tilted were not measured. For an accurate calibration, select \"Use Pitch/Roll?\" Yes and turn the instrument nose-up and nose-down as well."},
    {37002, u"The calculation of the new calibration failed numerically: the samples led to values the fit cannot work with. Stopping the calibration; the instrument keeps its calibration.\nPress Start Calibration and turn the instrument again, slowly and steadily through every heading."},
    {37003, u"The instrument keeps its previous calibration: it is back in force and stored."},
    {37004, u"The instrument did not confirm that its previous calibration is back in force: its calibration is unknown. Check the connection and calibrate again before measuring."},
    {37100, u"Talking to the instrument, please wait ..."},
    {37101, u"Reset the compass to its factory calibration?  The field calibration now stored "
            u"in the instrument will be lost."},
    {37102, u"Collecting calibration samples: keep turning until no red is left."},
    {37103, u"Collecting verification samples with the new calibration: keep turning until no "
            u"red is left."},
    {37104, u"The instrument is not answering.  Check its power and cable; the display resumes "
            u"as soon as samples arrive again."},
    {37105, u"Detecting ..."},
    {37106, u"The serial port is open, but the instrument does not answer.  Check that it is "
            u"switched on and connected to this port."},
    {37200, u"Cannot open COM%d"},
    {37201, u"Cannot open/create file %s"},
    {37202, u"File %s is read only.  The results will not be saved? Do you want to continue?"},
    {37203, u"No compass detected!"},
    {37204, u"Unsupported compass type"},
    {37205, u"Exception thrown in %s()!!!"},
    {37206, u"Exception thrown in %s()"},
    {37207, u"The connection to the instrument was lost. Check the cable or USB adapter, then "
            u"press Start Calibration again."},
    {37208, u"Save results as"},
    {37209, u"Text Files (*.txt)"},
    {37210, u"No data"},
    {37211, u"Best data"},
    {37400, u"The results could not be entered into the measurement file %s: %s.\nThey were appended to %s instead."},
    {37401, u"The results could not be entered into the measurement file %s: %s.\nThey could not be appended to %s either and are not saved in any file."},
    {37402, u"The results were appended to %s instead."},
    {37403, u"it has no Project element"},
    {37404, u"it has no Site_Discharge element to place the QA/QC section after"},
    {37405, u"it is stored in a form that cannot be changed safely (UTF-16, an unsupported encoding, a DOCTYPE with an internal subset, or not well-formed XML)"},
    {37406, u"another program kept changing it"},
    {37407, u"another copy of this program kept it locked"},
    {37408, u"it could not be written (full disk or no permission); it is unchanged"},
    {37409, u"it is missing or is not a measurement file"},
    {37410, u"This calibration's data file and results text were not written; the files of the previous calibration are unchanged.\n%s: %s\n%s: %s"},
    {37411, u"the file could not be written (full disk or no permission)"},
    {37412, u"the calibration record holds a value that is not a number"},
    {37413, u"not written because its companion file could not be written"},
};

} // namespace

// The span views the static constexpr kEntries, so it stays valid for the program's lifetime and
// its length changes with the array. StringTables lists it last, under language 0x0409.
std::span<const StringEntry> EnglishStrings() {
    return kEntries;
}

} // namespace azimbra::strings

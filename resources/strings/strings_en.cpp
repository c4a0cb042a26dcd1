// English (United States) user-interface texts, language 0x0409: the complete set that every
// other language falls back on.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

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
    {37300, u"Compass Calibration Certificate"},
    {37301, u"Instrument"},
    {37302, u"Model"},
    {37303, u"Module part number"},
    {37304, u"Module firmware"},
    {37305, u"Module serial number"},
    {37306, u"Compass code"},
    {37307, u"Port"},
    {37308, u"not reported"},
    {37309, u"Calibration run"},
    {37310, u"Date and time"},
    {37311, u"Program version"},
    {37312, u"Measurement file"},
    {37313, u"Log file"},
    {37314, u"Mode"},
    {37315, u"Level turns"},
    {37316, u"Pitch and roll"},
    {37317, u"Sample groups (calibration / verification)"},
    {37318, u"Dip angle"},
    {37319, u"Heading error against heading"},
    {37320, u"Heading (°)"},
    {37321, u"Heading error (°)"},
    {37322, u"Prior calibration"},
    {37323, u"New calibration"},
    {37324, u"typical error %.3f°"},
    {37325, u"recommended maximum ±%.1f°"},
    {37326, u"Coverage at the end of collection"},
    {37327, u"Level heading error coefficients (°)"},
    {37328, u"Offset"},
    {37329, u"One Cycle"},
    {37330, u"Two Cycle"},
    {37331, u"One Cycle Phase"},
    {37332, u"Two Cycle Phase"},
    {37333, u"Typical error"},
    {37334, u"Vector addition of both cycles"},
    {37335, u"Calibration result"},
    {37336, u"Evaluation result"},
    {37337, u"Stored in the instrument and verified by reading it back."},
    {37338, u"Not stored: %s"},
    {37339, u"the question whether to store it was answered No."},
    {37340, u"the instrument did not confirm the store."},
    {37341, u"the new calibration could not be used."},
    {37342, u"Level turns only: the accuracy when tilted was not measured."},
    {37343, u"Rotation warning: the new calibration turns every heading by %.1f°, which level turns cannot measure."},
    {37344, u"not measured in this recording"},
    {37345, u"Replayed from the recording %s: whether it was stored is stated by the calibration result."},
    {37346, u"Lines: the fitted level error curve. Marks: the samples each evaluation used."},
};

} // namespace

std::span<const StringEntry> EnglishStrings() {
    return kEntries;
}

} // namespace azimbra::strings

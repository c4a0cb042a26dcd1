// Whole calibration runs in a calibration window, every question answered Yes: the restore tests
// store a good and a bad calibration with them before putting the good one back.
#pragma once
#include <cstdint>

#include "compass/CompassSession.h"

namespace azimbra::test {

inline int YesToAll(const MessageBoxRecord& box) {
    return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
}

// Starts a run with "Use Pitch/Roll?" as given and waits until it has concluded (its two result
// items are there and the window is idle again); false when it did not start or conclude.
inline bool CalibrateToTheEnd(CCompassPage& page, bool pitchRoll, uint32_t limitMs) {
    const size_t items = page.Results().size();
    page.ClickItem(pitchRoll ? cp::kYes : cp::kNo);
    page.OnBnClickedStartCalibration();
    if (!page.HasSamplingThread())
        return false;
    const bool ended = WaitUntil(
        [&] {
            return page.Results().size() >= items + 2 && page.SamplingStopped() && !page.StepBusy();
        },
        limitMs);
    ServeGuiCalls();
    return ended;
}

} // namespace azimbra::test

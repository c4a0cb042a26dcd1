// The frame-mode half of a Start against kobsim, as the calibration window runs it: the
// calibration record, the module's element set, the calibration's selection, one data response
// with that selection, and the "===" that takes the module back to command mode. The port must
// already be in frame mode (after "SA1").
#pragma once
#include <gtest/gtest.h>

#include "link/KobCodec.h"
#include "link/KobLink.h"
#include "serial/SerialPort.h"

namespace azimbra::test {

inline void ExpectFrameModeExchange(CSerialPort& port) {
    CKobLink link(port);
    KobCalData cal;
    ASSERT_TRUE(link.GetCalData(cal));
    EXPECT_EQ(cal.systemSerialNumber, 4711); // kobsim's default module
    ASSERT_TRUE(link.GetModuleElementSet());
    ASSERT_TRUE(link.SetDataElements(233023, 1760));
    ASSERT_TRUE(link.SendRequest(KOB_FRM_CMD_GET_DATA_ELEMENTS));
    uint8_t burst[512];
    const uint32_t got = link.ReadBurst(sizeof burst, burst);
    KobResponse r;
    ASSERT_EQ(DecodeResponse(got, burst, r), KOB_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(r.elements.mask1, 233023u);
    EXPECT_EQ(r.elements.mask2, 1760u);
    for (int i = 0; i < 3; ++i)
        port.Write(1, reinterpret_cast<const uint8_t*>("="));
}

} // namespace azimbra::test

// The simulated instrument with a real sensor behind it, as whole-run tests use it: iron a
// calibration can fix, an operator turning at four pitches, and the factory record that matches
// the sensor written and stored over the link first.
#pragma once
#include <algorithm>
#include <cstdint>

#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "sim/Physics.h"
#include "sim/SimPort.h"

namespace azimbra::test {

inline PhysicsConfig MildIron() {
    PhysicsConfig pc;
    const double soft[9] = {1.03, 0.02, -0.01, 0.01, 0.98, 0.015, -0.02, 0.01, 1.01};
    std::copy(soft, soft + 9, pc.softIron);
    pc.hardIron[0] = 0.02, pc.hardIron[1] = -0.015, pc.hardIron[2] = 0.01;
    pc.magNoise = 1.0;
    pc.accelNoise = 0.0003;
    return pc;
}

inline OperatorConfig PitchedTurns() {
    OperatorConfig op;
    op.turnRate = 6.0;
    op.wobble = 1.5;
    op.pitches = {-35.0, -10.0, 10.0, 35.0};
    return op;
}

// Writes and stores the physics' factory record over the link, as a factory would, and leaves
// the instrument in command mode with the port closed and its write log cleared.
inline bool InstallFactoryRecord(CSimPort& port, const CPhysics& physics) {
    if (port.Open(0, nullptr, 0) != kS_OK)
        return false;
    port.Write(3, reinterpret_cast<const uint8_t*>("==="));
    port.SendBreak();
    WaitForText(port, ">");
    port.Write(4, reinterpret_cast<const uint8_t*>("SA1\r"));
    WaitForText(port, "SA1");
    CKobLink link(port);
    KobCalData before; // also takes up what the handshake left on the line
    bool ok = link.GetCalData(before);
    KobCalData factory = physics.FactoryCalibration();
    factory.subRecordMask = 0x3FFF;
    ok = ok && link.SendRequest(KOB_FRM_CMD_SET_CAL_DATA, factory) && link.ReadAck() == kAckOk &&
         link.SendRequest(KOB_FRM_CMD_STORE_CAL) && link.ReadAck() == kAckOk;
    for (int i = 0; i < 3; ++i)
        port.Write(1, reinterpret_cast<const uint8_t*>("="));
    port.Close();
    port.ClearWritten();
    return ok;
}

} // namespace azimbra::test

// A private home and settings folder per test, scripted message boxes, and a simulated
// instrument on virtual time for the main window and compass handler tests.
#pragma once
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/TempFolder.h"
#include "calibration/Engine.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/dialog/GuiThread.h"
#include "platform/dialog/MessageBox.h"
#include "sim/Physics.h"
#include "sim/SimInstrument.h"
#include "sim/SimPort.h"

namespace azimbra::test {

// Folder for the screenshots a person looks at.
inline std::string ScreenshotPath(const std::string& name) {
    const std::string folder = std::string(AZIMBRA_BINARY_DIR) + "/screenshots/main";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

class MainFixture : public ::testing::Test {
protected:
    MainFixture() {
        InitGui();
        ResetConfigFilePath();
        std::filesystem::create_directories(home.Path() + "/Documents");
        std::filesystem::create_directories(work);
        previous = std::filesystem::current_path();
        // Calibration data files go to the current folder.
        std::filesystem::current_path(work);
    }
    ~MainFixture() override {
        std::filesystem::current_path(previous);
        ResetConfigFilePath();
    }

    std::string SettingsFolder() const {
        return appData + "/Corvane Instruments/" + GetExecutableName();
    }
    std::string ConfigFile() const { return SettingsFolder() + "/Config.xml"; }
    // The settings file as the program would find it on its next start.
    CConfigFile Reloaded() const {
        CConfigFile file;
        return file;
    }

    TempFolder home;
    std::string appData = home.Path() + "/config";
    std::string work = home.Path() + "/work";
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", appData};
    ScopedEnv langEnv{"LANG", std::string("C")};
    ScopedEnv lcAllEnv{"LC_ALL", std::nullopt};
    ScopedEnv lcMessagesEnv{"LC_MESSAGES", std::nullopt};
    std::filesystem::path previous;
    CUiScript script;
};

// Soft and hard iron that a calibration can fix, and an operator who turns the instrument at
// four pitches.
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

// An instrument with a real sensor behind it and the factory record that matches the sensor,
// on virtual time.
struct SimulatedInstrument {
    explicit SimulatedInstrument(SimConfig config = {})
        : physics(MildIron(), COperator(PitchedTurns())), instrument(std::move(config), &physics),
          port(instrument) {
        ResetEngine();
    }

    // Writes and stores the factory record over the link, as a factory would.
    bool InstallFactoryRecord() {
        if (port.Open(0, nullptr, 0) != kS_OK)
            return false;
        port.Write(3, reinterpret_cast<const uint8_t*>("==="));
        port.SendBreak();
        WaitForText(port, ">");
        port.Write(4, reinterpret_cast<const uint8_t*>("SA1\r"));
        WaitForText(port, "SA1");
        CKobLink link(port);
        KobCalData before;
        bool ok = link.GetCalData(before);
        KobCalData factory = physics.FactoryCalibration();
        factory.subRecordMask = 0x3FFF;
        ok = ok && link.SendRequest(KOB_FRM_CMD_SET_CAL_DATA, factory) &&
             link.ReadAck() == kAckOk && link.SendRequest(KOB_FRM_CMD_STORE_CAL) &&
             link.ReadAck() == kAckOk;
        for (int i = 0; i < 3; ++i)
            port.Write(1, reinterpret_cast<const uint8_t*>("="));
        port.Close();
        port.ClearWritten();
        return ok;
    }

    VirtualClock clock;
    ScopedClock scoped{clock};
    CPhysics physics;
    CSimInstrument instrument;
    CSimPort port;
};

} // namespace azimbra::test

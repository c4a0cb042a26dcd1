// A private home and settings folder per test, scripted message boxes, and a simulated
// instrument on virtual time for the main window and compass handler tests.
#pragma once
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "HeldSources.h"
#include "PhysicalInstrument.h"
#include "app/ConfigFile.h"
#include "app/TempFolder.h"
#include "calibration/Engine.h"
#include "gui/GuiThread.h"
#include "gui/MessageBox.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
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

// An instrument with a real sensor behind it and the factory record that matches the sensor,
// on virtual time.
struct SimulatedInstrument {
    explicit SimulatedInstrument(SimConfig config = {})
        : physics(MildIron(), COperator(PitchedTurns())), held(physics),
          instrument(std::move(config), &held), port(instrument) {
        ResetEngine();
    }

    // Writes and stores the factory record over the link, as a factory would.
    bool InstallFactoryRecord() { return test::InstallFactoryRecord(port, physics); }

    VirtualClock clock;
    ScopedClock scoped{clock};
    CPhysics physics;
    CHoldWhenTold held; // the physics, until a test holds the instrument still
    CSimInstrument instrument;
    CSimPort port;
};

} // namespace azimbra::test

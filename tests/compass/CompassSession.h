// A calibration window on a simulated instrument, on virtual time, in a scratch current directory,
// with scripted message boxes; shared by the window tests and the end-to-end runs.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPort.h"
#include "HeldSources.h"
#include "calibration/Engine.h"
#include "gui/GuiThread.h"
#include "gui/MessageBox.h"
#include "link/KobCodec.h"
#include "link/SimSession.h"
#include "platform/Clock.h"
#include "sim/SimInstrument.h"
#include "sim/SimPort.h"
#include "text/Strings.h"
#include "ui/CompassPage.h"
#include "ui/Templates.h"

namespace azimbra::test {

namespace cp = compass_page;

// The current directory moved into a fresh scratch folder for as long as it lives.
class ScratchDirectory {
public:
    ScratchDirectory() : m_previous(std::filesystem::current_path()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Unique per process too: several test programs may run the same test at once.
        std::string pattern =
            (std::filesystem::temp_directory_path() /
             ("azimbra-compass-" + std::string(info ? info->name() : "run") + "-XXXXXX"))
                .string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
        std::filesystem::current_path(m_path);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    bool Has(const char* name) const { return std::filesystem::exists(m_path / name); }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// Waits (serving the GUI thread, so boxes from the sampling thread are answered) until done.
inline bool WaitUntil(const std::function<bool()>& done, uint32_t ms = 60000) {
    return WaitWhileServing(done, ms);
}

struct CompassSession {
    // source: the instrument's sensor values (null: a level instrument turning so slowly that no
    // run covers a whole turn: the sampling thread runs on freely while a test looks at the
    // window, and a covered chart would end the cycle in the middle of the test).
    explicit CompassSession(SimConfig config = {}, ISampleSource* source = nullptr,
                            std::optional<uint32_t> streamDebug = std::nullopt)
        : instrument(std::move(config), source ? source : &stillSource), simPort(instrument),
          port(simPort) {
        InitGui();
        ResetEngine();
        page = std::make_unique<CCompassPage>([streamDebug] { return streamDebug; });
        page->SetPort(&port);
        page->Create();
    }
    ~CompassSession() {
        // The window stops its thread; then nothing is left that uses the instrument.
        page.reset();
    }

    std::vector<MessageBoxRecord> Boxes() const { return script.MessageBoxes(); }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const MessageBoxRecord& r : script.MessageBoxes())
            texts.push_back(r.text);
        return texts;
    }
    bool Sampling() const { return page->HasSamplingThread() && !page->SamplingStopped(); }
    // Lets the sampling thread run for at least n more cycles.
    bool RunCycles(uint32_t n) {
        const uint32_t target = page->SamplingCycles() + n;
        const bool reached = WaitUntil([&] { return page->SamplingCycles() >= target; });
        ServeGuiCalls(); // the readouts the thread posted
        return reached;
    }

    ScratchDirectory scratch;
    VirtualClock clock;
    ScopedClock scoped{clock};
    CUiScript script;
    CSimpleSampleSource stillSource{0.01};
    CSimInstrument instrument;
    CSimPort simPort;
    CFaultPort port;
    std::unique_ptr<CCompassPage> page;
};

} // namespace azimbra::test

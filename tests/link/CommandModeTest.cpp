// Command-mode exchanges against the simulated instrument on virtual time: detection, the
// si/sf preparation and its undoing, and the Start exchange for each model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "SimSession.h"
#include "link/Detection.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "text/Text.h"

using namespace azimbra;
using azimbra::test::RequestBytes;
using azimbra::test::SimSession;

// Each case sets the simulated model, the code it gives to SZ? and two faults. Detection runs with
// both the soft and the hard wake-up, and the result must not depend on which is used.
TEST(Detection, Results) {
    struct Case {
        const char* name;
        std::string model;
        int code;
        bool noSz;
        bool silent;
        int result;
    };
    // Only code 2 from a model other than CANALMITE gives kDetectKob. A CANALMITE with code 7 or
    // with no SZ answer counts as no compass, and the lower-case case shows the name match ignores
    // case. Any other model with no SZ answer is unsupported.
    const Case cases[] = {
        {"code 2", "FLUVANTA", 2, false, false, kDetectKob},
        {"code 0", "ESTRAL", 0, false, false, kDetectNoCompass},
        {"code 1", "MARSHLET", 1, false, false, kDetectOtherCode1},
        {"code 3", "FLUVANTA", 3, false, false, kDetectOtherCode3},
        {"code 7", "FLUVANTA", 7, false, false, kDetectUnsupported},
        {"code 7, canalmite", "CANALMITE", 7, false, false, kDetectNoCompass},
        {"no SZ, canalmite", "CANALMITE", 2, true, false, kDetectNoCompass},
        {"no SZ, lower-case canalmite", "Canalmite", 2, true, false, kDetectNoCompass},
        {"no SZ, other model", "ESTRAL", 2, true, false, kDetectUnsupported},
        {"silent", "FLUVANTA", 2, false, true, kDetectNoAnswer},
    };
    for (const Case& c : cases) {
        for (bool soft : {true, false}) {
            SimConfig config;
            config.model = c.model;
            config.compassCode = c.code;
            config.faults.noSzAnswer = c.noSz;
            config.faults.silent = c.silent;
            SimSession s(config, false);
            // SetSoftBreak is set even for the hard runs. The BreakType check below shows that
            // DetectCompass sets the break type from its own argument.
            s.port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
            EXPECT_EQ(DetectCompass(s.port, soft), c.result)
                << c.name << (soft ? " soft" : " hard");
            // DetectCompass closes the port it opened before it returns, whatever the outcome,
            // including the silent instrument.
            EXPECT_FALSE(s.port.IsOpen()) << c.name;
            const auto writes = s.port.Writes();
            ASSERT_GE(writes.size(), 2u);
            // Soft: exactly "===" and no line end; hard: a line break and no characters.
            EXPECT_EQ(writes[0], soft ? "===" : "<BREAK>") << c.name;
            // Break type 1 is the soft wake-up and 0 is the hard one, taken from the soft argument
            // and not from the earlier SetSoftBreak.
            EXPECT_EQ(s.port.BreakType(), soft ? 1 : 0);
            // The SZ? query follows the wake-up in every case, so at least two writes are always
            // present.
            EXPECT_EQ(writes[1], "SZ?\r");
        }
    }
}

// When the open fails, detection returns kDetectNoPort before writing anything.
TEST(Detection, PortThatDoesNotOpen) {
    SimSession s({}, false);
    s.port.SetOpenFails(true);
    EXPECT_EQ(DetectCompass(s.port, true), kDetectNoPort);
    EXPECT_TRUE(s.port.Writes().empty());
    EXPECT_EQ(Utf16ToUtf8(DetectionMessage(kDetectNoPort)),
              "Selected Serial Communications Port is NOT Available!");
    EXPECT_EQ(Utf16ToUtf8(DetectionMessage(kDetectNoCompass)), "No compass detected!");
    // The codes -1, 2 and 3 all share the unsupported text.
    for (int r : {-1, 2, 3})
        EXPECT_EQ(Utf16ToUtf8(DetectionMessage(r)), "Unsupported compass type");
}

// si and sf are the instrument's starting values, and echo says whether it repeats commands.
// SetupSensorOutput queries both, sets them to -1 and flags each one that must be put back.
TEST(TextCommands, PreparationFlags) {
    struct Case {
        int si, sf;
        bool echo;
        bool silent;
        bool siRestore, sfRestore;
    };
    const Case cases[] = {
        {11, 11, true, false, true, true}, // "SI 11" after the echo counts as SI 1
        {1, -1, true, false, true, false}, // SF -1: nothing to restore
        {-1, 1, true, false, false, true},
        {1, 1, false, false, false, true}, // "SI 1" as the very first characters
        {11, 11, true, true, false, true}, // no reply: "SF -" is absent
    };
    for (const Case& c : cases) {
        SimConfig config;
        // These are comma operators, so the four assignments run left to right as one statement.
        config.si = c.si, config.sf = c.sf, config.echo = c.echo, config.faults.silent = c.silent;
        SimSession s(config);
        TextCommandFlags flags;
        SetupSensorOutput(s.port, flags);
        EXPECT_EQ(flags.siRestore, c.siRestore) << c.si << "/" << c.sf;
        EXPECT_EQ(flags.sfRestore, c.sfRestore) << c.si << "/" << c.sf;
        // setupDone is set even when the instrument never answers, so a silent instrument is not
        // asked again.
        EXPECT_TRUE(flags.setupDone);
        // Only a responding instrument can have been switched to -1. The silent one keeps its
        // values.
        if (!c.silent) {
            EXPECT_EQ(s.instrument.Si(), -1);
            EXPECT_EQ(s.instrument.Sf(), -1);
        }
        // Once per dialog.
        s.port.ClearWritten();
        // setupDone makes the second call in the same dialog a no-op that writes nothing.
        SetupSensorOutput(s.port, flags);
        EXPECT_TRUE(s.port.Writes().empty());

        // Restoring writes the fixed value 11, whatever the original was. In the 1/1 case it still
        // sends "sf11\r".
        RestoreSensorOutput(s.port, flags);
        std::vector<std::string> restore;
        if (c.siRestore)
            restore.push_back("si11\r");
        if (c.sfRestore)
            restore.push_back("sf11\r");
        EXPECT_EQ(s.port.Writes(), restore);
    }
}

// The clock is virtual, so the elapsed-time bounds are exact checks and do not depend on host
// timing.
TEST(TextCommands, ReplyAndTimeLimits) {
    SimSession s;
    const uint32_t before = s.clock.TickMs();
    // The reply keeps the echoed command and the trailing prompt, and comes back as UTF-16.
    const std::u16string reply = SendTextCommand(s.port, "si?\r", 5000);
    EXPECT_EQ(Utf16ToUtf8(reply), "si?\r\nSI 11\r\n>");
    EXPECT_LT(s.clock.TickMs() - before, 300u); // ends at the prompt, not at the limit

    // Config() is changed in place, so the fault takes effect for the next command on this same
    // session.
    s.instrument.Config().faults.silent = true;
    const uint32_t silentStart = s.clock.TickMs();
    EXPECT_TRUE(SendTextCommand(s.port, "sf?\r", 2000).empty());
    const uint32_t spent = s.clock.TickMs() - silentStart;
    // Timed out: a 100 ms pause, then the full 2000 ms limit, so 2000 + 100 = 2100 ms at least.
    // The 2200 ms bound keeps the overshoot under 100 ms.
    EXPECT_GE(spent, 2100u); // 100 ms pause, then the whole limit
    EXPECT_LT(spent, 2200u);

    const uint32_t waitStart = s.clock.TickMs();
    // An empty target never matches, so this measures WaitForText's default limit of about one
    // second.
    WaitForText(s.port, "");
    EXPECT_GE(s.clock.TickMs() - waitStart, 1000u);
    EXPECT_LT(s.clock.TickMs() - waitStart, 1100u);
}

namespace {

// Casting to unsigned char keeps std::toupper defined for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The calibration dialog's Start exchange, step by step, up to the first sample request.
bool RunStart(SimSession& s, TextCommandFlags& flags, CKobLink& link, KobCalData& cal) {
    // The wake sequence is three '=' followed by a break. With SetSoftBreak the break itself is
    // written as seven '='. Without it, the break is recorded as "<BREAK>".
    const uint8_t wake[3] = {'=', '=', '='};
    s.port.Write(3, wake);
    s.port.SendBreak();
    PortBuffer<uint8_t> banner;
    uint32_t n = 0;
    uint8_t found = 0;
    s.port.WaitForString(">", 10000, &n, banner.Out(), &found);
    // The banner is upper-cased so the model match ignores case. Only MARSHLET, FLUVANTA and
    // ESTRAL get the si/sf preparation. CANALMITE and RIVERGAUGE skip it.
    if (found && n) {
        const std::string text = Upper(std::string(reinterpret_cast<char*>(banner.get()), n));
        flags.marshlet = text.find("MARSHLET") != std::string::npos;
        if (flags.marshlet || text.find("FLUVANTA") != std::string::npos ||
            text.find("ESTRAL") != std::string::npos) {
            SetupSensorOutput(s.port, flags);
            // A further break after the preparation returns the instrument to the prompt. It is
            // written every time, even when setupDone makes SetupSensorOutput write nothing.
            s.port.SendBreak();
            WaitForText(s.port, ">");
        }
    }
    // A bare CR followed by a 300 ms pause must bring back a prompt within 1000 ms. Without one
    // the exchange stops before SA1.
    const uint8_t cr = '\r';
    s.port.Write(1, &cr);
    s.clock.SleepMs(300);
    PortBuffer<uint8_t> prompt;
    s.port.WaitForString(">", 1000, &n, prompt.Out(), &found);
    if (!found)
        return false;
    // SA1 switches the instrument into frame mode. Its echo is awaited before the first frame
    // request.
    const uint8_t sa1[4] = {'S', 'A', '1', '\r'};
    s.port.Write(4, sa1);
    s.clock.SleepMs(300);
    WaitForText(s.port, "SA1");
    // After the frame-mode switch: the calibration read, then the element-set read (whose result
    // is ignored), then the selection 233023/1760, which is 0x38E3F/0x6E0.
    if (!link.GetCalData(cal))
        return false;
    link.GetModuleElementSet();
    return link.SetDataElements(233023, 1760);
}

} // namespace

// The cal, get and set strings are the exact frame bytes that the link must write for its three
// requests.
TEST(StartExchange, EachModel) {
    const std::string cal = RequestBytes(KOB_FRM_CMD_GET_CAL_DATA);
    const std::string get = RequestBytes(KOB_FRM_CMD_GET_DATA_ELEMENTS);
    const std::string set = RequestBytes(KOB_FRM_CMD_SET_DATA_ELEMENTS, {233023, 1760});
    struct Case {
        std::string model;
        std::vector<std::string> prep;
    };
    // MARSHLET is prepared with si1/sf1 instead of -1. Each prepared model ends its preparation
    // with the seven-'=' soft break.
    const Case cases[] = {
        {"FLUVANTA", {"si?\r", "si-1\r", "sf?\r", "sf-1\r", "======="}},
        {"ESTRAL", {"si?\r", "si-1\r", "sf?\r", "sf-1\r", "======="}},
        {"MARSHLET", {"si?\r", "si1\r", "sf?\r", "sf1\r", "======="}},
        {"CANALMITE", {}},
        {"RIVERGAUGE", {}},
    };
    for (const Case& c : cases) {
        SimConfig config;
        config.model = c.model;
        SimSession s(config);
        s.port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
        TextCommandFlags flags;
        CKobLink link(s.port);
        KobCalData record;
        ASSERT_TRUE(RunStart(s, flags, link, record)) << c.model;
        EXPECT_EQ(flags.marshlet, c.model == "MARSHLET");
        EXPECT_EQ(record.valid, 1u);
        // After the exchange SavedMasks holds mask1 0x7, while the instrument's own selection
        // becomes 233023.
        EXPECT_EQ(link.SavedMasks().mask1, 0x7u);
        std::vector<std::string> expected = {"===", "======="};
        expected.insert(expected.end(), c.prep.begin(), c.prep.end());
        for (const std::string& w : {std::string("\r"), std::string("SA1\r"), cal, get, set})
            expected.push_back(w);
        EXPECT_EQ(s.port.Writes(), expected) << c.model;
        EXPECT_EQ(s.instrument.Selection().mask1, 233023u);

        // The wake sequence ends frame mode; a second Start in the same dialog skips the
        // preparation.
        for (int i = 0; i < 3; ++i)
            s.port.Write(1, reinterpret_cast<const uint8_t*>("="));
        EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
        s.port.ClearWritten();
        ASSERT_TRUE(RunStart(s, flags, link, record)) << c.model;
        // The second run still writes the wake "===" and the break "=======". It adds one more
        // break only for a prepared model, then CR, SA1 and the three frames. FLUVANTA gives 2 + 1
        // + 5 = 8 writes and CANALMITE gives 2 + 0 + 5 = 7.
        EXPECT_EQ(s.port.Writes().size(), 2u + (c.prep.empty() ? 0u : 1u) + 5u) << c.model;
    }
}

// Without SetSoftBreak the same exchange uses a real break, so the second write is "<BREAK>".
TEST(StartExchange, HardWakeUp) {
    SimSession s;
    TextCommandFlags flags;
    CKobLink link(s.port);
    KobCalData record;
    ASSERT_TRUE(RunStart(s, flags, link, record));
    const auto writes = s.port.Writes();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], "===");
    EXPECT_EQ(writes[1], "<BREAK>");
}

// Text lookup by number: language choice, fallback to English, the locale taken from the
// environment, and the consistency of every translation with the English table.
#include "text/Strings.h"
#include "text/StringIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace azimbra {
namespace {

// The language number of the English table, which every other table is compared with.
constexpr uint32_t kEnglishUs = 0x0409;

// Saves the thread locale on construction and restores it on destruction, so a test that switches
// languages leaves the next test in the locale it found.
class LocaleGuard {
public:
    LocaleGuard() : saved_(GetThreadLocale()) {}
    ~LocaleGuard() { SetThreadLocale(saved_); }

private:
    uint32_t saved_;
};

// Finds the table whose language equals the given number exactly, with no fallback; an empty span
// when there is none.
std::span<const strings::StringEntry> EntriesOf(uint16_t language) {
    for (const strings::StringTable& t : strings::StringTables())
        if (t.language == language)
            return t.entries;
    return {};
}

TEST(LoadLocalizedString, ChoosesTheTableByPrimaryLanguage) {
    struct Case {
        uint32_t locale;
        uint32_t id;
        std::u16string expected;
    };
    // The cases cover a full locale and its neutral primary-language number reaching one table, a
    // second country of the same language (0x0C07), English reached from 0x0809, and Italian with
    // no table falling back to English.
    const Case cases[] = {
        {0x0419, 35032, u"Ошибка"},   // Russian (Russia)
        {0x0019, 35032, u"Ошибка"},   // what the "ru" language code sets
        {0x0407, 106, u"Parität"},    // German (Germany)
        {0x0C07, 106, u"Parität"},    // German (Austria): same primary language
        {0x0804, 35029, u"通信错误"}, // what the "zh" language code sets
        {0x040C, 35057, u"Fermer"},   // French
        {0x0411, 35103, u"はい"},     // Japanese
        {0x0416, 35102, u"Não"},      // Portuguese (Brazil)
        {0x0C0A, 35056, u"Calibración de la brújula"},
        {0x040E, 35032, u"Hiba"},
        {0x0409, 35032, u"Error"}, // English is stored under 0x0409 ...
        {0x0809, 35032, u"Error"}, // ... and reached from 0x0009 through the fallback
        {0x0410, 35029, u"Communications Error"}, // Italian: no table, English
        {0x0409, 36003, u"\tOffset: %.4f"},
        {0x0409, 4, u"OK"},
        {0x0407, 5, u"Abbrechen"},
    };
    LocaleGuard guard;
    for (const Case& c : cases) {
        SetThreadLocale(c.locale);
        // The locale is printed in hex and the id in decimal, so a failure names both as they are
        // written in the cases.
        EXPECT_EQ(LoadLocalizedString(c.id), c.expected)
            << "locale " << std::hex << c.locale << std::dec << " id " << c.id;
    }
}

TEST(LoadLocalizedString, UnknownIdentifierGivesEmptyTextInEveryLanguage) {
    LocaleGuard guard;
    // 35027 lies in a block that holds texts; 35000 in one that holds none; the rest far away.
    for (uint32_t locale : {0x0409u, 0x0419u, 0x0407u, 0x0804u, 0x0410u}) {
        SetThreadLocale(locale);
        // 0 and 0xFFFFFFFF are the ends of the id range; 65535 is the top of a 16-bit one.
        for (uint32_t id : {0u, 35027u, 35000u, 35096u, 36015u, 65535u, 0xFFFFFFFFu})
            EXPECT_TRUE(LoadLocalizedString(id).empty()) << locale << " " << id;
    }
}

TEST(LoadLocalizedString, LocaleSetOnOneThreadHoldsForTheSamplingThread) {
    LocaleGuard guard;
    // Set on the test thread only; the thread below never sets a locale of its own.
    SetThreadLocale(0x0019);
    std::u16string fromOtherThread;
    std::thread([&] {
        fromOtherThread = LoadLocalizedString(ids::kResDataFromPriorCalibration);
    }).join();
    // Russian text here proves the setting on one thread is seen by a thread started after it.
    EXPECT_EQ(fromOtherThread, u"Данные предыдущей калибровки:");
}

// Tables with the gaps a partial translation would have: a block the language lacks, an entry
// left empty, an entry missing from a block it has, and a text far longer than 256 characters.
TEST(LoadLocalizedStringFrom, FallsBackToEnglishPerBlockAndPerEntry) {
    // A thousand characters, far beyond 256, to show that no fixed-size buffer cuts the text.
    const std::u16string longText(1000, u'x');
    const strings::StringEntry german[] = {{16, u"Eins"}, {17, u""}, {20, u"Fünf"}};
    const strings::StringEntry english[] = {{16, u"One"},  {17, u"Two"},   {18, u"Three"},
                                            {20, u"Five"}, {40, u"Forty"}, {41, longText}};
    // German sits under its neutral number 0x0007 and English under 0x0409, as in the real tables.
    const strings::StringTable tables[] = {{0x0007, german}, {0x0409, english}};

    struct Case {
        uint32_t language;
        uint32_t id;
        std::u16string expected;
    };
    // Each case reads as: the language asked for, the id, and what comes back after the per-entry
    // and per-block fallback to English.
    const Case cases[] = {
        {0x0007, 16, u"Eins"},  {0x0007, 20, u"Fünf"}, {0x0007, 17, u"Two"}, // empty entry
        {0x0007, 18, u"Three"}, // entry missing from a block the language has
        {0x0007, 40, u"Forty"}, // block the language lacks
        {0x0007, 19, u""},      // no table holds it, although its block exists
        {0x0007, 47, u""},      {0x0007, 15, u""},     {0x0007, 48, u""},
        {0x0019, 16, u"One"},   // language without a table
        {0x0009, 40, u"Forty"}, // English reached from its neutral id
        {0x0007, 41, longText}, // returned whole
    };
    // The detail function takes the tables as an argument, so these made-up gaps can be tried
    // without touching the program's real tables.
    for (const Case& c : cases)
        EXPECT_EQ(detail::LoadLocalizedStringFrom(tables, c.language, c.id), c.expected)
            << c.language << " " << c.id;
}

#ifndef _WIN32
// Saves LC_ALL, LC_MESSAGES and LANG on construction and puts each back on destruction, unsetting
// any that were unset before.
class EnvGuard {
public:
    EnvGuard() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (size_t i = 0; i < std::size(kNames); ++i)
            Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // A null value removes the variable; any other value overwrites it, because the third argument
    // of setenv is 1.
    static void Set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST(SystemLocale, FollowsTheFirstNonEmptyLocaleVariable) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        uint32_t expected;
    };
    // Read across the last rows: the first variable that is set and not empty wins; an empty one
    // counts as unset; "C" in LC_ALL still wins and gives English. An unsupported language, C,
    // POSIX, empty or nothing all give 0x0409. The codeset and the @modifier are ignored, and
    // ru_UA maps to Russia's number.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
        {nullptr, nullptr, "de_AT.UTF-8", 0x0C07},
        {nullptr, nullptr, "zh_CN", 0x0804},
        {nullptr, nullptr, "zh_TW.UTF-8", 0x0404},
        {nullptr, nullptr, "ru_RU", 0x0419},
        {nullptr, nullptr, "ru_UA.UTF-8", 0x0419},
        {nullptr, nullptr, "fr_FR.UTF-8@euro", 0x040C},
        {nullptr, nullptr, "fr_CA", 0x0C0C},
        {nullptr, nullptr, "pt_BR.UTF-8", 0x0416},
        {nullptr, nullptr, "pt_PT", 0x0816},
        {nullptr, nullptr, "es_ES.UTF-8", 0x0C0A},
        {nullptr, nullptr, "es_MX", 0x080A},
        {nullptr, nullptr, "hu_HU.UTF-8", 0x040E},
        {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
        {nullptr, nullptr, "en_GB.UTF-8", 0x0809},
        {nullptr, nullptr, "de", 0x0407},
        {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, "C.UTF-8", 0x0409},
        {nullptr, nullptr, "POSIX", 0x0409},
        {nullptr, nullptr, "it_IT.UTF-8", 0x0409},
        {nullptr, nullptr, "", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
        {"ru_RU.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", 0x0419},
        {"", "de_DE.UTF-8", "ja_JP.UTF-8", 0x0407},
        {nullptr, "", "ja_JP.UTF-8", 0x0411},
        {"C", "de_DE.UTF-8", "ja_JP.UTF-8", 0x0409},
    };
    // Set up before the loop changes anything, so the variables are restored however the test
    // ends.
    EnvGuard guard;
    for (const Case& c : cases) {
        EnvGuard::Set("LC_ALL", c.lcAll);
        EnvGuard::Set("LC_MESSAGES", c.lcMessages);
        EnvGuard::Set("LANG", c.lang);
        EXPECT_EQ(SystemLocale(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}
#endif

// The parts of a text that formatting and layout rely on, in order: printf conversions,
// CR LF, line feeds, tabs and degree signs.
std::vector<std::u16string> FormatTokens(std::u16string_view text) {
    std::vector<std::u16string> tokens;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A conversion runs over its flags, width, precision and length letters and then takes one
        // character more, the conversion itself. E.g. in "%-5ld" j stops at 'd', giving "%-5ld";
        // "%%" gives "%%"; a '%' at the very end gives just "%", because substr stops at the end
        // of the text.
        if (c == u'%') {
            size_t j = i + 1;
            while (j < text.size() &&
                   std::u16string_view(u"-+ #0123456789.hlLqjzt").find(text[j]) !=
                       std::u16string_view::npos)
                ++j;
            tokens.emplace_back(text.substr(i, j - i + 1));
            // Leaves i on the last character taken, and the loop's ++i moves past it.
            i = j;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            tokens.emplace_back(u"\r\n");
            // Skips the LF of the pair, so it is not counted again as a lone line feed.
            ++i;
        } else if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'°') {
            // Characters other than these separators are not tokens, so a translation may change
            // its words freely but not these.
            tokens.emplace_back(1, c);
        }
    }
    return tokens;
}

// Builds a readable form for failure messages: line breaks and tabs as escapes, the degree sign as
// "deg", and every other character narrowed to one char, which holds for the ASCII of printf
// conversions.
std::string Show(const std::vector<std::u16string>& tokens) {
    std::string out;
    for (const std::u16string& t : tokens)
        for (char16_t c : t)
            out += c == u'\n'   ? std::string("\\n")
                   : c == u'\r' ? std::string("\\r")
                   : c == u'\t' ? std::string("\\t")
                   : c == u'°'  ? std::string("deg")
                                : std::string(1, static_cast<char>(c));
    return out;
}

TEST(StringTables, TokenScannerSeesWhatTranslatorsCouldBreak) {
    // The letters A, b and c drop out; what remains is the tab, %.3f, the degree sign, %s, %%, CR
    // LF, LF and %-5ld, in that order.
    EXPECT_EQ(Show(FormatTokens(u"\tA %.3f° b %s%%\r\nc\n%-5ld")), "\\t%.3fdeg%s%%\\r\\n\\n%-5ld");
}

TEST(StringTables, EveryTableIsSortedAndHasNoEmptyText) {
    // Exactly nine languages, English among them.
    ASSERT_EQ(strings::StringTables().size(), 9u);
    for (const strings::StringTable& t : strings::StringTables()) {
        ASSERT_FALSE(t.entries.empty()) << t.language;
        for (size_t i = 0; i < t.entries.size(); ++i) {
            EXPECT_FALSE(t.entries[i].text.empty()) << t.language << " " << t.entries[i].id;
            if (i > 0) {
                // Strictly increasing, which also rules out two entries with one id.
                EXPECT_LT(t.entries[i - 1].id, t.entries[i].id) << t.language;
            }
        }
    }
}

TEST(StringTables, EveryTranslationIsCompleteAndKeepsFormatsAndLayout) {
    // The English ids form the set every other table must match exactly, neither lacking nor
    // adding one.
    const auto english = EntriesOf(kEnglishUs);
    std::set<uint32_t> englishIds;
    for (const auto& e : english)
        englishIds.insert(e.id);

    for (const strings::StringTable& t : strings::StringTables()) {
        if (t.language == kEnglishUs)
            continue;
        std::set<uint32_t> ids;
        for (const auto& e : t.entries)
            ids.insert(e.id);
        for (uint32_t id : englishIds)
            EXPECT_TRUE(ids.count(id)) << "language " << t.language << " lacks " << id;
        for (uint32_t id : ids)
            EXPECT_TRUE(englishIds.count(id)) << "language " << t.language << " has extra " << id;

        // For each English entry the entry with the same id is found by a full scan, and its
        // tokens must equal the English ones in kind and in order.
        for (const auto& e : english) {
            for (const auto& x : t.entries) {
                if (x.id == e.id) {
                    EXPECT_EQ(Show(FormatTokens(x.text)), Show(FormatTokens(e.text)))
                        << "language " << t.language << " id " << e.id;
                }
            }
        }
    }
}

// Limits of the places the texts go: the parity list slots hold 19 characters, the vertical
// pitch label has room for five lines of at most two characters.
TEST(StringTables, TextsFitWhereTheyAreShown) {
    for (const strings::StringTable& t : strings::StringTables()) {
        for (const auto& e : t.entries) {
            // Ids 35022 to 35026 go into the parity list slots.
            if (e.id >= 35022 && e.id <= 35026) {
                EXPECT_LE(e.text.size(), 19u) << t.language << " " << e.id;
            }
            // Id 35077 is the vertical pitch label.
            if (e.id == 35077) {
                size_t lineStart = 0;
                // i runs up to the size itself, so the last line is checked even without a closing
                // line feed; e.g. "Ne\nig" gives two lines of 2.
                for (size_t i = 0; i <= e.text.size(); ++i) {
                    if (i == e.text.size() || e.text[i] == u'\n') {
                        EXPECT_LE(i - lineStart, 2u) << t.language;
                        lineStart = i + 1;
                    }
                }
            }
        }
    }
}

// The calibration and evaluation texts are built into a buffer of 700 characters: the longest
// combination, with every number at its widest, must fit in every language.
TEST(StringTables, LongestResultTextFitsItsBuffer) {
    LocaleGuard guard;
    for (const strings::StringTable& t : strings::StringTables()) {
        // Each table is measured through the normal lookup in its own locale, so it is the text
        // the program would use.
        SetThreadLocale(t.language);
        auto len = [](uint32_t id) { return LoadLocalizedString(id).size(); };
        constexpr size_t kNumberWidth = 12; // "-20626.4805" and the like
        constexpr size_t kCrLf = 2;
        // Only one of the opening lines and one of the closing lines ever appears, so the longest
        // of each counts.
        size_t firstLine =
            std::max({len(ids::kResDataFromPriorCalibration), len(ids::kResDataFromThisAttempt),
                      len(ids::kResDataForCalibrationUsed)});
        size_t lastLine =
            std::max(len(ids::kResNewCalibrationSaved), len(ids::kResCalibrationNotSaved));
        size_t total = firstLine + lastLine + 2 * kCrLf;
        // Every text between the two ids counts, with its widest number and its CR LF, which
        // relies on these texts having consecutive ids.
        for (uint32_t id = ids::kResSampleGroups; id <= ids::kResVectorAddition; ++id)
            total += len(id) + kNumberWidth + kCrLf;
        total += 3 * kCrLf + 1; // three empty lines and the terminator
        // Strictly below 700.
        EXPECT_LT(total, 700u) << "language " << t.language;
    }
}


// Each named identifier points at its own English text, and every English text has a name.
TEST(StringIds, NameEveryEnglishTextOnce) {
    const uint32_t named[] = {
        ids::kOk,
        ids::kCancel,
        ids::kSerialSettingsTitle,
        ids::kCommSettings,
        ids::kCommPort,
        ids::kBaudrate,
        ids::kDatabits,
        ids::kParity,
        ids::kStopbits,
        ids::kParityNone,
        ids::kParitySpace,
        ids::kWarning,
        ids::kCommunicationsError,
        ids::kError,
        ids::kMagneticFieldCalibration,
        ids::kCompassCalibration,
        ids::kClose,
        ids::kInstructionsBars,
        ids::kStartCalibration,
        ids::kEndThisCycle,
        ids::kPitchLabel,
        ids::kHeadingLabel,
        ids::kHeadingScale,
        ids::kStopCalibration,
        ids::kInstructionsSquares,
        ids::kNo,
        ids::kYes,
        ids::kHeadingCaption,
        ids::kPitchCaption,
        ids::kRollCaption,
        ids::kBadReadout,
        ids::kUsePitchRoll,
        ids::kFactoryDefault,
        ids::kPortNotAvailable,
        ids::kCompleteOneRow,
        ids::kFailedToSetCalData,
        ids::kFailedToGetCalData,
        ids::kWorseThanSaved,
        ids::kCalibrationComplete,
        ids::kCalDataNotLoaded,
        ids::kSoftIronSingular,
        ids::kCombinedSingular,
        ids::kNoConvergence,
        ids::kUnknownResultCode,
        ids::kCollectionComplete,
        ids::kFailedToStore,
        ids::kConfirmStop,
        ids::kNotConnected,
        ids::kExceedsRecommended,
        ids::kFactoryResetDone,
        ids::kFactoryResetFailed,
        ids::kResDataFromPriorCalibration,
        ids::kResSampleGroups,
        ids::kResLevelHdgErrorCoeffs,
        ids::kResOffset,
        ids::kResOneCycle,
        ids::kResTwoCycle,
        ids::kResOneCyclePhase,
        ids::kResTwoCyclePhase,
        ids::kResDipAngle,
        ids::kResTypicalHeadingError,
        ids::kResVectorAddition,
        ids::kResNewCalibrationSaved,
        ids::kResDataFromThisAttempt,
        ids::kResCalibrationNotSaved,
        ids::kResDataForCalibrationUsed,
        ids::kUnobservedRotation,
        ids::kLevelOnlyNote,
        ids::kNumericFailure,
        ids::kPreviousCalibrationKept,
        ids::kCalibrationUnconfirmed,
        ids::kRefitCheckTilted,
        ids::kRefitCheckLevelOnly,
        ids::kRefitCheckWarning,
        ids::kRefitCheckNotComputed,
        ids::kTiltedBestCellHint,
        ids::kTalkingToInstrument,
        ids::kConfirmFactoryDefault,
        ids::kCollectingCalibration,
        ids::kCollectingVerification,
        ids::kInstrumentNotAnswering,
        ids::kDetecting,
        ids::kInstrumentSilentOnPort,
        ids::kCannotOpenPort,
        ids::kCannotOpenFile,
        ids::kLogFileReadOnly,
        ids::kNoCompassDetected,
        ids::kUnsupportedCompass,
        ids::kExceptionIn,
        ids::kExceptionInQuiet,
        ids::kConnectionLost,
        ids::kSaveResultsAs,
        ids::kTextFilesFilter,
        ids::kLegendNoData,
        ids::kLegendBestData,
        ids::kCertTitle,
        ids::kCertInstrument,
        ids::kCertModel,
        ids::kCertPartNumber,
        ids::kCertFirmware,
        ids::kCertSerialNumber,
        ids::kCertCompassCode,
        ids::kCertPort,
        ids::kCertNotReported,
        ids::kCertRun,
        ids::kCertDateTime,
        ids::kCertProgramVersion,
        ids::kCertMeasurementFile,
        ids::kCertLogFile,
        ids::kCertMode,
        ids::kCertLevelTurns,
        ids::kCertPitchRoll,
        ids::kCertSampleGroups,
        ids::kCertDipAngle,
        ids::kCertPlotTitle,
        ids::kCertHeadingAxis,
        ids::kCertErrorAxis,
        ids::kCertPrior,
        ids::kCertNew,
        ids::kCertTypicalErrorLegend,
        ids::kCertRecommendedBand,
        ids::kCertCoverage,
        ids::kCertCoefficients,
        ids::kCertOffset,
        ids::kCertOneCycle,
        ids::kCertTwoCycle,
        ids::kCertOneCyclePhase,
        ids::kCertTwoCyclePhase,
        ids::kCertTypicalError,
        ids::kCertVectorAddition,
        ids::kCertCalibrationResult,
        ids::kCertEvaluationResult,
        ids::kCertStored,
        ids::kCertNotStored,
        ids::kCertDeclined,
        ids::kCertStoreFailed,
        ids::kCertUnusable,
        ids::kCertLevelOnly,
        ids::kCertRotationWarning,
        ids::kCertNotMeasured,
        ids::kCertReplayed,
        ids::kCertPlotNote,
        ids::kCertRefitCheck,
        ids::kCertRefitLevelRms,
        ids::kCertRefitLevelMax,
        ids::kCertRefitTiltedRms,
        ids::kCertRefitTiltedMax,
        ids::kCertRefitAllowance,
        ids::kCertRefitNotMeasured,
        ids::kRecordNotWrittenAppended,
        ids::kRecordNotWrittenNowhere,
        ids::kResultsAppendedInstead,
        ids::kRecordNoProject,
        ids::kRecordNoSiteDischarge,
        ids::kRecordUnsafe,
        ids::kRecordChanged,
        ids::kRecordLocked,
        ids::kRecordSaveFailed,
        ids::kRecordNotMeasurementFile,
        ids::kCalFilesNotWritten,
        ids::kCalFileWriteFailed,
        ids::kCalFileNonFinite,
        ids::kCalFileWithheld,
        ids::kInterruptedWrite,
        ids::kInterruptedCompleted,
        ids::kInterruptedRestored,
        ids::kInterruptedLeftAlone,
        ids::kInterruptedFailed,
        ids::kRestoreMenuItem,
        ids::kRestoreDialogTitle,
        ids::kRestoreFileFilter,
        ids::kRestoreQuestion,
        ids::kRestoreNotRecorded,
        ids::kRestoreNotRecordedNotSaved,
        ids::kRestoreSerialMismatch,
        ids::kRestoreRefusedSerial,
        ids::kRestoreAlreadyHeld,
        ids::kRestoreRoundedValues,
        ids::kRestoreDone,
        ids::kRestoreResultRestored,
        ids::kRestoreResultNotRestored,
        ids::kRestoreResultFileWritten,
        ids::kRestoreTypicalError,
        ids::kRestoreTypicalErrorUnknown,
        ids::kRestoreResultReadBack,
        ids::kRestoreFileCannotRead,
        ids::kRestoreFileNotCalFile,
        ids::kRestoreFileTruncated,
        ids::kRestoreFileNonFinite,
        ids::kRestoreFileSingular,
        ids::kRestoreFileInconsistent,
        ids::kRestoreNothingDone,
        ids::kCertRestored,
        ids::kCertRestoredError,
        ids::kCertFieldCalibration,
        ids::kCertBeforeRestore,
        ids::kCertRestoredValues,
        ids::kCertModeRestore,
        ids::kCertRestoreResult,
        ids::kCertRestoredFileText,
        ids::kCertMatrix,
        ids::kCertTitleNotStored,
        ids::kCertPitchAxis,
    };
    // The set is as large as the array only if no two names share a value.
    std::set<uint32_t> unique(std::begin(named), std::end(named));
    EXPECT_EQ(unique.size(), std::size(named));
    std::set<uint32_t> english;
    for (const auto& e : EntriesOf(kEnglishUs))
        english.insert(e.id);
    // The parity texts between the first and last named one.
    for (uint32_t id = ids::kParityNone; id <= ids::kParitySpace; ++id)
        unique.insert(id);
    // With the count check above, each name maps to exactly one English text and no English text
    // is left without a name.
    EXPECT_EQ(unique, english);
}

} // namespace
} // namespace azimbra

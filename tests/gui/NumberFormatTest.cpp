// Numbers in files are written with a decimal point whatever the operator's locale: the toolkit
// takes the locale for the C library when the program starts, and a German one would write the
// data file's "12.50" as "12,50". Checked in a fresh process started in a German locale.
#include "gui/GuiThread.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

extern char** environ;

namespace azimbra {
namespace {

constexpr char kChild[] = "AZIMBRA_NUMBER_FORMAT_CHILD";

// A German locale for the child: the system's, or one built from the system's sources into a
// private folder (LOCPATH). Empty when neither is possible.
std::string GermanLocale(std::string& locpath) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        std::setlocale(LC_NUMERIC, "C");
        return "de_DE.UTF-8";
    }
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
        return {};
    locpath =
        (std::filesystem::temp_directory_path() / ("azimbra-locales-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(locpath);
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + locpath + "/de_DE.UTF-8' >/dev/null 2>&1";
    // localedef reports warnings in its exit code: what it built is what counts.
    [[maybe_unused]] const int ignored = std::system(build.c_str());
    return std::filesystem::exists(locpath + "/de_DE.UTF-8/LC_NUMERIC") ? "de_DE.UTF-8"
                                                                        : std::string();
}

TEST(NumberFormat, DecimalPointSurvivesAGermanLocale) {
    if (std::getenv(kChild)) {
        // The child: its locale is German until the toolkit starts.
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        char before[16];
        std::snprintf(before, sizeof before, "%.2f", 12.5);
        ASSERT_STREQ(before, "12,50") << "the child's locale is not German";
        ASSERT_TRUE(InitGui());
        char after[16];
        std::snprintf(after, sizeof after, "%.2f", 12.5);
        EXPECT_STREQ(after, "12.50");
        return;
    }
    std::string locpath;
    const std::string locale = GermanLocale(locpath);
    if (locale.empty())
        GTEST_SKIP() << "no German locale on this machine";
    std::vector<std::string> env = {std::string(kChild) + "=1", "LC_ALL=" + locale,
                                    "QT_QPA_PLATFORM=offscreen"};
    if (!locpath.empty())
        env.push_back("LOCPATH=" + locpath);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LOCPATH=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=NumberFormat.DecimalPointSurvivesAGermanLocale";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!locpath.empty())
        std::filesystem::remove_all(locpath);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
}

} // namespace
} // namespace azimbra

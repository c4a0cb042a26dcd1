// A private folder for one test, removed with everything in it when the test ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#ifdef _WIN32
#include <io.h>
#endif

namespace azimbra::test {

class TempFolder {
public:
    // The folder is made with a unique name: test programs run side by side.
    explicit TempFolder(const std::string& prefix = "azimbra") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
#ifdef _WIN32
        if (::_mktemp_s(pattern.data(), pattern.size() + 1) != 0 ||
            !std::filesystem::create_directory(pattern))
            std::abort();
#else
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
#endif
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken the write permission away to show a protected folder.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::string File(const std::string& name) const { return Path(name); }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.insert(entry.path().filename().string());
        return names;
    }
    size_t Count() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_path),
                                                 std::filesystem::directory_iterator()));
    }

private:
    std::string m_path;
};

} // namespace azimbra::test

// A private folder per test, and environment variables set for the test's lifetime only.
#pragma once
#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace azimbra::test {


class ScopedEnv {
public:
    // Records any earlier value, then sets the variable or, given nullopt, removes it. The
    // destructor restores that earlier state. name_ is only a pointer, so the name passed in must
    // outlive the object. Copying is deleted so the restore happens once.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A file that cannot be opened yields an empty string. Reading is binary, so bytes come back
// unaltered.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failure to open the file is silent; nothing is written and nothing reports it.
inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace azimbra::test

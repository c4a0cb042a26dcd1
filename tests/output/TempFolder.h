// A private folder per test, removed with everything in it when the test ends.
#pragma once
#include "ScratchFolder.h"
#include "text/Strings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace azimbra::test {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// True when every LF in `bytes` has a CR before it.
inline bool OnlyCrLf(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    return true;
}

// The display language for as long as it lives; the one before afterwards.
class ScopedDisplayLocale {
public:
    explicit ScopedDisplayLocale(uint32_t lcid) : m_previous(GetThreadLocale()) {
        SetThreadLocale(lcid);
    }
    ~ScopedDisplayLocale() { SetThreadLocale(m_previous); }
    ScopedDisplayLocale(const ScopedDisplayLocale&) = delete;
    ScopedDisplayLocale& operator=(const ScopedDisplayLocale&) = delete;

private:
    uint32_t m_previous;
};

} // namespace azimbra::test

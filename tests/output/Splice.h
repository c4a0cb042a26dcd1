// Judging a spliced file against the one before: what was inserted, and in which line-end style.
#pragma once
#include <string>
#include <vector>

namespace azimbra::test {

// True when `after` is `before` with bytes inserted in at most two places (and the "/" of an
// empty-element tag given up where children were added to it); the inserted bytes are returned.
inline bool OnlyInsertions(const std::string& before, const std::string& after,
                           std::vector<std::string>& inserted) {
    inserted.clear();
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    std::string gone = before.substr(prefix, before.size() - prefix - suffix);
    const std::string added = after.substr(prefix, after.size() - prefix - suffix);
    if (gone.empty()) {
        inserted.push_back(added);
        return true;
    }
    size_t skip = 0;
    if (gone[0] == '/' && !added.empty() && added[0] == '>')
        skip = 1; // "<x/>" opened up as "<x>...</x>"
    gone = gone.substr(skip);
    if (gone.empty()) {
        inserted.push_back(added);
        return true;
    }
    const size_t at = added.find(gone);
    if (at == std::string::npos || added.find(gone, at + 1) != std::string::npos)
        return false;
    inserted.push_back(added.substr(0, at));
    inserted.push_back(added.substr(at + gone.size()));
    return true;
}

inline bool HasBareLf(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return true;
    return false;
}

} // namespace azimbra::test

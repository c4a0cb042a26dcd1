// Copying extended attributes (POSIX ACLs are stored as such) from one open file to another.
#include "platform/FileAttributes.h"

#ifndef _WIN32
#include <cerrno>
#include <string>
#include <sys/xattr.h>
#endif

namespace azimbra {

#ifdef _WIN32

bool CopyExtendedAttributes(intptr_t, intptr_t) {
    return true;
}

#else

namespace {

// The whole list or value: asked for its size first, and again if it grew meanwhile.
template <typename Get> bool ReadGrowing(std::string& out, Get get) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        out.resize(static_cast<size_t>(size));
        const ssize_t got = get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

} // namespace

bool CopyExtendedAttributes(intptr_t from, intptr_t to) {
    const int source = static_cast<int>(from);
    const int target = static_cast<int>(to);
    std::string names;
    if (!ReadGrowing(names, [&](char* buffer, size_t size) {
            return ::flistxattr(source, buffer, size);
        }))
        return errno == ENOTSUP; // no extended attributes on this file system at all
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty())
            continue;
        std::string value;
        if (!ReadGrowing(value, [&](char* buffer, size_t size) {
                return ::fgetxattr(source, name.c_str(), buffer, size);
            }))
            return false;
        if (::fsetxattr(target, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

#endif

} // namespace azimbra

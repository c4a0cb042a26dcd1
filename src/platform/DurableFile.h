// Small private files that must be on the disk before the program goes on: the backup and the
// intent record of an in-place write into another program's file. Each appears whole or not at
// all, and is never readable by more people than its mode allows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

// Writes `pieces` one after the other to a new file at `path` with the permission bits `mode`
// (POSIX; a file beside it takes them from the start), flushes it, puts it at `path` (replacing
// a file there) and flushes the folder. False, with nothing left at `path` that was not there,
// when any step fails.
bool WriteDurableFile(const std::string& path, const std::vector<std::string_view>& pieces,
                      uint32_t mode);

// Removes a file and flushes its folder; true when the file is gone.
bool RemoveDurably(const std::string& path);

} // namespace azimbra

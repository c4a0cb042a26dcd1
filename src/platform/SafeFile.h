// Whole-file reading, and whole-file replacement that never leaves a truncated file: the new
// bytes go to a temporary file beside the target, reach the disk, and only then take its place.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace azimbra {

// The path with a symbolic link at it followed to the file it names (the path itself otherwise):
// replacing or locking a link must reach the file, not the link.
std::string ResolveLinks(const std::string& path);

// The folder a file path names its file in ("." for a bare name).
std::string FolderOf(const std::string& path);

// Flushes the folder of `path` to disk after a rename in it; best effort.
void SyncFolderOf(const std::string& path);

// Reads a whole file as bytes. False when it cannot be opened or read (a folder included).
bool ReadFileBytes(const std::string& path, std::string& bytes);

// The step that puts the finished temporary file in the target's place. Tests pass one that fails
// to show that the original survives; nullptr means the ordinary rename.
using ReplaceFileFn = bool (*)(const std::string& from, const std::string& to);

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk, gives it the
// target's permissions, replaces the target with it and flushes the folder. A symbolic link at
// `path` is followed: its target is replaced. False, with the target untouched and the temporary
// file removed, when any step up to the replace fails, including when the target exists but is
// not writable (a rename would otherwise bypass its protection). `beforeReplace` runs once the new
// bytes are safely on disk and just before the replace (e.g. to rotate older generations), so a
// write that fails leaves everything else on disk as it was.
bool ReplaceFileContents(const std::string& path, std::string_view bytes,
                         ReplaceFileFn replace = nullptr,
                         const std::function<void()>& beforeReplace = {});

} // namespace azimbra

// Writing the record into the measurement file itself, where a new file cannot take its place
// (other hard links, a folder that takes no new files, an owner or attribute that a new file
// could not keep): a backup of the original and an intent record reach the disk before the first
// byte of the file changes, so that a write cut short by a kill or a power cut is completed or
// undone by the next start of the program or the next write to the file.
#pragma once
#include "output/MeasurementFile.h"
#include "output/QaQcRecord.h"
#include "platform/HostFile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

enum class Applied {
    Written, // the record is in the file and reads back
    Changed, // another program changed the file: nothing of ours is in it, try again
    Failed,  // not written; report.detail says why
};

// Runs the test hook of `step`: true when there is none or it lets the step go on.
bool StepAllowed(const QaQcHooks& hooks, QaQcStep step, int attempt);

// True when what `read` hands to its sink, piece by piece, is exactly `bytes`.
bool ReadsExactly(const std::function<bool(const ByteSink&)>& read, std::string_view bytes);

// True when the file's bytes through `file` are exactly `bytes`.
bool HoldsExactly(const CLockedFile& file, std::string_view bytes);

// True when `file` is still the one read: the path names it, and its size, modification and
// change times and every byte are as they were.
bool StillAsRead(const CLockedFile& file, std::string_view original, const FileStamp& read);

// Enters the planned record into the file itself. The change check comes after the backup and
// the intent record are on the disk, immediately before the tail is written; a change by another
// program after the write is left in place (Changed), never undone.
Applied WriteInPlace(CLockedFile& file, const std::string& original, const FileStamp& read,
                     const Plan& plan, const QaQcHooks& hooks, int attempt, QaQcReport& report);

// Settles the interrupted in-place writes to the file that `file` holds locked: those of
// programs no longer running (and earlier ones of this process), found in the state folder.
std::vector<QaQcRecovery> RecoverInterruptedWritesOf(CLockedFile& file);

} // namespace azimbra

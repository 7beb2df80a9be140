#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"

// Files that several processes (a door's nodes) use at once: a lock on a
// named file, and a file replaced whole so that a reader never sees half.
namespace platform {

// Opens (creating it, mode 0660 before the umask) the file on which a lock
// is taken; the descriptor is closed on exec, so a program the door starts
// never holds it.
Result<int> OpenLockFile(const std::string& path);
// Takes the lock on the open file when no other descriptor holds it: true
// taken, false held by someone else. Never waits.
Result<bool> TryLockFile(int descriptor);
// Waits at most `milliseconds` for the lock on the open file, blocked in the
// kernel so that it comes as soon as the holder lets go: true taken, false
// the time ran out first. A signal whose handler does not restart calls (a
// hang-up, a termination) ends the wait as a failure, so the door acts on it
// at once.
Result<bool> LockFileWithin(int descriptor, int milliseconds);
// Gives the lock up and closes the file.
void CloseLockFile(int descriptor);

// Replaces the file with these bytes through a new file beside it renamed
// over it (not flushed to disk: it is the nodes' data, not the sysop's
// configuration, and a rewrite can come many times a second). Readers see the
// old bytes or the new. Mode 0660 before the umask for a new file.
Result<void> ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace platform

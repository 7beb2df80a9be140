#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.h"

// Names in the file system as watching and the nodes' messages need them:
// what a name is (never following a link), a directory made for this user
// alone, its listing, and removing one name. A failure carries the system's
// error number as its code, and the system's words for it.
namespace platform {

struct NameFacts {
  enum Kind { kMissing, kDirectory, kSocket, kOther } kind = kMissing;
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;  // permission bits, with set-id and sticky
  std::uint64_t inode = 0;
};
// A name that is not there is kMissing, no failure; a failure is a name that
// could not be looked at.
Result<NameFacts> LookAt(const std::string& path);

// Makes the directory with the given mode (before the umask); one that exists
// already is no failure.
Result<void> MakeDirectory(const std::string& path, std::uint32_t mode);
// The names in a directory, without "." and "..".
Result<std::vector<std::string>> ListDirectory(const std::string& path);
// Removes one name; a name that is already gone fails with
// no_such_file_or_directory.
Result<void> RemoveName(const std::string& path);

}  // namespace platform

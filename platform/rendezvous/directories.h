#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// Names in the file system as watching needs them: what a name is (never
// following a link), a directory made for this user alone, its listing, and
// removing one name.
namespace platform {

struct NameFacts {
  enum Kind { kMissing, kDirectory, kSocket, kOther } kind = kMissing;
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;  // permission bits, with set-id and sticky
  std::uint64_t inode = 0;
  std::error_code error;  // why the name could not be looked at; kMissing is no error
};
NameFacts LookAt(const std::string& path);

// Makes the directory with the given mode (before the umask); one that exists
// already is no error.
std::error_code MakeDirectory(const std::string& path, std::uint32_t mode);
// The names in a directory, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& path, std::error_code& error);
// Removes one name; a name that is already gone is no_such_file_or_directory.
std::error_code RemoveName(const std::string& path);

}  // namespace platform

#include "platform/rendezvous/directories.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Result<NameFacts> LookAt(const std::string& path) {
  NameFacts facts;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return SystemFailure(errno);
    return facts;
  }
  facts.kind = S_ISDIR(status.st_mode)    ? NameFacts::kDirectory
               : S_ISSOCK(status.st_mode) ? NameFacts::kSocket
                                          : NameFacts::kOther;
  facts.owner = status.st_uid;
  facts.mode = status.st_mode & 07777;
  facts.inode = status.st_ino;
  return facts;
}

Result<void> MakeDirectory(const std::string& path, std::uint32_t mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return SystemFailure(errno);
  }
  return {};
}

Result<std::vector<std::string>> ListDirectory(const std::string& path) {
  DIR* listing = ::opendir(path.c_str());
  if (!listing) return SystemFailure(errno);
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(listing);
  return names;
}

Result<void> RemoveName(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return SystemFailure(errno);
  return {};
}

}  // namespace platform

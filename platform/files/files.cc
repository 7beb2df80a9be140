#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codepage/ascii.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The entry of dir that matches name without regard to case; the first in
// sorted order when several do, so the choice never depends on the directory.
std::optional<std::string> MatchEntry(const std::string& dir, std::string_view name) {
  DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!handle) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* entry = ::readdir(handle)) {
    if (codepage::SameLettersIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

struct DriveName {
  std::string directory;  // empty: no mapping
};
std::array<DriveName, 26> drives;

// What each DOS name was found as. A run opens a handful of files, so the
// table stays small; the bound only guards a caller that loops over names.
constexpr std::size_t kMostNamesKept = 64;
std::unordered_map<std::string, std::string> found;

std::optional<std::size_t> DriveIndex(char letter) {
  if (!codepage::IsAsciiLetter(letter)) return std::nullopt;
  return static_cast<std::size_t>(codepage::AsciiUpper(letter) - 'A');
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Resolves every component; reports whether a directory on the way was missing.
std::optional<std::string> Resolve(std::string_view dosPath, bool& missingDirectory) {
  missingDirectory = false;
  std::string path;
  bool mapped = false;
  // A mapped drive letter puts its directory, as written, in front of the rest.
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    if (auto index = DriveIndex(dosPath[0]); index && !drives[*index].directory.empty()) {
      path = drives[*index].directory;
      if (!IsDirectory(path)) {
        missingDirectory = true;
        return std::nullopt;
      }
      if (!path.ends_with('/')) path += '/';
      dosPath.remove_prefix(2);
      mapped = true;
    }
  }
  std::string text(dosPath);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (!mapped && text.starts_with('/')) path = "/";
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + start, end - start);
    bool last = end == text.size();
    start = end + 1;
    if (part.empty()) {
      if (last) break;
      continue;
    }
    std::string exact = path + std::string(part);
    if (Exists(exact) || part == "." || part == "..") {
      path = exact;
    } else if (auto match = MatchEntry(path.empty() ? "." : path, part)) {
      path += *match;
    } else {
      missingDirectory = !last;
      return std::nullopt;
    }
    if (!last) path += '/';
  }
  if (path.empty()) return std::nullopt;
  return path;
}

// The Linux name of a DOS name, with what stat says of it: from the table
// while the file is still there, otherwise looked up again and kept.
std::optional<std::string> Locate(std::string_view dosPath, bool& missingDirectory,
                                  struct stat& info) {
  missingDirectory = false;
  // The system would end the name at a NUL and find a shorter one: such a
  // name, which comes from a file, cannot exist.
  if (dosPath.find('\0') != std::string_view::npos) return std::nullopt;
  std::string key(dosPath);
  if (auto kept = found.find(key); kept != found.end()) {
    if (::stat(kept->second.c_str(), &info) == 0) return kept->second;
    found.erase(kept);
  }
  auto path = Resolve(dosPath, missingDirectory);
  if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
  if (found.size() >= kMostNamesKept) found.clear();
  found.emplace(std::move(key), *path);
  return path;
}

}  // namespace

void MapDrive(char letter, std::string directory) {
  if (auto index = DriveIndex(letter)) drives[*index].directory = std::move(directory);
  found.clear();
}

void ClearDriveMappings() {
  for (DriveName& drive : drives) drive.directory.clear();
  found.clear();
}

std::optional<std::string> FindFile(std::string_view dosPath) {
  bool missingDirectory = false;
  struct stat info {};
  auto path = Locate(dosPath, missingDirectory, info);
  if (!path || !S_ISREG(info.st_mode)) return std::nullopt;
  return path;
}

bool LeadsInside(std::string_view directory, std::string_view path) {
  auto resolved = [](std::string_view name) -> std::optional<std::string> {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    char* real = ::realpath(std::string(name).c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string text(real);
    std::free(real);
    return text;
  };
  const std::optional<std::string> home = resolved(directory.empty() ? "." : directory);
  const std::optional<std::string> file = resolved(path);
  if (!home || !file) return false;
  const std::string prefix = home->ends_with('/') ? *home : *home + "/";
  return file->starts_with(prefix);
}

bool CanOpenForReadWrite(std::string_view dosPath) {
  bool missingDirectory = false;
  struct stat info {};
  auto path = Locate(dosPath, missingDirectory, info);
  if (!path || !S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  // Asked, not tried: a descriptor that could write is never held. The check
  // is for the effective user, whom an open would be for; a superuser passes
  // it for any file, which the permission bits above still hold to read-only.
  if (::faccessat(AT_FDCWD, path->c_str(), R_OK | W_OK, AT_EACCESS) != 0) return false;
  int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return false;
  struct stat opened {};
  const bool regular = ::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode);
  ::close(descriptor);
  return regular;
}

namespace {

// As std::filesystem's lexically_normal, which would bring the C++ runtime's
// locales into every door for this one use: repeated and "." steps go,
// ".." takes back the step before it, and a name that ended in a slash, "."
// or ".." still ends in a slash.
std::string LexicallyNormal(std::string_view name) {
  const bool rooted = name.starts_with('/');
  std::vector<std::string_view> steps;
  bool directory = false;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view step = name.substr(0, slash);
    name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
    directory = step.empty() || step == "." || step == "..";
    if (step.empty() || step == ".") continue;
    if (step != "..") {
      steps.push_back(step);
    } else if (!steps.empty() && steps.back() != "..") {
      steps.pop_back();
    } else if (!rooted) {
      steps.push_back(step);
    }
  }
  std::string normal = rooted ? "/" : "";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) normal += '/';
    normal += steps[i];
  }
  if (steps.empty()) return rooted ? normal : ".";
  if (directory && steps.back() != "..") normal += '/';
  return normal;
}

// The sysop reads a name in a log, far from the door's directory, and
// "door/../../bbs" there only hides where that is.
std::string Absolute(std::string name) {
  if (!name.starts_with('/')) {
    char here[4096];
    if (::getcwd(here, sizeof here)) name = std::string(here) + "/" + name;
  }
  return LexicallyNormal(name);
}

}  // namespace

std::string ShownPath(std::string_view dosPath) {
  std::string rest(dosPath);
  std::string prefix;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    auto index = DriveIndex(dosPath[0]);
    if (index && !drives[*index].directory.empty()) {
      prefix = drives[*index].directory;
      if (!prefix.ends_with('/')) prefix += '/';
      rest.erase(0, 2);
    }
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  if (!prefix.empty()) rest.erase(0, rest.find_first_not_of('/'));
  bool missingDirectory = false;
  struct stat info {};
  std::string shown = Absolute(prefix + rest);
  if (auto located = Locate(dosPath, missingDirectory, info)) shown = Absolute(*located);
  // A directory is named without the separator its caller appended.
  while (shown.size() > 1 && shown.ends_with('/')) shown.pop_back();
  return shown;
}

std::vector<std::string> FileNamesIn(std::string_view dosDirectory, std::size_t most) {
  std::vector<std::string> names;
  bool missingDirectory = false;
  struct stat info {};
  std::string directory(dosDirectory);
  if (directory.empty()) directory = ".";
  auto located = Locate(directory, missingDirectory, info);
  if (!located || !S_ISDIR(info.st_mode)) return names;
  DIR* handle = ::opendir(located->c_str());
  if (!handle) return names;
  while (dirent* entry = ::readdir(handle)) {
    if (names.size() >= most) break;
    struct stat file {};
    const std::string path = *located + "/" + entry->d_name;
    if (::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode))
      names.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

std::string WhyNotOpened(std::string_view dosPath, bool readWrite) {
  std::string rest(dosPath);
  std::string prefix;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    auto index = DriveIndex(dosPath[0]);
    if (index && drives[*index].directory.empty() && !IsDirectory(rest.substr(0, 2))) {
      char letter = static_cast<char>('A' + *index);
      const std::string drive = std::string(1, letter) + ":";
      return "no --drive mapping for " + drive + " (--drive=" + drive +
             "DIR names the directory it stands for)";
    }
    if (index && !drives[*index].directory.empty()) {
      prefix = drives[*index].directory;
      if (!prefix.ends_with('/')) prefix += '/';
      rest.erase(0, 2);
    }
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  if (!prefix.empty()) rest.erase(0, rest.find_first_not_of('/'));
  const std::string lookedFor = "looked for " + Absolute(prefix + rest) + " in any letter case";
  bool missingDirectory = false;
  struct stat info {};
  auto located = Locate(dosPath, missingDirectory, info);
  if (!located)
    return lookedFor +
           (missingDirectory ? ": a directory on the way is missing" : ": there is no such file");
  const std::string path = Absolute(*located);
  if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
  // The check asks for reading and writing although the door only reads.
  const std::string needs = "; the door needs read-write access to it";
  if (readWrite && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return path + " is read-only" + needs + " (chmod u+w " + path + ")";
  }
  if (readWrite && ::faccessat(AT_FDCWD, located->c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    return path + " cannot be opened for reading and writing by uid " +
           std::to_string(::geteuid()) + ": " + std::strerror(errno) + needs +
           " (let the user the door runs as write it, through its owner or its group)";
  }
  // Asked, as the check itself does: a descriptor that could write is never held.
  int descriptor = ::open(located->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return path + " cannot be opened: " + std::strerror(errno);
  ::close(descriptor);
  return path + " is there now";
}

InputFile::InputFile(InputFile&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  Close();
}

Result<void> InputFile::Open(std::string_view dosPath) {
  Close();
  auto refused = [dosPath](int number) { return Failure{WhyNotOpened(dosPath, false), number}; };
  bool missingDirectory = false;
  struct stat info {};
  auto path = Locate(dosPath, missingDirectory, info);
  if (!path) return refused(missingDirectory ? kPathNotFound : kFileNotFound);
  if (!S_ISREG(info.st_mode)) return refused(kAccessDenied);
  // O_NONBLOCK keeps a FIFO swapped in after the check from holding us.
  descriptor_ = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor_ < 0) {
    switch (errno) {
      case ENOENT:
        return refused(kFileNotFound);
      case EMFILE:
      case ENFILE:
        return refused(kTooManyOpenFiles);
      default:
        return refused(kAccessDenied);
    }
  }
  return {};
}

Result<std::size_t> InputFile::Read(std::uint8_t* buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    ssize_t got = ::read(descriptor_, buffer + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{std::string("cannot be read: ") + std::strerror(errno), kReadPastEnd};
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

void InputFile::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

ReadBuffer::ReadBuffer(std::size_t size) {
  if (size == 0) return;
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  bytes_ = static_cast<std::uint8_t*>(mapped);
  size_ = size;
}

ReadBuffer::ReadBuffer(ReadBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ReadBuffer& ReadBuffer::operator=(ReadBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ReadBuffer::~ReadBuffer() {
  Release();
}

void ReadBuffer::Release() {
  if (bytes_ != nullptr) ::munmap(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

}  // namespace platform

namespace platform {

bool WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by whoever started us: wait until it takes more.
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace platform

#include "platform/files/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

std::optional<WriteStep> injected;

// True when the test seam wants this step to fail; the failure then looks
// like an input/output error from the system.
bool Injected(WriteStep step) {
  if (injected != step) return false;
  injected.reset();
  errno = EIO;
  return true;
}

Failure Refused(std::string_view what, const std::string& name, int error) {
  return Failure{std::string(what) + " " + name + ": " + std::strerror(error)};
}

// The file that a write must replace: a symbolic link is followed, so the link
// stays a link and the file it names gets the new bytes.
std::string TargetOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden names of the new files beside a target: .NAME.PID.N.tmp.
std::string TemporaryStem(const std::string& target, pid_t pid) {
  return DirectoryOf(target) + "/." + BaseOf(target) + "." + std::to_string(pid) + ".";
}

// Takes away what a writer that was killed left beside the target: a name of
// ours whose process is gone. A live writer's file, or one of a process that
// only took a dead one's number, stays.
void RemoveLeftovers(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  const std::string prefix = "." + BaseOf(target) + ".";
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos) continue;
    std::string_view pid = rest.substr(0, dot), number = rest.substr(dot + 1);
    auto digits = [](std::string_view t) {
      return !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == t.npos;
    };
    if (!digits(pid) || !digits(number)) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(std::string(pid)));
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

// A new file beside the target with no name yet, so that a writer killed
// before it is done leaves nothing; -1 where the file system has no such files.
int CreateUnnamed(const std::string& target) {
#ifdef O_TMPFILE
  // 0666 lets the umask decide a new file's permissions, as any editor does.
  return ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)target;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives an unnamed file a name; fails with EEXIST when the name is taken.
int LinkUnnamed(int descriptor, const std::string& name) {
  // Through /proc no privilege is needed, as AT_EMPTY_PATH would want.
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// A hidden name beside the target that no other writer is using.
int CreateTemporary(const std::string& target, std::string& name) {
  std::string stem = TemporaryStem(target, ::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(attempt) + ".tmp";
    // 0666 lets the umask decide a new file's permissions, as any editor does.
    int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int descriptor, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The new file takes the old one's mode and, where the system allows it, its
// owner and group: a file root edits for the BBS's user stays the BBS's.
bool KeepPermissions(int descriptor, const struct stat& old) {
  struct stat now {};
  if (::fstat(descriptor, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    // Only root may give a file away; anyone else keeps at least the group,
    // when they belong to it.
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid &&
        ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // The file is then the writer's, in the writer's group.
    }
  }
  // After the owner: a change of owner may clear the set-id bits.
  return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

// Puts the new file in place without ever replacing a file that appeared in
// the meantime.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without that rename: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

void SyncDirectory(const std::string& directory) {
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

void FailNextWriteAt(std::optional<WriteStep> step) {
  injected = step;
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes, bool replace) {
  const std::string target = TargetOf(path);
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !replace) return Failure{target + " already exists"};
  if (existed && !S_ISREG(old.st_mode)) return Failure{target + " is not a regular file"};

  RemoveLeftovers(target);
  std::string temporary;
  bool unnamed = false;
  int descriptor = -1;
  if (!Injected(WriteStep::kCreate)) {
    descriptor = CreateUnnamed(target);
    unnamed = descriptor >= 0;
    if (!unnamed) descriptor = CreateTemporary(target, temporary);
  }
  if (descriptor < 0) {
    return Refused("cannot create a new file in", DirectoryOf(target), errno);
  }
  auto fail = [&](std::string_view what) {
    int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return Refused(what, unnamed ? "the new file for " + target : temporary, error);
  };
  if (Injected(WriteStep::kWrite) || !WriteAll(descriptor, bytes)) return fail("cannot write");
  if (existed && (Injected(WriteStep::kKeepPermissions) || !KeepPermissions(descriptor, old))) {
    return fail("cannot set the permissions of");
  }
  if (Injected(WriteStep::kSync) || ::fsync(descriptor) != 0) return fail("cannot flush");

  int renamed = -1;
  if (unnamed && !Injected(WriteStep::kRename)) {
    if (!replace) {
      // A name of its own, only now that it is whole; a file that appeared
      // in the meantime is not replaced.
      renamed = LinkUnnamed(descriptor, target);
    } else {
      // A link cannot replace, so the whole file gets a hidden name for the
      // moment of the rename; a kill in that moment leaves it for the next
      // run to take away.
      for (int attempt = 0; attempt < 100 && renamed != 0; ++attempt) {
        temporary = TemporaryStem(target, ::getpid()) + std::to_string(attempt) + ".tmp";
        renamed = LinkUnnamed(descriptor, temporary);
        if (renamed != 0 && errno != EEXIST) break;
      }
      if (renamed != 0) temporary.clear();
      if (renamed == 0) renamed = ::rename(temporary.c_str(), target.c_str());
    }
  }
  int closed = ::close(descriptor);
  descriptor = -1;
  // An unnamed file was flushed before it got its name; only a named one
  // still depends on its close.
  if (closed != 0 && !unnamed) return fail("cannot close");
  if (!unnamed && !Injected(WriteStep::kRename)) {
    renamed =
        replace ? ::rename(temporary.c_str(), target.c_str()) : RenameNoReplace(temporary, target);
  }
  if (renamed != 0) {
    int error = errno;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    if (error == EEXIST) return Failure{target + " already exists"};
    return Refused("cannot rename the new file to", target, error);
  }
  SyncDirectory(DirectoryOf(target));
  return {};
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return Refused("cannot open", path, errno);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Failure{path + " is not a regular file"};
  }
  std::string bytes;
  char buffer[4096];
  while (true) {
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(descriptor);
      return Refused("cannot read", path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) {
      ::close(descriptor);
      return Failure{path + " is over " + std::to_string(limit) + " bytes"};
    }
  }
  ::close(descriptor);
  return bytes;
}

bool NameExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool NamesDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform

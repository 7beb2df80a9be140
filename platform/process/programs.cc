#include "platform/process/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindCompanionProgram(std::string_view name) {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    std::string beside = (self.parent_path() / name).string();
    if (IsExecutableFile(beside)) return beside;
  }
  const char* path = ::getenv("PATH");
  std::string_view directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = directories.find(':');
    std::string_view directory = directories.substr(0, colon);
    std::string candidate =
        (directory.empty() ? std::string(".") : std::string(directory)) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& directory, std::string& error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  struct sigaction ignore {
  }, savedInterrupt{}, savedQuit{};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &savedInterrupt);
  ::sigaction(SIGQUIT, &ignore, &savedQuit);
  auto restore = [&] {
    ::sigaction(SIGINT, &savedInterrupt, nullptr);
    ::sigaction(SIGQUIT, &savedQuit, nullptr);
  };

  // The child reports a failed chdir or exec through a pipe that a successful
  // exec closes, so no exit code of the program is mistaken for one.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    restore();
    return -1;
  }
  pid_t child = ::fork();
  if (child < 0) {
    error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    restore();
    return -1;
  }
  if (child == 0) {
    ::close(report[0]);
    ::sigaction(SIGINT, &savedInterrupt, nullptr);
    ::sigaction(SIGQUIT, &savedQuit, nullptr);
    int step = 0;
    if (::chdir(directory.c_str()) == 0) {
      step = 1;
      ::execv(program.c_str(), argv.data());
    }
    int failure[2] = {step, errno};
    if (::write(report[1], failure, sizeof failure) < 0) ::_exit(127);
    ::_exit(127);
  }
  ::close(report[1]);
  int failure[2] = {0, 0};
  ssize_t got;
  do {
    got = ::read(report[0], failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("cannot wait for ") + program + ": " + std::strerror(errno);
      restore();
      return -1;
    }
  }
  restore();
  if (got == static_cast<ssize_t>(sizeof failure)) {
    error = (failure[0] == 0 ? "cannot enter " + directory : "cannot run " + program) + ": " +
            std::strerror(failure[1]);
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

bool StandardStreamsAreTerminals() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

bool StandardInputAtEnd() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) return true;
  if (::isatty(STDIN_FILENO) == 1) return false;
  if (S_ISREG(info.st_mode)) {
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    return at >= 0 && at >= info.st_size;
  }
  if (S_ISCHR(info.st_mode)) {
    // /dev/null, character device 1:3 on Linux, never has a byte to give.
    return info.st_rdev == ::makedev(1, 3);
  }
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) != 1) return false;  // nothing yet; more may come
    int waiting = 0;
    if ((in.revents & POLLIN) && ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
      return false;
    }
    return (in.revents & (POLLHUP | POLLIN)) != 0;
  }
  return false;
}

std::optional<std::string> MakeTemporaryDirectory(std::string& error) {
  std::error_code failed;
  std::filesystem::path base = std::filesystem::temp_directory_path(failed);
  if (failed) base = "/tmp";
  std::string pattern = (base / "brinvale-config.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a directory in " + base.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return pattern;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace platform

#include "platform/process/line_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::optional<int> ReapWithin(pid_t pid, int milliseconds) {
  for (int waited = 0;; waited += 10) {
    if (std::optional<int> code = ProgramEnded(pid)) return code;
    if (waited >= milliseconds) return std::nullopt;
    // A child's end raises no descriptor here, so the grace is waited out in
    // short sleeps; it lasts a fraction of a second, once per hang-up.
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

Result<LineProgram> StartLineProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& directory) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return Failure{std::string("cannot make a line for the program: ") + std::strerror(errno)};
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // A failed exec reports its errno through this pipe, closed on a good exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return Failure{std::string("cannot start the program: ") + std::strerror(errno)};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    for (int fd : {pair[0], pair[1], report[0], report[1]}) ::close(fd);
    return Failure{std::string("cannot start the program: ") + std::strerror(error)};
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    if (::dup2(pair[1], 0) < 0 || ::dup2(pair[1], 1) < 0 || null < 0 || ::dup2(null, 2) < 0 ||
        (!directory.empty() && ::chdir(directory.c_str()) != 0)) {
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::execvp(argv[0], argv.data());
    const int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so the group exists before any signal
  ::close(pair[1]);
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    ::close(pair[0]);
    (void)ReapWithin(pid, 1000);
    return Failure{"cannot run " + program + ": " + std::strerror(error)};
  }
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  return LineProgram{pid, pair[0]};
}

std::string ReadFromProgram(int descriptor, std::size_t limit, bool& ended) {
  std::string bytes(limit, '\0');
  ssize_t got;
  do {
    got = ::read(descriptor, bytes.data(), limit);
  } while (got < 0 && errno == EINTR);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

bool WriteToProgram(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{descriptor, POLLOUT, 0};
      if (::poll(&room, 1, 1000) < 0 && errno != EINTR) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::optional<int> ProgramEnded(pid_t pid) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, WNOHANG);
  if (got == pid) return CodeOf(status);
  if (got < 0 && errno == ECHILD) return -1;
  return std::nullopt;
}

int EndProgram(pid_t pid, bool hungUp, int graceMs) {
  for (int sig : {SIGHUP, SIGTERM}) {
    if (sig == SIGHUP && !hungUp) continue;
    ::kill(-pid, sig);
    ::kill(pid, sig);
    if (std::optional<int> code = ReapWithin(pid, graceMs)) return *code;
  }
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return CodeOf(status);
}

void CloseProgramLine(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace platform

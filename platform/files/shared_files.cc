#include "platform/files/shared_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

Failure Because(const std::string& what) {
  return Failure{what + ": " + std::strerror(errno)};
}

// Only there to interrupt a blocked flock, and to tell its own interruption
// from a signal's that the door must act on (a hang-up, a termination).
volatile sig_atomic_t alarm_rang = 0;
void Interrupt(int) {
  alarm_rang = 1;
}

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

Result<int> OpenLockFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (descriptor < 0) return Because("cannot open the lock file " + path);
  return descriptor;
}

Result<bool> TryLockFile(int descriptor) {
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return Because("cannot lock");
  }
}

Result<bool> LockFileWithin(int descriptor, int milliseconds) {
  auto first = TryLockFile(descriptor);
  if (!first || *first || milliseconds <= 0) return first;
  const std::int64_t end = NowMs() + milliseconds;
  struct sigaction alarm {};
  alarm.sa_handler = &Interrupt;
  sigemptyset(&alarm.sa_mask);
  alarm.sa_flags = 0;  // no SA_RESTART: the alarm must end the blocked flock
  struct sigaction before {};
  ::sigaction(SIGALRM, &alarm, &before);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, SIGALRM);
  sigset_t mask;
  ::pthread_sigmask(SIG_UNBLOCK, &unblocked, &mask);
  Result<bool> taken = false;
  for (;;) {
    const std::int64_t left = end - NowMs();
    if (left <= 0) break;
    // The alarm repeats every 10 ms after the first, so one that rang just
    // before the flock began cannot leave it blocked for ever.
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(left / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>((left % 1000) * 1000);
    timer.it_interval.tv_usec = 10000;
    alarm_rang = 0;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    if (::flock(descriptor, LOCK_EX) == 0) {
      taken = true;
      break;
    }
    if (errno != EINTR) {
      taken = Because("cannot lock");
      break;
    }
    // Another signal: the wait ends so the door can act on it at once.
    if (!alarm_rang) {
      taken = Failure{"a signal came while waiting for the lock"};
      break;
    }
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  return taken;
}

void CloseLockFile(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

Result<void> ReplaceFile(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> serial{0};
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temporary = directory + "." + name + "." + std::to_string(::getpid()) + "." +
                                std::to_string(serial++) + ".tmp";
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (descriptor < 0) return Because("cannot create " + temporary);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t written = ::write(descriptor, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Failure failure = Because("cannot write " + temporary);
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return failure;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(descriptor) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    Failure failure = Because("cannot replace " + path);
    ::unlink(temporary.c_str());
    return failure;
  }
  return {};
}

}  // namespace platform

#pragma once

// Runs the built door in a child process and plays the caller on a socket,
// with the faults a real line has: a caller who hangs up part-way, one who
// floods the line, a door run as an ordinary user. Safe to use from several
// threads at once (no test assertions inside; everything is in the result),
// so a test can run many doors side by side.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vterm_screen.h"

namespace door_process {

inline const std::string kPressEnter = "Press Enter to Continue";
inline const std::string kPause = "PAUSE";

struct Options {
  std::vector<std::string> arguments{"node1", "--dump-screen"};
  bool answerPrompts = true;
  // The caller hangs up once this many bytes of output have reached it.
  std::optional<std::size_t> hangUpAfter;
  // Stop reading instead of closing, as a half-closed connection does: the
  // door can still read the key but its next write meets a broken pipe.
  bool shutDownOnHangUp = false;
  // Sent, as fast as the door takes it, from the first prompt on, instead of
  // answering prompts one by one.
  std::string flood;
  // Shrinks the line's buffers to about this many bytes, so the door is still
  // writing, not done, when the caller reads slowly or hangs up.
  std::optional<int> lineBuffer;
  // Run as this user and group (the test must be root to ask for it).
  std::optional<std::pair<uid_t, gid_t>> user;
  int secondsAllowed = 30;
};

struct Result {
  std::string setupError;  // empty when the run could be made at all
  bool timedOut = false;   // killed at the deadline: a hang
  int exitCode = -1;       // -1 when a signal ended it
  int signal = 0;
  std::string callerBytes;
  std::string localScreen;  // standard error: the banner lines and the page dump
  int prompts = 0;
  // From the caller hanging up to the door's end.
  double secondsAfterHangUp = -1;
  std::size_t floodTaken = 0;  // bytes of the flood the line accepted
  long maxRssKb = 0;
};

inline bool Send(int descriptor, const char* bytes, std::size_t size) {
  return ::send(descriptor, bytes, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

inline Result Run(const std::string& binary, const std::string& directory, const Options& options) {
  using Clock = std::chrono::steady_clock;
  Result result;
  int caller[2];
  int errors[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller) != 0 ||
      ::pipe2(errors, O_CLOEXEC) != 0) {
    result.setupError = "no socket or pipe";
    return result;
  }
  if (options.lineBuffer) {
    int size = *options.lineBuffer;
    ::setsockopt(caller[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(caller[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  std::vector<std::string> words = options.arguments;
  words.insert(words.begin(), binary);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) {
    result.setupError = "no fork";
    return result;
  }
  if (child == 0) {
    // A parent that ignores SIGPIPE would hand that on through exec and hide
    // a door that dies of it.
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(caller[1], 0);
    ::dup2(caller[1], 1);
    ::dup2(errors[1], 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (options.user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.user->second) != 0 ||
          ::setuid(options.user->first) != 0) {
        ::_exit(125);
      }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(caller[1]);
  ::close(errors[1]);
  int line = caller[0];
  const auto deadline = Clock::now() + std::chrono::seconds(options.secondsAllowed);
  std::optional<Clock::time_point> hungUp;
  bool lineOpen = true, errorsOpen = true, flooding = false;
  std::size_t searched = 0;
  while (errorsOpen || lineOpen) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    short lineEvents = POLLIN;
    if (flooding) lineEvents |= POLLOUT;
    pollfd fds[2] = {{lineOpen ? line : -1, lineEvents, 0},
                     {errorsOpen ? errors[0] : -1, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
    char buffer[65536];
    if (fds[1].revents) {
      ssize_t got = ::read(errors[0], buffer, sizeof buffer);
      if (got > 0) {
        result.localScreen.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        errorsOpen = false;  // the door has ended (or closed standard error)
      }
    }
    if (!lineOpen) continue;
    if (flooding && (fds[0].revents & POLLOUT)) {
      std::size_t chunk = std::min<std::size_t>(options.flood.size() - result.floodTaken, 65536);
      ssize_t sent = ::send(line, options.flood.data() + result.floodTaken, chunk,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) result.floodTaken += static_cast<std::size_t>(sent);
      if ((sent < 0 && errno != EAGAIN && errno != EINTR) ||
          result.floodTaken == options.flood.size()) {
        flooding = false;
      }
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    std::size_t room = sizeof buffer;
    if (options.hangUpAfter)
      room = std::min(room, *options.hangUpAfter - result.callerBytes.size());
    ssize_t got = room == 0 ? 0 : ::read(line, buffer, room);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      if (room != 0) {
        lineOpen = false;
        continue;
      }
    } else {
      result.callerBytes.append(buffer, static_cast<std::size_t>(got));
    }
    const bool hangingUp = options.hangUpAfter && result.callerBytes.size() >= *options.hangUpAfter;
    // A line that stops reading does so before the last key goes out, so the
    // door's answer to that key is sure to meet the broken pipe.
    if (hangingUp && options.shutDownOnHangUp) ::shutdown(line, SHUT_RD);
    // Each prompt that has arrived whole is answered, once.
    while (true) {
      std::size_t pause = result.callerBytes.find(kPause, searched);
      std::size_t enter = result.callerBytes.find(kPressEnter, searched);
      std::size_t at = std::min(pause, enter);
      if (at == std::string::npos) break;
      searched = at + (at == pause ? kPause.size() : kPressEnter.size());
      ++result.prompts;
      if (!options.flood.empty()) {
        flooding = result.floodTaken < options.flood.size();
      } else if (options.answerPrompts) {
        Send(line, "\r", 1);
      }
    }
    if (hangingUp) {
      // A line that stops reading stays open until the door ends: closing it
      // with output unread would turn the door's broken pipe into a reset.
      if (!options.shutDownOnHangUp) {
        ::close(line);
        line = -1;
      }
      lineOpen = false;
      hungUp = Clock::now();
    }
  }
  if (line >= 0) ::close(line);
  ::close(errors[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (hungUp) {
    result.secondsAfterHangUp = std::chrono::duration<double>(Clock::now() - *hungUp).count();
  }
  result.maxRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// The caller's screen each time a prompt had just been shown, row by row.
inline std::vector<std::vector<std::string>> ScreensAtPrompts(const std::string& callerBytes) {
  std::vector<std::vector<std::string>> screens;
  TerminalScreen screen;
  std::size_t fed = 0, searched = 0;
  while (true) {
    std::size_t pause = callerBytes.find(kPause, searched);
    std::size_t enter = callerBytes.find(kPressEnter, searched);
    std::size_t at = std::min(pause, enter);
    if (at == std::string::npos) break;
    searched = at + (at == pause ? kPause.size() : kPressEnter.size());
    screen.Feed(std::string_view(callerBytes).substr(fed, searched - fed));
    fed = searched;
    std::vector<std::string> rows;
    for (int row = 1; row <= TerminalScreen::kRows; ++row) rows.push_back(screen.RowText(row));
    screens.push_back(rows);
  }
  return screens;
}

// What a file in a node looks like from outside: kind, bytes and time of the
// last change. The bytes of anything but a regular file are never read.
struct FileState {
  std::string kind;
  std::string bytes;
  std::int64_t mtimeNs = 0;
  unsigned mode = 0;
  bool operator==(const FileState&) const = default;
};

inline std::map<std::string, FileState> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, FileState> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    FileState state;
    state.mtimeNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.mode = info.st_mode;
    if (S_ISREG(info.st_mode)) {
      state.kind = "file";
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      state.bytes = bytes.str();
    } else if (S_ISLNK(info.st_mode)) {
      state.kind = "link to " + std::filesystem::read_symlink(it->path(), error).string();
    } else if (S_ISDIR(info.st_mode)) {
      state.kind = "directory";
    } else {
      state.kind = "other";
    }
    files[it->path().lexically_relative(root).string()] = state;
  }
  return files;
}

}  // namespace door_process

/*
 * Starts a program by fork and exec with its descriptors wired as a Launch asks, and plays the far
 * end of them from a single poll loop. Pump is the centre: it reads the caller's line, standard
 * error and the sysop's terminal into growing strings, and sends queued bytes as room appears. The
 * waiting methods call it in slices until a condition holds, a deadline passes or the outputs
 * close. Finish then kills the program if need be, reaps it and records its status, so the results
 * are complete after that call. Run plays a whole scripted Conversation over one Process, and
 * Command is a short form of it.
 */
#include "tests/support/program_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/pty_terminal.h"
#include "tests/support/vterm_screen.h"

extern char** environ;

namespace program_run {

namespace {

// The -1 left behind makes a second call harmless, and the fail paths, Finish and the destructor
// all lean on that.
void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// In the child: `from` becomes `to`, open across exec.
void Place(int from, int to) {
  // dup2 gives a copy without close-on-exec, but onto the same number it does nothing and the flag
  // would stay. Clearing it by hand keeps the descriptor open in the program.
  if (from == to) {
    ::fcntl(to, F_SETFD, 0);
  } else {
    ::dup2(from, to);
  }
}

// The parent's environment with the launch's changes, made before the fork
// so that the child, perhaps one of many threads' children, only execs.
std::vector<std::string> Environment(const std::vector<std::string>& changes, bool alone) {
  std::vector<std::string> variables;
  for (char** entry = environ; !alone && *entry; ++entry) variables.emplace_back(*entry);
  for (const std::string& change : changes) {
    // A NAME alone has no '=', so find gives npos and substr takes the whole string.
    const std::string name = change.substr(0, change.find('='));
    // Matching the name with its '=' keeps longer names apart: a change to TERM leaves
    // TERMINFO=... alone. The old entry goes first, so "TERM=ansi" replaces "TERM=vt100" rather
    // than standing beside it.
    std::erase_if(variables, [&](const std::string& v) {
      return v.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos) variables.push_back(change);
  }
  return variables;
}

// The pointers lead into the strings of `words`, which must outlive them and not be changed until
// exec. The closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

int OpenDevice(const char* path) {
  return ::open(path, O_RDWR | O_CLOEXEC);
}

}  // namespace

// A failed setup returns early with setupError_ set and child_ still -1 or failed. The object is
// complete even so, and its destructor closes whatever parent ends were already stored.
Process::Process(const Launch& launch) {
  // The child's ends of its descriptors; all close on exec but those placed.
  int childIn = -1, childOut = -1, childLine = -1, childErrors = -1;
  // Closes the child's ends alone; the parent's ends are in members and wait for the destructor.
  auto fail = [&](const char* what) {
    setupError_ = what;
    CloseIfOpen(childIn);
    CloseIfOpen(childOut);
    CloseIfOpen(childLine);
    CloseIfOpen(childErrors);
  };
  switch (launch.line) {
    case Line::kSocket: {
      int ends[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fail("no socket");
        return;
      }
      caller_ = ends[0];
      childLine = ends[1];
      if (launch.lineBuffer) {
        int size = *launch.lineBuffer;
        ::setsockopt(childLine, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
      }
      break;
    }
    case Line::kTerminal: {
      PtyEnds ends = OpenPtyEnds();
      if (ends.device < 0) {
        fail("no pseudo-terminal");
        return;
      }
      caller_ = ends.master;
      childLine = ends.device;
      // This BBS passes output through untranslated; the door keeps the
      // terminal's output processing as the BBS set it.
      termios settings{};
      if (::tcgetattr(childLine, &settings) == 0) {
        // Without ONLCR a "\n" from the program reaches the caller as that one byte, not as
        // "\r\n".
        settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        ::tcsetattr(childLine, TCSANOW, &settings);
      }
      break;
    }
    case Line::kPipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("no pipe");
        return;
      }
      caller_ = ends[0];
      childOut = ends[1];
      childIn = OpenDevice("/dev/null");
      break;
    }
    case Line::kPipes: {
      int out[2], in[2];
      if (::pipe2(out, O_CLOEXEC) != 0) {
        fail("no pipe");
        return;
      }
      if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        // The first pipe is not yet in childOut or caller_, so neither fail nor the destructor
        // would close it; hence the two closes by hand.
        fail("no pipe");
        return;
      }
      caller_ = out[0];
      childOut = out[1];
      childIn = in[0];
      input_writer_ = in[1];
      keys_on_pipe_ = true;
      break;
    }
    case Line::kNone:
      childIn = OpenDevice("/dev/null");
      childOut = OpenDevice("/dev/null");
      // There is no line whose end could be waited for, so Open goes by standard error alone.
      caller_owned_ = false;
      break;
    case Line::kGiven:
      // A copy numbered 3 or higher cannot be overwritten when the child fills 0, 1 and 2. Being a
      // copy, it can be closed here while the test's own stays open.
      childLine = launch.givenLine < 0 ? -1 : ::fcntl(launch.givenLine, F_DUPFD_CLOEXEC, 3);
      if (childLine < 0) {
        fail("no descriptor given for the line");
        return;
      }
      caller_owned_ = false;
      break;
  }
  caller_open_ = caller_ >= 0;
  // A socket, terminal or given descriptor serves both ways, so input and output are two copies of
  // it. childLine itself is kept for standard error, which may want a third.
  if (childLine >= 0 && !launch.lineDescriptor) {
    childIn = ::fcntl(childLine, F_DUPFD_CLOEXEC, 3);
    childOut = ::fcntl(childLine, F_DUPFD_CLOEXEC, 3);
  } else if (launch.lineDescriptor) {
    CloseIfOpen(childIn);
    CloseIfOpen(childOut);
    childIn = OpenDevice("/dev/null");
    childOut = OpenDevice("/dev/null");
  }
  // The choices from here on replace what the line put in place, and a later one wins: with both
  // standardInput and inputFromNull set, the program reads /dev/null.
  if (launch.standardInput) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      fail("no pipe");
      return;
    }
    // The bytes go in before the fork, when nothing reads the pipe yet, so they have to fit in
    // what it can hold.
    const std::string& bytes = *launch.standardInput;
    if (::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ::close(ends[0]);
      ::close(ends[1]);
      {
        fail("no room in the pipe");
        return;
      }
    }
    CloseIfOpen(childIn);
    childIn = ends[0];
    input_writer_ = ends[1];
  }
  if (launch.inputFromNull) {
    CloseIfOpen(childIn);
    childIn = OpenDevice("/dev/null");
  }
  if (launch.outputFull) {
    CloseIfOpen(childOut);
    // Writes to /dev/full fail with ENOSPC, as on a full disk.
    childOut = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  if (launch.outputFile) {
    CloseIfOpen(childOut);
    childOut = ::open(launch.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  if (launch.errorsOnLine) {
    childErrors = ::fcntl(childLine, F_DUPFD_CLOEXEC, 3);
  } else {
    // The program holds the writing end for as long as it runs, unless it closes it, so the end of
    // this pipe is what tells Pump that the program has gone.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      fail("no pipe");
      return;
    }
    errors_ = ends[0];
    childErrors = ends[1];
  }
  // The device, file and copy calls above are not checked one by one; a failure in any that was
  // still in use shows here as -1.
  if (childIn < 0 || childOut < 0 || childErrors < 0) {
    fail("no descriptor");
    return;
  }
  // This descriptor stays the test's own: the destructor does not close it.
  sysop_ = launch.sysopTerminal;
  caller_tail_ = launch.callerTail;
  on_sysop_output_ = launch.onSysopOutput;

  // All strings and pointer lists are built before the fork, since allocating in the child of a
  // threaded process could wait for ever on a lock another thread held. The program's name goes in
  // before Pointers is called, because an insert moves the strings.
  std::vector<std::string> words = launch.arguments;
  words.insert(words.begin(), launch.program);
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> variables = Environment(launch.environment, launch.environmentAlone);
  std::vector<char*> envp = Pointers(variables);
  // A bare name is looked up along the PATH of the test process, not one set in
  // launch.environment. A relative path with a slash is resolved after the chdir, so from
  // launch.directory.
  const bool searchPath = launch.program.find('/') == std::string::npos;
  const std::string directory = launch.directory.string();

  child_ = ::fork();
  if (child_ < 0) {
    fail("no fork");
    return;
  }
  if (child_ == 0) {
    // A parent that ignores SIGPIPE would hand that on through exec and hide
    // a program that dies of it.
    ::signal(SIGPIPE, SIG_DFL);
    Place(childErrors, 2);
    Place(childIn, 0);
    Place(childOut, 1);
    // Placed after the standard three, whose numbers it may not disturb; childLine still has its
    // own number until exec.
    if (launch.lineDescriptor) Place(childLine, *launch.lineDescriptor);
    if (launch.closeStandardInput) ::close(0);
    if (launch.prepareChild && !launch.prepareChild()) ::_exit(kNotPrepared);
    // Each step that can fail has its own status: kNotPrepared for prepareChild, 126 for the
    // directory, 125 for the user and groups, 127 for the exec. A program may of course end with
    // the same numbers itself.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (launch.user) {
      // Groups first, then the group, then the user: after setuid has given up root the other two
      // would be refused.
      if (::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
          ::setgid(launch.user->second) != 0 || ::setuid(launch.user->first) != 0) {
        ::_exit(125);
      }
    }
    if (searchPath) {
      ::execvpe(argv[0], argv.data(), envp.data());
    } else {
      ::execve(argv[0], argv.data(), envp.data());
    }
    ::_exit(127);
  }
  // A copy of the child's end left open here would keep the pipe or socket alive after the
  // program's exit, and the reads would never see its end.
  CloseIfOpen(childIn);
  CloseIfOpen(childOut);
  CloseIfOpen(childLine);
  CloseIfOpen(childErrors);
}

Process::~Process() {
  // After a reap the kernel may give the number to another process, so a reaped child must not be
  // signalled.
  if (child_ > 0 && !reaped_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  CloseIfOpen(caller_);
  CloseIfOpen(errors_);
  CloseIfOpen(input_writer_);
}

// Takes the descriptor over: it is closed by CloseCaller, by the next adoption or by the
// destructor. caller_owned_ says just whether Open waits for the line's end, not who closes it.
void Process::AdoptCaller(int descriptor) {
  CloseIfOpen(caller_);
  caller_ = descriptor;
  caller_open_ = descriptor >= 0;
  caller_owned_ = false;
}

// True means the line took every byte in one call; a partial write gives false and is not carried
// on.
bool Process::Send(std::string_view bytes) const {
  // On pipes the keys go in by a pipe of their own.
  if (keys_on_pipe_) {
    if (input_writer_ < 0) return false;
    return ::write(input_writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  if (caller_ < 0) return false;
  // A program that has already gone must not take the test down with SIGPIPE.
  ssize_t sent = ::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // A pseudo-terminal's master is no socket, so send refuses it and write does the work.
  if (sent < 0 && errno == ENOTSOCK) sent = ::write(caller_, bytes.data(), bytes.size());
  return sent == static_cast<ssize_t>(bytes.size());
}

void Process::CloseCaller() {
  CloseIfOpen(caller_);
  // On two pipes the program sees the end of its input only when the key pipe closes as well.
  if (keys_on_pipe_) CloseIfOpen(input_writer_);
  caller_open_ = false;
}

void Process::ShutDownCaller(int how) {
  if (caller_ >= 0) ::shutdown(caller_, how);
  // Stopping the sending side leaves the answers readable. With any other direction reading is
  // over, and Open no longer waits for the line although the descriptor is still there.
  if (how != SHUT_WR) caller_open_ = false;
}

// Nothing goes out here; Pump sends the bytes piece by piece. A new call drops what was left of
// the old queue and starts the count in Sent afresh.
void Process::SendWhileReading(std::string bytes) {
  queued_ = std::move(bytes);
  queued_sent_ = 0;
  queue_active_ = !queued_.empty();
}

void Process::Signal(int number) const {
  if (child_ > 0 && !reaped_) ::kill(child_, number);
}

void Process::ReadCaller() {
  char buffer[65536];
  std::size_t room = sizeof buffer;
  // With a limit of 100 and 90 bytes held, at most 10 are read. At the limit the method returns
  // before read, since a read of 0 bytes gives 0 and would look like the line's end.
  if (caller_limit_) room = std::min(room, *caller_limit_ - callerBytes.size());
  if (room == 0) return;
  ssize_t got = ::read(caller_, buffer, room);
  if (got > 0) {
    callerBytes.append(buffer, static_cast<std::size_t>(got));
    caller_total_ += static_cast<std::size_t>(got);
    // Trimming waits until twice the tail is held, so the costly erase is rare. With a tail of
    // 1000 and 2001 bytes held, 1001 are dropped, and a searched_ of 1500 becomes 499 to mark the
    // same place.
    if (caller_tail_ && callerBytes.size() > 2 * *caller_tail_) {
      const std::size_t dropped = callerBytes.size() - *caller_tail_;
      callerBytes.erase(0, dropped);
      searched_ = searched_ > dropped ? searched_ - dropped : 0;
    }
  } else if (got == 0 || errno != EINTR) {
    // A pseudo-terminal's master reports a closed far side as the error EIO, not as 0, so errors
    // other than EINTR count as the end too.
    caller_open_ = false;  // the line has gone from the program's side
  }
}

void Process::ReadErrors() {
  char buffer[65536];
  ssize_t got = ::read(errors_, buffer, sizeof buffer);
  if (got > 0) {
    localScreen.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    CloseIfOpen(errors_);  // the program has ended (or closed standard error)
  }
}

// Loops until read has nothing more to give, so sysop_ has to be non-blocking for this to return
// while the terminal is still open. Its end is not recorded, and Open takes no account of it.
void Process::ReadSysop() {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(sysop_, buffer, sizeof buffer);
    if (got <= 0) break;
    sysopBytes.append(buffer, static_cast<std::size_t>(got));
    if (on_sysop_output_) on_sysop_output_(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

void Process::SendQueued() {
  std::size_t chunk = std::min<std::size_t>(queued_.size() - queued_sent_, 65536);
  // A send that waited for room could lock both sides, the program blocked on output that nobody
  // reads. MSG_DONTWAIT gives EAGAIN instead, and Pump goes back to reading.
  ssize_t sent = ::send(caller_, queued_.data() + queued_sent_, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent > 0) queued_sent_ += static_cast<std::size_t>(sent);
  // Any other error ends the queue for good, while queued_sent_ keeps the count of what was taken.
  if ((sent < 0 && errno != EAGAIN && errno != EINTR) || queued_sent_ == queued_.size()) {
    queue_active_ = false;
  }
}

// True means that the outputs were still open when the call began, not that something arrived; a
// timeout and an interrupted poll give true as well.
bool Process::Pump(int timeoutMs) {
  if (!Open()) return false;
  const bool reading = caller_open_ && !(caller_limit_ && callerBytes.size() >= *caller_limit_);
  short callerEvents = reading ? POLLIN : 0;
  if (queue_active_ && caller_open_) callerEvents |= POLLOUT;
  // poll passes over a descriptor of -1. It reports a hang-up even when no events are asked for,
  // so a line at its byte limit must be left out or each call would return at once.
  pollfd fds[3] = {{callerEvents != 0 ? caller_ : -1, callerEvents, 0},
                   {errors_, POLLIN, 0},
                   {sysop_, POLLIN, 0}};
  if (::poll(fds, 3, timeoutMs) <= 0) return true;
  if (fds[2].revents & POLLIN) ReadSysop();
  // The end of the pipe can come as POLLHUP without POLLIN, and it takes a read to notice it and
  // close errors_.
  if (fds[1].revents) ReadErrors();
  if (queue_active_ && (fds[0].revents & POLLOUT)) SendQueued();
  if (reading && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadCaller();
  return true;
}

// The condition is tested before the first read, so output already held can satisfy it without
// waiting. Each Pump gets at most 1000 ms: with 2500 ms left, a silent program is looked at in
// slices of 1000, 1000 and about 500.
bool Process::WaitFor(const std::function<bool()>& done, Clock::duration allowed) {
  const auto deadline = Clock::now() + allowed;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !Pump(static_cast<int>(std::min<long long>(left.count(), 1000)))) {
      return done();
    }
  }
  return true;
}

bool Process::WaitForText(const std::string& text, Clock::duration allowed) {
  std::size_t at = std::string::npos;
  bool found = WaitFor(
      [&] { return (at = callerBytes.find(text, searched_)) != std::string::npos; }, allowed);
  // The next search starts after this match, so two calls with the same text need it to appear
  // twice. On failure the place stays as it was.
  if (found) searched_ = at + text.size();
  return found;
}

std::string Process::WaitForFirstOf(const std::vector<std::string>& texts,
                                    Clock::duration allowed) {
  std::size_t at = std::string::npos;
  const std::string* first = nullptr;
  auto find = [&] {
    at = std::string::npos;
    for (const std::string& text : texts) {
      const std::size_t found = callerBytes.find(text, searched_);
      // npos is the largest size_t, so a text that is missing never wins. Of two texts starting at
      // the same place, the one earlier in the list is kept.
      if (found < at) {
        at = found;
        first = &text;
      }
    }
    return at != std::string::npos;
  };
  if (!WaitFor(find, allowed)) return {};
  searched_ = at + first->size();
  return *first;
}

// Counts from the start of callerBytes whatever searched_ says, so `count` is a total and not a
// number of further prompts. Prompts trimmed away by callerTail no longer count.
bool Process::WaitForPrompts(std::size_t count, Clock::duration allowed) {
  return WaitFor(
      [&] {
        std::size_t seen = 0;
        for (std::size_t at = callerBytes.find(kPressEnter); at != std::string::npos;
             at = callerBytes.find(kPressEnter, at + kPressEnter.size())) {
          ++seen;
        }
        return seen >= count;
      },
      allowed);
}

void Process::DrainWithoutWaiting() {
  while (caller_open_) {
    pollfd in{caller_, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) break;
    std::size_t before = callerBytes.size();
    ReadCaller();
    // No growth means the line ended or the byte limit is reached; poll would go on reporting
    // unread bytes and the loop would not stop.
    if (callerBytes.size() == before) break;
  }
  if (sysop_ >= 0) ReadSysop();
}

bool Process::Finish(Clock::duration allowed) {
  if (child_ <= 0 || reaped_) return false;
  // A condition that never holds makes WaitFor read until the outputs close or the time is up.
  WaitFor([] { return false; }, allowed);
  // Being in time is judged by the outputs having closed, not by the exit itself, which wait4 then
  // waits for.
  const bool inTime = !Open();
  if (!inTime) ::kill(child_, SIGKILL);
  // What the caller was sent last, on a line the program's end does not close.
  DrainWithoutWaiting();
  int status = 0;
  // wait4 gives the usage for this child, where getrusage would add up all the children of a test
  // that runs many.
  rusage usage{};
  ::wait4(child_, &status, 0, &usage);
  reaped_ = true;
  if (sysop_ >= 0) ReadSysop();
  CloseIfOpen(input_writer_);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  cpu_seconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  max_rss_kb_ = usage.ru_maxrss;
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal = WTERMSIG(status);
  return inTime;
}

// The address is zeroed, so the port asked for is 0 and the kernel picks a free one; getsockname
// reads it back. A failure at any step closes the socket, and Ready gives false.
Listener::Listener(int family) {
  socket_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    size = sizeof *in6;
  }
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(socket_, 1) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    Close();
    return;
  }
  port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                  : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// The descriptor returned is the test's to close. After Close the poll has nothing to watch, so
// the call takes the full 20 s before giving -1.
int Listener::Accept() const {
  pollfd in{socket_, POLLIN, 0};
  if (::poll(&in, 1, 20000) != 1) return -1;
  return ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
}

void Listener::Close() {
  CloseIfOpen(socket_);
}

Outcome Run(const Launch& launch, const Conversation& talk) {
  Outcome outcome;
  Process process(launch);
  if (!process.SetupError().empty()) {
    outcome.setupError = process.SetupError();
    return outcome;
  }
  if (!talk.keysAtStart.empty() && !process.Send(talk.keysAtStart)) {
    outcome.setupError = "the keys could not be sent";
  }
  // The limit makes the hang-up exact: Pump stops reading at that byte even if more has arrived.
  if (talk.hangUpAfter) process.LimitCallerBytes(*talk.hangUpAfter);
  const auto deadline = Clock::now() + std::chrono::seconds(talk.secondsAllowed);
  std::optional<Clock::time_point> hungUp;
  bool listening = true, flooded = false;
  std::size_t searched = 0;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      outcome.timedOut = true;
      break;
    }
    if (!process.Pump(static_cast<int>(std::min<long long>(left.count(), 1000)))) break;
    // Once the caller has gone the pumping goes on, to drain standard error and to see the program
    // end.
    if (!listening) continue;
    const std::string& bytes = process.callerBytes;
    const bool hangingUp = talk.hangUpAfter && bytes.size() >= *talk.hangUpAfter;
    // A line that stops reading does so before the last key goes out, so the
    // program's answer to that key is sure to meet the broken pipe.
    if (hangingUp && talk.shutDownOnHangUp) process.ShutDownCaller(SHUT_RD);
    // Each prompt that has arrived whole is answered, once.
    while (listening) {
      // The earliest prompt of any kind is taken first, so answers go out in the order the prompts
      // were shown. One cut off by a read, such as "Press Ent", is not matched, and as `searched`
      // has not moved it is found when the rest arrives.
      std::size_t at = std::string::npos;
      const std::string* prompt = nullptr;
      for (const std::string& text : talk.prompts) {
        std::size_t found = bytes.find(text, searched);
        if (found < at) {
          at = found;
          prompt = &text;
        }
      }
      if (!prompt) break;
      searched = at + prompt->size();
      const int index = outcome.prompts++;
      if (!talk.flood.empty()) {
        // The flood is queued at the first prompt; later prompts are still counted but get no
        // answer.
        if (!flooded) process.SendWhileReading(talk.flood);
        flooded = true;
        continue;
      }
      Reply reply = talk.atPrompt ? talk.atPrompt(index, *prompt, process) : Reply::kEnter;
      if (reply == Reply::kEnter) process.Send(talk.enter);
      if (reply == Reply::kHangUp) {
        process.ShutDownCaller(SHUT_RDWR);
        listening = false;
      }
    }
    if (hangingUp) {
      // A line that stops reading stays open until the program ends: closing
      // it with output unread would turn the broken pipe into a reset.
      if (!talk.shutDownOnHangUp) process.CloseCaller();
      listening = false;
      hungUp = Clock::now();
    }
  }
  // No time is allowed here because the loop has used it: either the outputs have closed and the
  // program is just reaped, or the deadline passed and it is killed.
  process.Finish(std::chrono::seconds(0));
  if (hungUp) {
    outcome.secondsAfterHangUp = std::chrono::duration<double>(Clock::now() - *hungUp).count();
  }
  outcome.exitCode = process.exitCode;
  outcome.signal = process.signal;
  outcome.callerBytes = std::move(process.callerBytes);
  outcome.localScreen = std::move(process.localScreen);
  outcome.sysopBytes = std::move(process.sysopBytes);
  outcome.floodTaken = process.Sent();
  outcome.maxRssKb = process.MaxRssKb();
  outcome.cpuSeconds = process.CpuSeconds();
  return outcome;
}

// Runs under the default Conversation, so a command still going after 30 s is killed and its
// status is 137, which is 128 and SIGKILL's 9.
std::pair<int, std::string> Command(const std::vector<std::string>& argv) {
  if (argv.empty()) return {-1, ""};
  Launch launch;
  launch.program = argv.front();
  launch.arguments.assign(argv.begin() + 1, argv.end());
  launch.line = Line::kPipe;
  Outcome outcome = Run(launch);
  if (!outcome.setupError.empty()) return {-1, ""};
  return {outcome.Status(), outcome.callerBytes};
}

// One screen is fed throughout, so each picture holds what earlier output left standing. Bytes
// after the last prompt are not shown in any.
std::vector<std::vector<std::string>> ScreensAtPrompts(const std::string& callerBytes) {
  std::vector<std::vector<std::string>> screens;
  TerminalScreen screen;
  std::size_t fed = 0, searched = 0;
  while (true) {
    std::size_t pause = callerBytes.find(kPause, searched);
    std::size_t enter = callerBytes.find(kPressEnter, searched);
    // A prompt not found is npos, the largest value, so min gives the nearer one, or npos when
    // neither is left.
    std::size_t at = std::min(pause, enter);
    if (at == std::string::npos) break;
    searched = at + (at == pause ? kPause.size() : kPressEnter.size());
    // Feeds up to and including the prompt: with "PAUSE" at 100, bytes 0 to 104 go in, and the
    // next piece starts at 105.
    screen.Feed(std::string_view(callerBytes).substr(fed, searched - fed));
    fed = searched;
    std::vector<std::string> rows;
    for (int row = 1; row <= TerminalScreen::kRows; ++row) rows.push_back(screen.RowText(row));
    screens.push_back(rows);
  }
  return screens;
}

}  // namespace program_run

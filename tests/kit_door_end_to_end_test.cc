// The example door built on the kit, run as a BBS runs it: handed a socket in
// DOOR32.SYS, on a telnet connection with the inetutils client in a pane, and
// as a local session in a pane with the status bar.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fixtures.h"
#include "tests/tmux_pane.h"

namespace {

using pane::Contains;

// The descriptor the door finds the caller's socket on, as a BBS leaves it.
constexpr int kHandle = 7;

std::string Door32(int commType, int handle, const std::string& name, int minutes) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS\r\n12\r\n" + name + "\r\n\r\n100\r\n" + std::to_string(minutes) +
         "\r\n1\r\n4\r\n";
}

const std::string kDorinfo =
    "TEST BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\nTOWN\r\n1\r\n"
    "100\r\n30\r\n";

struct DoorRun {
  // Stays -1 when the setup fails, when the door is killed at the deadline and when a signal ends
  // it, so a test that expects a real exit code fails in each case.
  int exitCode = -1;
  std::string callerBytes;
  std::string errors;
};

// Runs the door with the caller's end of a socket pair at descriptor kHandle
// and also, with onStdio, as its standard input and output; sends the keys
// once the question is asked and reads until the door hangs up.
DoorRun RunOnSocket(const fixture::TempDir& dir, std::vector<std::string> arguments,
                    const std::string& keys, bool onStdio = false) {
  DoorRun run;
  int pair[2];
  int errors[2];
  // pair[0] is the test's end and pair[1] the door's. Close-on-exec keeps these originals out of
  // the door, which gets the copies that dup2 makes below.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 ||
      ::pipe2(errors, O_CLOEXEC) != 0) {
    return run;
  }
  arguments.insert(arguments.begin(), KIT_DOOR_BINARY);
  // The pointers lead into the strings of arguments, so that vector must not change from here on.
  // execv needs the null pointer at the end.
  std::vector<char*> argv;
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    // Out of the way first: either end may hold a number the door is given.
    const int caller = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 100);
    // Takes the lowest free number from 100 up. Had errors[1] been 7, the dup2 to kHandle would
    // have closed it; had pair[1] been 7, dup2 onto itself would have left it close-on-exec and
    // lost to the door.
    const int errorEnd = ::fcntl(errors[1], F_DUPFD_CLOEXEC, 100);
    pair[1] = caller;
    errors[1] = errorEnd;
    ::dup2(pair[1], kHandle);  // dup2 leaves the copy open across exec
    if (onStdio) {
      ::dup2(pair[1], 0);
      ::dup2(pair[1], 1);
    } else {
      // With standard input and output on the null device, the door can reach the caller through
      // kHandle alone, so a door that ignored the handle would fail the test.
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
    }
    ::dup2(errors[1], 2);
    // The tests name the drop path relative to this directory. The child leaves by _exit so that
    // it does not run the parent's exit handlers or flush its copied buffers; 126 tells this
    // failure from 127, a failed exec.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  ::close(errors[1]);
  // The parent has closed its copies of the door's ends by now; with them open, the reads below
  // would never see the end of the stream.
  bool sent = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd ends[2] = {{pair[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  while (std::chrono::steady_clock::now() < deadline && (ends[0].fd >= 0 || ends[1].fd >= 0)) {
    // A timeout or an interrupted poll goes back to the loop's test, so the deadline is looked at
    // about every 200 ms even when the door is silent.
    if (::poll(ends, 2, 200) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (ends[k].fd < 0 || ends[k].revents == 0) continue;
      char buffer[4096];
      ssize_t got = ::read(ends[k].fd, buffer, sizeof buffer);
      // The end of the stream and an error are treated alike. poll skips an entry whose descriptor
      // is -1, and the loop ends once both are.
      if (got <= 0) {
        ::close(ends[k].fd);
        ends[k].fd = -1;
        continue;
      }
      (k == 0 ? run.callerBytes : run.errors).append(buffer, static_cast<std::size_t>(got));
    }
    // The whole text so far is searched, since the question may arrive split over two reads. It
    // stays in callerBytes, so the flag is what keeps the keys from being sent twice.
    if (!sent && Contains(run.callerBytes, "(Y/N) ")) {
      ::send(pair[0], keys.data(), keys.size(), MSG_NOSIGNAL);
      sent = true;
    }
  }
  for (pollfd& end : ends) {
    if (end.fd >= 0) ::close(end.fd);
  }
  // The door closes its descriptors on the way out, a moment before it can
  // be waited for.
  int status = 0;
  // Shares the deadline of the read loop, so reading and waiting together take about 20 seconds at
  // most. After that the door is killed and reaped, and exitCode stays -1.
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(KitDoor, TakesTheCallersSocketFromDoor32SysAndSpeaksTelnetOnIt) {
  fixture::TempDir dir;
  // Comm type 2 makes the door speak telnet without an option. The 42 minutes must show as
  // 00:42:00.
  dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42));
  // A stray key first: only Y or N answers.
  DoorRun run = RunOnSocket(dir, {"node1", "--watch-dir=" + dir.PathOf("watch")}, "xn");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // The door offers to echo and to suppress go-ahead, as a telnet server does.
  EXPECT_TRUE(run.callerBytes.starts_with("\xff\xfb\x01\xff\xfb\x03")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Hello, Jane Caller!")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "You have 00:42:00 left")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "(Y/N) N\r\n")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Sorry to hear that.")) << run.callerBytes;
}

TEST(KitDoor, ReadsDorinfoWhenThereIsNoDoor32SysAndPassesTheDoorItsArguments) {
  fixture::TempDir dir;
  dir.Write("node1/DORINFO1.DEF", kDorinfo);
  // DORINFO1.DEF names no descriptor, so the caller is put on standard input and output here. The
  // argument with a space in it must reach the door as one word.
  DoorRun run = RunOnSocket(dir,
                            {"node1", "first word", "--question=Tea?", "--log=none",
                             "--watch-dir=" + dir.PathOf("watch")},
                            "Y", true);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_FALSE(Contains(run.callerBytes, "\xff\xfb")) << "no telnet without --telnet";
  EXPECT_TRUE(Contains(run.callerBytes, "Hello, Jane Caller!")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "00:30:00")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "The BBS passed: first word")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Tea? (Y/N) Y\r\n")) << run.callerBytes;
}

TEST(KitDoor, RefusesToStartAndSaysWhy) {
  struct Case {
    std::string what;
    std::string door32;  // empty: none written
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;  // on standard error
  };
  const std::vector<Case> cases = {
      {"no drop path", "", {}, 1, "You must specify a Drop Path"},
      {"no drop file", "", {"node1"}, 1, "Cannot Find DORINFO1.DEF"},
      {"a bad comm type", Door32(5, kHandle, "Jane", 10), {"node1"}, 1, "line 1, the comm type"},
      {"a bad option",
       "",
       {"node1", "--node=0"},
       1,
       "kit-door: --node=0: the node must be a number from 1 to 255\nTry 'kit-door --help'."},
      {"an option of no door", "", {"--keys"}, 1, "unknown option --keys"},
      {"the door's own option without its text", "", {"--question"}, 1, "--question needs a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    // The directory is made even when no file goes into it, so that the case without a drop file
    // fails for the missing file and not for a missing path.
    dir.MakeDirectory("node1");
    if (!c.door32.empty()) dir.Write("node1/DOOR32.SYS", c.door32);
    std::vector<std::string> arguments = c.arguments;
    // Comes after the case's own arguments, so --question is followed by another option here and
    // must not take that as its text.
    arguments.push_back("--log=none");
    // Standard output is the caller's socket here, so a reason printed there instead of on
    // standard error lands in callerBytes and fails the last check.
    DoorRun run = RunOnSocket(dir, arguments, "", true);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_TRUE(Contains(run.errors, c.says))
        << "[" << run.errors << "] caller [" << run.callerBytes << "]";
    EXPECT_EQ(run.callerBytes, "") << "the caller must see none of it";
  }
}

TEST(KitDoor, HelpAndVersionShowTheDoorsOwnTextBesideTheKits) {
  fixture::TempDir dir;
  DoorRun help = RunOnSocket(dir, {"--help"}, "", true);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text :
       {"Usage: kit-door [OPTIONS] DROPPATH", "Greets the caller", "--question=TEXT", "--line=fd:N",
        "--watch-dir=DIR", "--dump-screen", "--log=none", "--version"}) {
    EXPECT_TRUE(Contains(help.callerBytes, text)) << text << "\n" << help.callerBytes;
  }
  DoorRun version = RunOnSocket(dir, {"--version"}, "", true);
  EXPECT_EQ(version.exitCode, 0);
  // Compares the whole output, so an extra line fails too, and the text has to change along with
  // either version.
  EXPECT_EQ(version.callerBytes, "Kit Door 1.0\nBrinvale door kit 1.10\n");
}

// A listening TCP socket on the loopback, on a port the kernel picks.
int Listen(int& port) {
  int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then writes the real port into
  // this same struct. On failure the function returns -1 and leaves port as it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (descriptor < 0 ||
      ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(descriptor, 1) != 0 ||
      ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return descriptor;
}

int StatusOnceEnded(pid_t door) {
  int status = 0;
  // 200 rounds of 50 ms give the door about ten seconds. The result is the raw wait status, to be
  // read with WIFEXITED; the -1 for a killed door does not count as a normal exit there.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(door, &status, WNOHANG) == door) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(door, SIGKILL);
  ::waitpid(door, &status, 0);
  return -1;
}

TEST(KitDoor, AnswersACallerOnTheTelnetClient) {
  if (!pane::Installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!pane::Installed("telnet")) GTEST_SKIP() << "the telnet client is not installed";
  fixture::TempDir dir;
  dir.Write("node1/DORINFO1.DEF", kDorinfo);
  int port = 0;
  int listener = Listen(port);
  ASSERT_GE(listener, 0);
  pane::Tmux tmux(dir.path().string(), 80, 25, "TERM=xterm LANG=C.UTF-8");
  tmux.Line("telnet 127.0.0.1 " + std::to_string(port));
  pollfd in{listener, POLLIN, 0};
  // Waits up to 20 seconds for the client to connect, because accept4 on its own would block for
  // good if it never did.
  ASSERT_EQ(::poll(&in, 1, 20000), 1) << tmux.Screen();
  int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  ASSERT_GE(connection, 0);
  pid_t door = ::fork();
  if (door == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(connection, 0);
    ::dup2(connection, 1);
    // Standard error goes to a file because descriptors 0 and 1 are the caller's connection.
    int errors = ::open(dir.PathOf("errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors >= 0) ::dup2(errors, 2);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(KIT_DOOR_BINARY, KIT_DOOR_BINARY, "node1", "--telnet", "--charset=utf8", "--log=none",
            ("--watch-dir=" + dir.PathOf("watch")).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(connection);
  ASSERT_GT(door, 0);
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "Hello, Jane Caller!")) << tmux.Screen();
  // In character mode one key goes at once, without Enter.
  tmux.Type("y");
  ASSERT_TRUE(tmux.WaitForText("Glad to hear it.")) << tmux.Screen();
  int status = StatusOnceEnded(door);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(tmux.WaitForText("Connection closed")) << tmux.Screen();
}

TEST(KitDoor, RunsALocalSessionOnTheSysopsTerminalWithTheStatusBar) {
  if (!pane::Installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(0, 0, "Sam Sysop", 25));
  pane::Tmux tmux(dir.path().string(), 80, 25, "TERM=xterm LANG=C.UTF-8");
  // The shell prints the exit code after the door ends, and the test waits for exit=0. The typed
  // command shows exit=$? instead, so its echo cannot match. The path is quoted because a shell
  // reads this line.
  tmux.Line(std::string(KIT_DOOR_BINARY) + " node1 --log=none --watch-dir=" +
            pane::Quoted(dir.PathOf("watch")) + "; echo exit=$?");
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  // Stops the test before rows[24] would be read past the end of a shorter list.
  ASSERT_GE(rows.size(), 25u) << tmux.Screen();
  EXPECT_TRUE(Contains(rows[0], "Hello, Sam Sysop!")) << tmux.Screen();
  // The status bar on the bottom row names the caller and a local session.
  EXPECT_TRUE(Contains(rows[24], "Sam Sysop")) << tmux.Screen();
  EXPECT_TRUE(Contains(rows[24], "Local")) << tmux.Screen();
  tmux.Type("n");
  ASSERT_TRUE(tmux.WaitForText("exit=0")) << tmux.Screen();
}

}  // namespace

// A caller on the inetutils telnet client presses cursor and function keys at
// the door's prompts: each key passes exactly one prompt. The door is started
// on the accepted connection as inetd starts it, the client runs in a pane.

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

#include "gtest/gtest.h"
#include "tests/bbs_node.h"
#include "tests/tmux_pane.h"

namespace {

using pane::Contains;
using pane::Tmux;

// Long enough for a door that would take a key's further bytes as more keys
// to have drawn the screen after the next prompt.
constexpr auto kSettle = std::chrono::milliseconds(400);

// A listening TCP socket on the loopback, on a port the kernel picks.
class Listener {
 public:
  Listener() {
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (descriptor_ < 0 ||
        ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor_, 1) != 0 ||
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Port() const { return port_; }
  // The next connection, or -1 when none comes in time.
  int Accept() const {
    pollfd in{descriptor_, POLLIN, 0};
    if (::poll(&in, 1, 20000) != 1) return -1;
    return ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int descriptor_ = -1;
  int port_ = 0;
};

// The door on a connection, as a super-server starts it: the socket as its
// standard input and output.
pid_t StartDoor(int connection, const std::string& directory, const std::string& errors) {
  pid_t child = ::fork();
  if (child != 0) return child;
  ::signal(SIGPIPE, SIG_DFL);
  ::dup2(connection, 0);
  ::dup2(connection, 1);
  int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log >= 0) ::dup2(log, 2);
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  ::execl(BRINVALE_BINARY, BRINVALE_BINARY, "node1", "--telnet", "--charset=utf8",
          static_cast<char*>(nullptr));
  ::_exit(127);
}

// The door's exit status once it has ended, or -1 while it runs.
int StatusOnceEnded(pid_t door) {
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(door, &status, WNOHANG) == door) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

bool StillRunning(pid_t door) {
  int status = 0;
  return ::waitpid(door, &status, WNOHANG) == 0;
}

TEST(KeyPress, EachCursorOrFunctionKeyFromTelnetPassesExactlyOnePrompt) {
  if (!pane::Installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!pane::Installed("telnet")) GTEST_SKIP() << "the telnet client is not installed";
  Node node;
  node.calls = NumberedCalls(40);  // three pages: two "PAUSE" prompts, then the end
  node.Write();
  Listener listener;
  ASSERT_NE(listener.Port(), 0);
  Tmux tmux(node.dir.path().string(), 80, 25, "TERM=xterm LANG=C.UTF-8");
  tmux.Line("telnet 127.0.0.1 " + std::to_string(listener.Port()));
  int connection = listener.Accept();
  ASSERT_GE(connection, 0) << tmux.Screen();
  pid_t door = StartDoor(connection, node.dir.path().string(), node.dir.PathOf("errors.txt"));
  ::close(connection);
  ASSERT_GT(door, 0);

  struct Step {
    const char* key;
    const char* shows;   // what the screen after the next prompt holds
    const char* notYet;  // what only a later prompt would bring
  };
  const Step steps[] = {
      {"Up", "Caller 19", "Caller 37"},
      {"PageUp", "Caller 37", "Baud Rates:"},
      {"F1", "Baud Rates:", "Connection closed"},
  };
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return Contains(s, "Caller 18") && Contains(s, "PAUSE");
  })) << tmux.Screen();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    tmux.Key(step.key);
    ASSERT_TRUE(tmux.WaitForText(step.shows)) << tmux.Screen();
    std::this_thread::sleep_for(kSettle);
    std::string screen = tmux.Screen();
    EXPECT_TRUE(Contains(screen, step.shows)) << "one key, one prompt:\n" << screen;
    EXPECT_FALSE(Contains(screen, step.notYet)) << "one key, one prompt:\n" << screen;
    EXPECT_TRUE(StillRunning(door)) << screen;
  }
  tmux.Key("Enter");
  int status = StatusOnceEnded(door);
  if (status == -1) ::kill(door, SIGKILL);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(tmux.WaitForText("Connection closed")) << tmux.Screen();
}

}  // namespace

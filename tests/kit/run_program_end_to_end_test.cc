// The example tools door hands the caller's line to lrzsz's sz and rz, and a
// real ZMODEM peer on the test's side of the socket, behind a small relay that
// stands for the caller's terminal program (and undoes telnet as a client
// would), sends or takes the file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "watch/watch_client.h"
#include "watch/watch_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kHandle = 7;
const std::string kMenu = "Your choice: ";

std::string Door32(bool telnet) {
  return std::string(telnet ? "2\r\n" + std::to_string(kHandle) : "0\r\n0") +
         "\r\n38400\r\nTest BBS\r\n12\r\nZed Modem\r\n\r\n100\r\n45\r\n1\r\n1\r\n";
}

program_run::Launch Door(const fixture::TempDir& dir, bool telnet, const std::string& charset,
                         const std::string& watchDirectory = "") {
  dir.Write("node1/DOOR32.SYS", Door32(telnet));
  dir.MakeDirectory("UPLOADS");
  program_run::Launch launch;
  launch.program = TOOLS_DOOR_BINARY;
  launch.arguments = {"node1", "--node=1", "--charset=" + charset, "--log=none"};
  if (!watchDirectory.empty()) launch.arguments.push_back("--watch-dir=" + watchDirectory);
  if (telnet) {
    launch.lineDescriptor = kHandle;
  } else {
    launch.arguments.push_back("--speed=38400");
  }
  launch.directory = dir.path();
  return launch;
}

// Every byte value, telnet's 0FFh and ZMODEM's own escapes among them, in
// an order that no two runs of the same short pattern would hide a lost or
// doubled byte in.
std::string AwkwardBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(i % 7 == 0 ? 0xFF : (state >> 16) & 0xFF);
  }
  return bytes;
}

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A ZMODEM peer on the test's side: the program with `line` as its standard
// input and output, in `directory`.
pid_t Peer(int line, const std::vector<std::string>& words, const std::string& directory) {
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(line, 0);
    ::dup2(line, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The peer's exit code, or -1 when it had not ended in time (it is killed).
int AwaitPeer(pid_t pid, program_run::Clock::duration allowed) {
  const auto deadline = program_run::Clock::now() + allowed;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (program_run::Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The caller's terminal program with the ZMODEM peer behind it. It keeps
// what it took from the door, since what the door says once its program has
// ended may come in the same read as the program's last bytes and go to the
// peer, which ends without reading it: a terminal would show it instead.
// Over telnet it does what a telnet client does: answers nothing, drops the
// door's negotiations, undoubles 0FFh from the door and doubles it towards
// the door, and sends a carriage return as CR NUL. Runs until either side
// closes.
class ClientRelay {
 public:
  ClientRelay(int door, bool telnet) : door_(door), telnet_(telnet) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    peer_ = pair[0];
    inner_ = pair[1];
    thread_ = std::thread([this] { Run(); });
  }
  // Relays until the peer's end has closed and all it sent has gone on.
  ~ClientRelay() { Join(); }
  // Waits for the relay's end and gives every byte it took from the door.
  const std::string& FromDoor() {
    Join();
    return fromDoor_;
  }
  // The peer program talks on this end, which the relay then lets go of, so
  // that the peer's end is the end of the relay.
  pid_t Start(const std::vector<std::string>& words, const std::string& directory) {
    const pid_t pid = ::Peer(peer_, words, directory);
    ::close(peer_);
    return pid;
  }

 private:
  void Run() {
    enum { kData, kCommand, kOption, kSub, kSubIac } state = kData;
    char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{door_, POLLIN, 0}, {inner_, POLLIN, 0}};
      if (::poll(fds, 2, 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const ssize_t got = ::read(door_, buffer, sizeof buffer);
        if (got <= 0) return;
        fromDoor_.append(buffer, static_cast<std::size_t>(got));
        std::string data;
        for (ssize_t i = 0; i < got && !telnet_; ++i) data.push_back(buffer[i]);
        for (ssize_t i = 0; i < got && telnet_; ++i) {
          const auto byte = static_cast<unsigned char>(buffer[i]);
          switch (state) {
            case kData:
              if (byte == 0xFF)
                state = kCommand;
              else
                data.push_back(static_cast<char>(byte));
              break;
            case kCommand:
              if (byte == 0xFF) {
                data.push_back(static_cast<char>(byte));
                state = kData;
              } else if (byte >= 0xFB) {
                state = kOption;
              } else {
                state = byte == 0xFA ? kSub : kData;
              }
              break;
            case kOption:
              state = kData;
              break;
            case kSub:
              if (byte == 0xFF) state = kSubIac;
              break;
            case kSubIac:
              state = byte == 0xF0 ? kData : kSub;
              break;
          }
        }
        if (!Send(inner_, data)) return;
      } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        return;
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t got = ::read(inner_, buffer, sizeof buffer);
        if (got <= 0) return;
        std::string data;
        for (ssize_t i = 0; i < got; ++i) {
          data.push_back(buffer[i]);
          if (!telnet_) continue;
          if (static_cast<unsigned char>(buffer[i]) == 0xFF) data.push_back(buffer[i]);
          // A client not in binary mode sends a bare carriage return as CR NUL.
          if (buffer[i] == '\r') data.push_back('\0');
        }
        if (!Send(door_, data)) return;
      }
    }
  }
  static bool Send(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  void Join() {
    if (!thread_.joinable()) return;
    thread_.join();
    ::close(inner_);
  }

  int door_;
  bool telnet_;
  std::string fromDoor_;
  int peer_ = -1;
  int inner_ = -1;
  std::thread thread_;
};

struct Route {
  const char* name;
  bool telnet;
  const char* charset;
};

void PrintTo(const Route& route, std::ostream* out) {
  *out << route.name;
}

class RunProgram : public testing::TestWithParam<Route> {};

TEST_P(RunProgram, SzInTheDoorSendsAFileThatArrivesByteForByte) {
  fixture::TempDir dir;
  fixture::TempDir client;
  const std::string offered = AwkwardBytes(300 * 1024);
  dir.Write("OFFER.BIN", offered);
  program_run::Process door(Door(dir, GetParam().telnet, GetParam().charset));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("Transfer: ", seconds(20))) << door.callerBytes;
  door.Send("D");
  ASSERT_TRUE(door.WaitForText("download now.", seconds(20))) << door.callerBytes;
  ClientRelay relay(door.Caller(), GetParam().telnet);
  EXPECT_EQ(AwaitPeer(relay.Start({"rz", "-q"}, client.PathOf("")), seconds(30)), 0);
  door.callerBytes += relay.FromDoor();
  ASSERT_TRUE(door.WaitForText("The transfer ended with code 0.", seconds(20))) << door.localScreen;
  EXPECT_TRUE(Contents(client.PathOf("OFFER.BIN")) == offered);
  // The door reads keys again once the program has ended.
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("Q");
  EXPECT_TRUE(door.Finish(seconds(20))) << door.callerBytes;
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  // Read once the door has ended: the client may have taken all the caller
  // saw while the door's standard error was not read.
  EXPECT_NE(door.localScreen.find("Running sz on the caller's line"), std::string::npos)
      << door.localScreen;
}

TEST_P(RunProgram, RzInTheDoorTakesAFileThatArrivesByteForByte) {
  fixture::TempDir dir;
  fixture::TempDir client;
  const std::string sent = AwkwardBytes(200 * 1024 + 13);
  client.Write("SENT.BIN", sent);
  program_run::Process door(Door(dir, GetParam().telnet, GetParam().charset));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("Transfer: ", seconds(20))) << door.callerBytes;
  door.Send("U");
  ASSERT_TRUE(door.WaitForText("upload now.", seconds(20))) << door.callerBytes;
  ClientRelay relay(door.Caller(), GetParam().telnet);
  EXPECT_EQ(AwaitPeer(relay.Start({"sz", "-q", "SENT.BIN"}, client.PathOf("")), seconds(30)), 0);
  door.callerBytes += relay.FromDoor();
  ASSERT_TRUE(door.WaitForText("The transfer ended with code 0.", seconds(20))) << door.localScreen;
  EXPECT_TRUE(Contents(dir.PathOf("UPLOADS/SENT.BIN")) == sent);
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("Q");
  EXPECT_TRUE(door.Finish(seconds(20))) << door.callerBytes;
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

TEST_P(RunProgram, AHangUpMidTransferEndsTheProgramAndTheDoorWithinASecond) {
  fixture::TempDir dir;
  fixture::TempDir client;
  dir.Write("OFFER.BIN", AwkwardBytes(64 * 1024 * 1024));
  program_run::Process door(Door(dir, GetParam().telnet, GetParam().charset));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("Transfer: ", seconds(20))) << door.callerBytes;
  door.Send("D");
  ASSERT_TRUE(door.WaitForText("download now.", seconds(20))) << door.callerBytes;
  const pid_t peer = Peer(door.Caller(), {"rz", "-q"}, client.PathOf(""));
  // Mid-transfer: part of the file has come.
  const auto deadline = program_run::Clock::now() + seconds(20);
  std::error_code unknown;
  while (std::filesystem::file_size(client.PathOf("OFFER.BIN"), unknown) < 1024 * 1024 &&
         program_run::Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_GE(std::filesystem::file_size(client.PathOf("OFFER.BIN"), unknown), 1024u * 1024u);
  ::kill(peer, SIGKILL);
  ::waitpid(peer, nullptr, 0);
  const auto hungUp = program_run::Clock::now();
  door.CloseCaller();
  ASSERT_TRUE(door.Finish(seconds(5))) << door.localScreen;
  EXPECT_LT(program_run::Clock::now() - hungUp, seconds(1));
  std::smatch process;
  ASSERT_TRUE(std::regex_search(door.localScreen, process, std::regex("\\(process (\\d+)\\)")))
      << door.localScreen;
  // The door reaped its child before it ended: no such process is left.
  EXPECT_EQ(::kill(std::stoi(process[1]), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// Reads the watcher's side until `seen` holds or a long while has gone.
bool CatchUntil(watch::WatchSession& session,
                const std::function<bool(const watch::WatchSession&)>& seen) {
  const auto deadline = program_run::Clock::now() + seconds(20);
  while (!seen(session) && session.CurrentState() == watch::WatchSession::State::kWaiting &&
         program_run::Clock::now() < deadline) {
    session.Receive(200);
  }
  return seen(session);
}

TEST_P(RunProgram, AWatcherComingDuringTheProgramIsServedAndTheSysopsEscapeEndsIt) {
  fixture::TempDir dir;
  const std::string watchDirectory = dir.PathOf("watch");
  dir.Write("OFFER.BIN", AwkwardBytes(64 * 1024));
  program_run::Process door(Door(dir, GetParam().telnet, GetParam().charset, watchDirectory));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("T");
  ASSERT_TRUE(door.WaitForText("Transfer: ", seconds(20))) << door.callerBytes;
  door.Send("D");
  // sz waits for a receiver that never answers: only the door can end it.
  ASSERT_TRUE(door.WaitForText("download now.", seconds(20))) << door.callerBytes;
  auto connected = watch::WatchSession::Connect(watch::NodeSocketPath(watchDirectory, 1), true);
  ASSERT_TRUE(connected) << connected.Why();
  std::unique_ptr<watch::WatchSession> sysop = std::move(*connected);
  ASSERT_TRUE(sysop->WaitForPage(20000)) << "the watcher was left waiting";
  ASSERT_TRUE(sysop->KeysAllowed());
  EXPECT_TRUE(CatchUntil(*sysop, [](const watch::WatchSession& s) {
    return s.Status() && s.Status()->screen == "running sz";
  })) << (sysop->Status() ? sysop->Status()->screen : "no status");
  ASSERT_TRUE(sysop->SendKeys("\x1B"));
  ASSERT_TRUE(door.WaitForText("The transfer ended with code ", seconds(20))) << door.localScreen;
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("Q");
  EXPECT_TRUE(door.Finish(seconds(20))) << door.callerBytes;
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  // Ended, not finished: sz had sent nothing.
  std::smatch code;
  ASSERT_TRUE(std::regex_search(door.callerBytes, code, std::regex("ended with code (\\d+)\\.")));
  EXPECT_NE(code[1], "0");
}

INSTANTIATE_TEST_SUITE_P(Lines, RunProgram,
                         testing::Values(Route{"OnASocket", false, "cp437"},
                                         Route{"OnASocketInUtf8", false, "utf8"},
                                         Route{"OverTelnet", true, "cp437"}),
                         [](const testing::TestParamInfo<Route>& route) {
                           return std::string(route.param.name);
                         });

}  // namespace

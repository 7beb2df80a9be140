// Runs the built program on each kind of line a BBS can hand it, and ends
// sessions the ways real calls end: the caller leaving, a signal, a flood.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/fd_line.h"
#include "tests/support/bbs_node.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kPressEnter = "Press Enter to Continue";
constexpr auto kGenerous = std::chrono::seconds(20);

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// What a telnet client shows of a stream: doubled FFs single, commands gone.
std::string TelnetData(const std::string& stream) {
  std::string data;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(stream[i]);
    if (byte != 255 || i + 1 >= stream.size()) {
      data.push_back(stream[i]);
      continue;
    }
    auto next = static_cast<std::uint8_t>(stream[++i]);
    if (next == 255) data.push_back(stream[i]);
    if (next >= 251 && next <= 254) ++i;  // WILL, WONT, DO, DONT carry an option byte
  }
  return data;
}

// The program running on a node, with the caller's end of its line here.
class Session : public program_run::Process {
 public:
  explicit Session(program_run::Launch launch) : Process(WithDump(std::move(launch))) {
    if (!SetupError().empty()) ADD_FAILURE() << SetupError();
  }

  bool WaitFor(const std::function<bool()>& done, Clock::duration allowed = kGenerous) {
    return Process::WaitFor(done, allowed);
  }
  bool WaitForPrompts(std::size_t count) { return Process::WaitForPrompts(count, kGenerous); }
  // Waits for the program to end; a program that does not is killed.
  void Finish(Clock::duration allowed = kGenerous) {
    if (!Process::Finish(allowed)) ADD_FAILURE() << "the program did not end in time";
  }

 private:
  static program_run::Launch WithDump(program_run::Launch launch) {
    launch.arguments.push_back("--dump-screen");
    return launch;
  }
};

program_run::Launch OnNode(const Node& node, std::vector<std::string> arguments,
                           program_run::Line line) {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = std::move(arguments);
  launch.directory = node.dir.path();
  launch.line = line;
  return launch;
}

// The caller on the program's standard input and output.
std::unique_ptr<Session> OnStdio(const Node& node, std::vector<std::string> arguments) {
  return std::make_unique<Session>(OnNode(node, std::move(arguments), program_run::Line::kSocket));
}

// The caller on descriptor 5, standard input and output going nowhere.
std::unique_ptr<Session> OnDescriptor(const Node& node, std::vector<std::string> arguments) {
  arguments.push_back("--line=fd:5");
  program_run::Launch launch = OnNode(node, std::move(arguments), program_run::Line::kSocket);
  launch.lineDescriptor = 5;
  return std::make_unique<Session>(std::move(launch));
}

using program_run::Listener;

std::unique_ptr<Session> OnTcp(const Node& node, std::vector<std::string> arguments,
                               const std::string& host, int family) {
  Listener listener(family);
  if (!listener.Ready()) return nullptr;
  arguments.push_back("--line=tcp:" + host + ":" + listener.Port());
  auto session =
      std::make_unique<Session>(OnNode(node, std::move(arguments), program_run::Line::kNone));
  session->AdoptCaller(listener.Accept());
  if (session->Caller() < 0) ADD_FAILURE() << "the program never connected";
  return session;
}

// A pseudo-terminal as the caller's serial line; the test keeps the device
// open too, so its settings can be read after the program has gone.
struct Terminal {
  int master = -1;
  int device = -1;
  std::string path;
  termios settings{};

  Terminal() {
    PtyEnds ends = OpenPtyEnds();
    master = ends.master;
    device = ends.device;
    path = ends.name;
    // As a BBS might leave a line: 7 data bits, even parity, XON/XOFF, output
    // processing without CR insertion, canonical input with echo.
    termios t{};
    if (device < 0 || ::tcgetattr(device, &t) != 0) return;
    t.c_iflag |= IXON | ICRNL;
    t.c_oflag = (t.c_oflag | OPOST) & ~static_cast<tcflag_t>(ONLCR);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    t.c_lflag |= ICANON | ECHO | ISIG;
    ::tcsetattr(device, TCSANOW, &t);
    ::tcgetattr(device, &settings);
  }
  ~Terminal() {
    if (device >= 0) ::close(device);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  termios Now() const {
    termios t{};
    ::tcgetattr(device, &t);
    return t;
  }
};

void ExpectSameSettings(const termios& now, const termios& before) {
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc), 0);
}

std::unique_ptr<Session> OnSerial(const Node& node, std::vector<std::string> arguments,
                                  Terminal& terminal) {
  if (terminal.device < 0) return nullptr;
  arguments.push_back("--line=serial:" + terminal.path);
  auto session =
      std::make_unique<Session>(OnNode(node, std::move(arguments), program_run::Line::kNone));
  session->AdoptCaller(terminal.master);
  terminal.master = -1;  // the session closes it
  return session;
}

struct Transport {
  const char* name;
  std::vector<std::string> options;
  std::function<std::unique_ptr<Session>(const Node&, std::vector<std::string>, Terminal&)> start;
};

std::vector<Transport> Transports() {
  auto plain = [](auto open) {
    return [open](const Node& n, std::vector<std::string> a, Terminal&) { return open(n, a); };
  };
  auto tcp = [](std::string host, int family) {
    return [host, family](const Node& n, std::vector<std::string> a, Terminal&) {
      return OnTcp(n, std::move(a), host, family);
    };
  };
  return {
      {"stdio", {}, plain(OnStdio)},
      {"stdio telnet", {"--telnet"}, plain(OnStdio)},
      {"fd", {}, plain(OnDescriptor)},
      {"tcp IPv4", {}, tcp("127.0.0.1", AF_INET)},
      {"tcp by name", {"--telnet"}, tcp("localhost", AF_INET)},
      {"serial", {}, OnSerial},
  };
}

TEST(Transports, CallerLeavingEndsTheSessionWithLostCarrier) {
  for (const Transport& t : Transports()) {
    SCOPED_TRACE(t.name);
    Node node;
    node.Write();
    Terminal terminal;
    std::vector<std::string> arguments{"node1"};
    arguments.insert(arguments.end(), t.options.begin(), t.options.end());
    auto session = t.start(node, arguments, terminal);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForPrompts(1)) << session->localScreen;
    // Enter as a telnet client sends it: one prompt passes, not two.
    ASSERT_TRUE(session->Send("\r\n"));
    ASSERT_TRUE(session->WaitForPrompts(2)) << session->localScreen;
    auto left = Clock::now();
    session->CloseCaller();
    session->Finish();
    EXPECT_LT(Clock::now() - left, std::chrono::seconds(3)) << "the hang-up was seen late";
    EXPECT_EQ(session->Status(), 0);
    EXPECT_TRUE(Contains(session->localScreen, "* Lost Carrier!"))
        << "the LF of CR LF passed the last prompt\n"
        << session->localScreen;
    EXPECT_EQ(Count(session->callerBytes, kPressEnter), 2u);
  }
}

TEST(Transports, TcpReachesAnIpv6Listener) {
  Node node;
  node.Write();
  Listener probe(AF_INET6);
  if (!probe.Ready()) GTEST_SKIP() << "no IPv6 loopback here";
  probe.Close();
  auto session = OnTcp(node, {"node1"}, "::1", AF_INET6);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForPrompts(1));
  ASSERT_TRUE(session->Send("\r"));
  ASSERT_TRUE(session->WaitForPrompts(2));
  ASSERT_TRUE(session->Send("\r"));
  session->Finish();
  EXPECT_EQ(session->Status(), 0);
  EXPECT_FALSE(Contains(session->localScreen, "Lost Carrier"));
}

TEST(Transports, LineThatCannotBeOpenedIsAMessageAndExitCodeOne) {
  int closedPort = 0;
  {
    Listener gone;
    ASSERT_TRUE(gone.Ready());
    closedPort = std::stoi(gone.Port());
  }
  struct Case {
    std::string option;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"--line=fd:99", "fd:99"},
      {"--line=tcp:127.0.0.1:" + std::to_string(closedPort),
       "127.0.0.1:" + std::to_string(closedPort)},
      {"--line=serial:/dev/null", "/dev/null is not a terminal"},
      {"--line=serial:/nonexistent", "/nonexistent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Node node;
    node.Write();
    auto session = OnStdio(node, {"node1", c.option});
    ASSERT_NE(session, nullptr);
    session->Finish();
    EXPECT_EQ(session->Status(), 1);
    EXPECT_TRUE(Contains(session->localScreen, "brinvale: ")) << session->localScreen;
    EXPECT_TRUE(Contains(session->localScreen, c.named)) << session->localScreen;
    EXPECT_EQ(session->callerBytes, "") << "nothing is sent";
  }
}

std::string FileContents(const std::string& path) {
  std::string all;
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return all;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
    all.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return all;
}

// An inherited line that can never carry a caller is refused with the
// reason, before anything is sent, whatever the door opens for itself: a log
// opened on a closed descriptor's number must never pass for the line.
TEST(Transports, InheritedLineThatCannotCarryACallerIsRefusedWhateverTheLogOpens) {
  Node node;
  node.Write();
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const std::string readOnlyName = node.dir.Write("read-only", "keys?");
  const int readOnly = ::open(readOnlyName.c_str(), O_RDONLY | O_CLOEXEC);
  const int readWrite = ::open(readOnlyName.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  ASSERT_GE(readWrite, 0);
  struct Case {
    const char* name;
    int onThree;  // what descriptor 3 is in the door; -1: closed
    std::string says;
  };
  const std::vector<Case> cases = {
      {"descriptor 3 closed", -1, "--line=fd:3: descriptor 3 is not open"},
      {"the write end of a pipe", ends[1], "--line=fd:3: descriptor 3 is open for writing only"},
      {"the read end of a pipe", ends[0], "--line=fd:3: descriptor 3 is open for reading only"},
      {"a file open for reading", readOnly, "--line=fd:3: descriptor 3 is open for reading only"},
      {"a file open for both", readWrite, "--line=fd:3: descriptor 3 is a file, not a connection"},
  };
  for (const Case& c : cases) {
    for (bool logged : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (logged ? " with --log" : ""));
      const std::string log = node.dir.PathOf("door.log");
      node.dir.Remove("door.log");
      std::vector<std::string> arguments{"node1", "--line=fd:3", "--telnet"};
      if (logged) arguments.push_back("--log=" + log);
      program_run::Launch launch = OnNode(node, arguments, program_run::Line::kSocket);
      const int onThree = c.onThree;
      launch.prepareChild = [onThree] {
        return onThree < 0 ? ::close(3) == 0 || errno == EBADF : ::dup2(onThree, 3) == 3;
      };
      Session session(std::move(launch));
      session.Finish();
      EXPECT_EQ(session.Status(), 1) << session.localScreen;
      EXPECT_TRUE(Contains(session.localScreen, c.says)) << session.localScreen;
      EXPECT_EQ(session.callerBytes, "") << "nothing is sent";
      if (logged) {
        const std::string written = FileContents(log);
        EXPECT_FALSE(Contains(written, Bytes({255, 251}))) << "telnet offers went into the log";
        EXPECT_TRUE(Contains(written, "descriptor 3 is")) << written;
      }
    }
  }
  EXPECT_EQ(FileContents(readOnlyName), "keys?");
  for (int descriptor : {ends[0], ends[1], readOnly, readWrite}) ::close(descriptor);
}

TEST(Transports, StandardInputTheDoorFilledIsNoLine) {
  Node node;
  node.Write();
  program_run::Launch launch = OnNode(node, {"node1", "--line=fd:0"}, program_run::Line::kSocket);
  launch.closeStandardInput = true;
  Session session(std::move(launch));
  session.Finish();
  EXPECT_EQ(session.Status(), 1) << session.localScreen;
  EXPECT_TRUE(Contains(session.localScreen, "--line=fd:0: descriptor 0 is not open"))
      << session.localScreen;
  EXPECT_EQ(session.callerBytes, "");
}

TEST(Telnet, DoublesFFOnTheWayOutAndOffersCharacterMode) {
  Node node;
  node.calls = NumberedCalls(1);
  node.calls[0].name = "Jo\xFFn";
  node.Write();
  auto session = OnStdio(node, {"node1", "--telnet"});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForPrompts(1));
  EXPECT_EQ(session->callerBytes.substr(0, 6), Bytes({255, 251, 1, 255, 251, 3}));
  EXPECT_TRUE(Contains(session->callerBytes, "Jo\xFF\xFFn"));
  TerminalScreen screen;
  screen.Feed(TelnetData(session->callerBytes));
  EXPECT_EQ(screen.Character(11, 5), U'\u00A0') << screen.Dump();
  EXPECT_EQ(screen.Character(12, 5), U'n') << screen.Dump();
  session->CloseCaller();
  session->Finish();
}

TEST(Telnet, NegotiationsAtAPromptAreNeverKeys) {
  Node node;
  node.calls = NumberedCalls(20);  // a PAUSE, then two prompts
  node.Write();
  auto session = OnStdio(node, {"node1", "--telnet"});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitFor([&] { return Contains(session->callerBytes, "PAUSE"); }));
  const std::string talk = Bytes({255, 253, 1,   255, 251, 31,  255, 250, 31,  0,   80,
                                  0,   25,  255, 240, 255, 241, 255, 246, 255, 253, 0x98});
  ASSERT_TRUE(session->Send(talk));
  // The refusal of the last request shows the program has read all of it.
  const std::string refusal = Bytes({255, 252, 0x98});
  ASSERT_TRUE(session->WaitFor([&] { return Contains(session->callerBytes, refusal); }));
  const std::size_t shown = session->callerBytes.size();
  ASSERT_TRUE(session->Send(Bytes({255, 253, 0x97})));
  ASSERT_TRUE(session->WaitFor([&] {
    return Contains(session->callerBytes, Bytes({255, 252, 0x97}));
  }));
  EXPECT_FALSE(Contains(session->callerBytes.substr(0, shown), kPressEnter))
      << "a negotiation byte passed the PAUSE";
  EXPECT_FALSE(Contains(session->callerBytes, kPressEnter));
  ASSERT_TRUE(session->Send("\r\n"));
  ASSERT_TRUE(session->WaitForPrompts(1));
  ASSERT_TRUE(session->Send(talk + "\r\n"));
  ASSERT_TRUE(session->WaitForPrompts(2));
  session->CloseCaller();
  session->Finish();
  EXPECT_EQ(session->Status(), 0);
  EXPECT_TRUE(Contains(session->localScreen, "* Lost Carrier!")) << session->localScreen;
}

TEST(Utf8, CallersScreenShowsTheFrameInItsColumns) {
  Node node;
  node.Write();
  auto session = OnStdio(node, {"node1", "--charset=utf8"});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForPrompts(1));
  EXPECT_FALSE(Contains(session->callerBytes, "\xC4")) << "no code page 437 byte goes out";
  EXPECT_TRUE(Contains(session->callerBytes, "\x1B[2J\x1B[H")) << "a clear also homes";
  TerminalScreen screen(TerminalScreen::Encoding::kUtf8);
  screen.Feed(session->callerBytes);
  EXPECT_EQ(screen.Character(1, 2), U'┌') << screen.Dump();
  EXPECT_EQ(screen.Character(2, 2), U'─');
  EXPECT_EQ(screen.Character(78, 2), U'┐');
  EXPECT_EQ(screen.Character(1, 3), U'│');
  EXPECT_EQ(screen.RowText(4).substr(0, 8), "│  N°");
  EXPECT_EQ(screen.Character(60, 4), U'L') << "LogOn in its column";
  session->CloseCaller();
  session->Finish();
  EXPECT_EQ(session->Status(), 0);
}

TEST(SerialLine, SettingsAreChangedOnlyForKeysAndPutBackAtTheEnd) {
  struct Case {
    const char* name;
    std::function<void(Session&)> end;
    int exitCode;
    const char* localText;
  };
  const std::vector<Case> cases = {
      {"normal end",
       [](Session& s) {
         s.Send("\r");
         s.WaitForPrompts(2);
         s.Send("\r");
       },
       0, nullptr},
      {"SIGTERM", [](Session& s) { s.Signal(SIGTERM); }, 128 + SIGTERM, nullptr},
      {"SIGINT", [](Session& s) { s.Signal(SIGINT); }, 128 + SIGINT, nullptr},
      {"SIGHUP", [](Session& s) { s.Signal(SIGHUP); }, 0, "* Lost Carrier!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Write();
    Terminal terminal;
    auto session = OnSerial(node, {"node1"}, terminal);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForPrompts(1));
    termios during = terminal.Now();
    EXPECT_TRUE(during.c_iflag & IXON) << "flow control stays";
    EXPECT_TRUE(during.c_oflag & OPOST) << "output processing stays";
    EXPECT_EQ(during.c_cflag, terminal.settings.c_cflag) << "line format stays";
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_iflag & ICRNL);
    auto start = Clock::now();
    c.end(*session);
    session->Finish();
    EXPECT_EQ(session->Status(), c.exitCode);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    if (c.localText) {
      EXPECT_TRUE(Contains(session->localScreen, c.localText)) << session->localScreen;
    }
    ExpectSameSettings(terminal.Now(), terminal.settings);
  }
}

TEST(StandardInput, ClosedIsALostCarrierNotAFileReadAsKeys) {
  Node node;
  node.calls = NumberedCalls(20);
  node.Write();
  program_run::Launch launch = OnNode(node, {"node1"}, program_run::Line::kSocket);
  launch.closeStandardInput = true;
  Session session(std::move(launch));
  session.Finish();
  EXPECT_EQ(session.Status(), 0);
  EXPECT_TRUE(Contains(session.localScreen, "* Lost Carrier!")) << session.localScreen;
  EXPECT_FALSE(Contains(session.callerBytes, kPressEnter)) << "no prompt was passed";
}

TEST(Flood, NulBytesAtAPromptCostNoMoreThanWaiting) {
  Node node;
  node.Write();
  auto session = OnStdio(node, {"node1"});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForPrompts(1));
  std::atomic<bool> stop{false};
  const int caller = session->Caller();
  std::thread flood([&] {
    const std::string nuls(4096, '\0');
    while (!stop) {
      pollfd out{caller, POLLOUT, 0};
      if (::poll(&out, 1, 100) == 1 &&
          ::send(caller, nuls.data(), nuls.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN) {
        break;
      }
    }
  });
  // Three seconds of the program at a prompt under the flood; the output is
  // read meanwhile, so it is never held up by a full socket.
  session->WaitFor([] { return false; }, std::chrono::seconds(3));
  session->Signal(SIGTERM);
  session->Finish();
  stop = true;
  flood.join();
  EXPECT_EQ(session->Status(), 128 + SIGTERM);
  EXPECT_LT(session->CpuSeconds(), 0.5) << "the flood kept the program busy";
  EXPECT_EQ(Count(session->callerBytes, kPressEnter), 1u) << "a NUL passed the prompt";
}

TEST(Flood, RandomBytesTakeOnlyTheKeysThePromptsNeed) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"plain", {}},
      {"telnet and UTF-8", {"--telnet", "--charset=utf8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Write();
    std::vector<std::string> arguments{"node1"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    auto session = OnStdio(node, arguments);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForPrompts(1));
    std::mt19937 random(7);
    std::string bytes(2 * 1024 * 1024, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    for (std::size_t i = 0; i < bytes.size(); i += 997) bytes.replace(i, 4, "\x1B[2J");
    const int caller = session->Caller();
    std::thread flood([&] {
      std::size_t sent = 0;
      while (sent < bytes.size()) {
        ssize_t n = ::send(caller, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    });
    session->Finish();
    ::shutdown(caller, SHUT_RDWR);
    flood.join();
    EXPECT_EQ(session->Status(), 0) << session->localScreen;
    EXPECT_EQ(Count(TelnetData(session->callerBytes), kPressEnter), 2u);
    EXPECT_FALSE(Contains(session->localScreen, "Runtime error"));
  }
}

// Bytes that are no keys, however many, hold up the key behind them only as
// long as reading them takes: the door never stops watching the line.
TEST(Flood, KeyBehindAMebibyteOfJunkIsAnsweredWithinASecond) {
  constexpr std::size_t kMebibyte = 1024 * 1024;
  auto repeated = [](const std::string& piece) {
    std::string junk;
    while (junk.size() < kMebibyte) junk += piece;
    return junk;
  };
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string junk;
  };
  const std::vector<Case> cases = {
      {"NULs on a socket", {}, std::string(kMebibyte, '\0')},
      {"NULs over telnet and UTF-8", {"--telnet", "--charset=utf8"}, std::string(kMebibyte, '\0')},
      {"0FFh on a UTF-8 line", {"--charset=utf8"}, std::string(kMebibyte, '\xFF')},
      {"telnet NOPs", {"--telnet"}, repeated(Bytes({255, 241}))},
      {"a telnet subnegotiation that never ends",
       {"--telnet"},
       Bytes({255, 250, 24}) + repeated("x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Write();
    std::vector<std::string> arguments{"node1", "--speed=2400"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    auto session = OnStdio(node, arguments);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForPrompts(1)) << session->localScreen;
    // The subnegotiation is ended only after the junk, just before the key.
    const std::string end = c.junk.starts_with(Bytes({255, 250})) ? Bytes({255, 240}) : "";
    const auto sent = Clock::now();
    session->SendWhileReading(c.junk + end + "\r");
    ASSERT_TRUE(session->WaitForPrompts(2)) << session->localScreen;
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_LT(seconds, 1.0) << "the key behind the junk came late";
    session->Send("\r");
    session->Finish();
    EXPECT_EQ(session->Status(), 0) << session->localScreen;
  }
}

TEST(StalledCaller, IsGoneOnceNothingIsTakenForTheBound) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  int small = 4096;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  platform::LineSetup setup;
  setup.stallLimitMs = 300;
  {
    platform::FdLine line(ends[0], ends[0], setup);
    ASSERT_TRUE(line.Initialise(0));
    auto start = Clock::now();
    for (int i = 0; i < 1 << 20 && line.Carrier(); ++i) line.Transmit(0, 'x');
    line.Drain();
    auto took = Clock::now() - start;
    EXPECT_FALSE(line.Carrier());
    EXPECT_GE(took, std::chrono::milliseconds(300)) << "gone before the bound";
    EXPECT_LT(took, std::chrono::seconds(10));
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace

namespace {

// Nobody can answer a local session without a terminal, whatever its standard
// input holds: it ends at once, before reading a key from it, and says why.
TEST(LocalSession, WithoutATerminalEndsAtOnceWhateverStandardInputHolds) {
  Node node;
  node.Write();
  struct Case {
    const char* name;
    std::optional<std::string> input;  // a pipe holding these, or /dev/null
  };
  const std::vector<Case> cases = {
      {"at end of file", std::nullopt},
      {"with bytes waiting", "xyz\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_run::Launch launch = OnNode(node, {"node1", "--speed=0"}, program_run::Line::kNone);
    launch.standardInput = c.input;
    Session session(std::move(launch));
    session.WaitFor([&] { return session.Ended(); }, std::chrono::seconds(5));
    EXPECT_TRUE(session.Ended()) << "it waited with nobody to answer\n" << session.localScreen;
    if (!session.Ended()) session.Signal(SIGTERM);
    session.Finish();
    EXPECT_EQ(session.Status(), 1);
    EXPECT_NE(session.localScreen.find("a local session (speed 0) without a terminal"),
              std::string::npos)
        << session.localScreen;
    EXPECT_EQ(session.localScreen.find("John Doe"), std::string::npos)
        << "no screen was drawn and no key read\n"
        << session.localScreen;
  }
}

}  // namespace

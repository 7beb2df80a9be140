// The example door launched as each Linux BBS launches a native door: the
// drop files that BBS writes (tests/kit/bbs/, one directory per BBS, laid out
// as the BBS lays out its node), the command line of its recipe in
// docs/door-kit.md, and its hand-over reproduced on the loopback: a pty, two
// pipes, a socket as standard input and output, a socket inherited on a
// descriptor the drop file or the command line names, or a TCP port the BBS
// opens for the door to connect back to. Each run holds the door to greeting
// the caller by name with the time the drop file gives, to sending nothing
// before its first screen, and to ending within a second of the BBS hanging
// up.

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kGenerous = std::chrono::seconds(20);

// How the BBS puts the caller in front of the door.
enum class HandOver {
  kPty,              // the door's standard input and output are a pty the BBS bridges
  kPipes,            // two pipes, one each way
  kSocket,           // a socket on standard input and output
  kInheritedSocket,  // a socket left open on a descriptor, standard input and output elsewhere
  kConnectBack,      // a TCP port on 127.0.0.1 that the door connects to
};

// How the BBS side hangs up.
enum class HangUp {
  kClosePty,    // the bridge closes the pty's master
  kSigHup,      // the bridge sends the door SIGHUP
  kShutSocket,  // the socket is shut both ways
  kClosePipes,  // both pipes are closed
};

struct Bbs {
  const char* name;     // the case's name
  const char* fixture;  // the directory under tests/kit/bbs
  HandOver handOver;
  int descriptor;  // kInheritedSocket: where the socket is left
  // The recipe's words after the program, the BBS's substitutions done:
  // {dir} is the copy of the fixture, {port} the port the test listens on.
  std::vector<std::string> words;
  bool telnet;  // the line is the raw telnet connection, so the door offers its options first
  const char* caller;
  const char* timeLeft;
  HangUp hangUp;
};

// gtest names a case by its BBS rather than by its bytes.
void PrintTo(const Bbs& bbs, std::ostream* out) {
  *out << bbs.name;
}

// The table of the twelve, as docs/door-kit.md ("Launching the door from your
// BBS") gives their recipes.
const std::vector<Bbs>& TwelveBbses() {
  static const std::vector<Bbs> table = {
      {"Synchronet",
       "synchronet",
       HandOver::kInheritedSocket,
       5,
       // Socket I/O; %f is the drop file itself.
       {"{dir}/node1/door32.sys"},
       true,
       "Digital Caller",
       "00:47:00",
       HangUp::kShutSocket},
      {"Mystic",
       "mystic",
       HandOver::kPipes,
       -1,
       // Mystic redirects standard input and output; %P is the node's temp directory.
       {"{dir}/temp1/"},
       false,
       "Mona Stick",
       "00:33:00",
       HangUp::kClosePipes},
      {"Enigma",
       "enigma",
       HandOver::kConnectBack,
       -1,
       // io: socket; {srvPort} is the port ENiGMA listens on, {dropFileDir} the directory.
       {"--line=tcp:127.0.0.1:{port}", "{dir}/drop/node1/"},
       false,
       "Enid Gamma",
       "00:21:00",
       HangUp::kShutSocket},
      {"Wwiv",
       "wwiv",
       HandOver::kPty,
       -1,
       // A chain on Linux runs on a pty; %I is the instance's temp directory, with CHAIN.TXT.
       {"{dir}/e/1/temp"},
       false,
       "Wayne Caller",
       "00:25:00",
       HangUp::kClosePty},
      {"Talisman",
       "talisman",
       HandOver::kSocket,
       -1,
       {"{dir}/node1"},
       false,
       "Tally Mann",
       "00:55:00",
       HangUp::kShutSocket},
      {"Magicka",
       "magicka",
       HandOver::kInheritedSocket,
       6,
       // Stdio = false: the door's second argument is the socket, raw telnet.
       {"--line=fd:6", "--telnet", "{dir}/node1"},
       true,
       "Maggie Icka",
       "00:25:20",
       HangUp::kShutSocket},
      {"MaximusNg",
       "maximus",
       HandOver::kInheritedSocket,
       7,
       // xtern_door32: DOOR32.SYS line 2 names the socket.
       {"{dir}/temp1"},
       true,
       "Max Imus",
       "00:39:00",
       HangUp::kShutSocket},
      {"BinktermPhp",
       "binkterm",
       HandOver::kPty,
       -1,
       // {dropfile} is the drop file itself.
       {"{dir}/native-doors/drops/NODE1/DOOR32.SYS"},
       false,
       "Bink Term",
       "00:30:00",
       HangUp::kSigHup},
      {"AnetBbs",
       "anetbbs",
       HandOver::kPty,
       -1,
       {"{dir}/data/temp/node1"},
       false,
       "Anet Caller",
       "00:44:00",
       HangUp::kClosePty},
      {"Vision3",
       "vision3",
       HandOver::kInheritedSocket,
       3,
       // io_mode SOCKET: a socketpair on descriptor 3 (DOOR_SOCKET_FD); {NODEDIR}.
       {"--line=fd:3", "{dir}/tmp/vision3_node1"},
       false,
       "Vicky Sion",
       "00:45:30",
       HangUp::kShutSocket},
      {"DModem",
       "dmodem",
       HandOver::kPipes,
       -1,
       {"--line=stdio", "{dir}/node1"},
       false,
       "Dee Modem",
       "00:50:00",
       HangUp::kClosePipes},
      {"Mbse",
       "mbse",
       HandOver::kPty,
       -1,
       {"{dir}/home/dee"},
       false,
       "Mabel Sebbs",
       "00:30:42",
       HangUp::kClosePty},
  };
  return table;
}

// What every ANSI screen of the door starts with.
const std::string kClearScreen = "\x1b[2J\x1b[H";
// A door on a raw telnet connection offers to echo and to suppress go-ahead,
// and asks for the client's window size.
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f";

std::string Printable(const std::string& bytes) {
  std::string shown;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

// What is wrong with the caller's first bytes, or nothing: they must be the
// telnet offer on a telnet line, then the first screen's clear, and nothing
// else before them.
std::string FirstScreenFault(const std::string& callerBytes, bool telnet) {
  const std::string expected = (telnet ? kTelnetOffer : "") + kClearScreen;
  if (callerBytes.starts_with(expected)) return "";
  const std::size_t clear = callerBytes.find(kClearScreen);
  const std::string before = callerBytes.substr(0, clear == std::string::npos ? 32 : clear);
  return "the caller got [" + Printable(before) + "] before the first screen, expected [" +
         Printable(expected.substr(0, expected.size() - kClearScreen.size())) + "]";
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every BBS here documents its drop files as lines ending in CR LF; the
// fixtures keep plain lines so that they read as the documentation does.
void InstallFixture(const std::string& name, const fixture::TempDir& dir) {
  const fs::path root = fs::path(BBS_FIXTURES_DIR) / name;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string text;
    for (char c : FileText(entry.path())) {
      if (c == '\n') text += '\r';
      text += c;
    }
    dir.Write(fs::relative(entry.path(), root).string(), text);
  }
}

std::string Substituted(std::string word, const fixture::TempDir& dir, const std::string& port) {
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"{dir}", dir.path().string()}, {"{port}", port}}) {
    for (std::size_t at = word.find(from); at != std::string::npos; at = word.find(from)) {
      word.replace(at, from.size(), to);
    }
  }
  return word;
}

// A running session of the example door on one BBS's hand-over.
struct Session {
  fixture::TempDir dir;
  program_run::Listener listener;
  std::unique_ptr<program_run::Process> door;
};

// Starts the door as the BBS would; `extra` words go before the recipe's.
std::unique_ptr<Session> Launch(const Bbs& bbs, const std::vector<std::string>& extra = {}) {
  auto session = std::make_unique<Session>();
  InstallFixture(bbs.fixture, session->dir);
  program_run::Launch launch;
  launch.program = KIT_DOOR_BINARY;
  launch.directory = session->dir.path();
  // A BBSDEV.DRP named in the test's own environment must not choose the line.
  launch.environment = {"BBSDEV_DRP"};
  launch.arguments = {"--log=none", "--watch-dir=" + session->dir.PathOf("watch")};
  launch.arguments.insert(launch.arguments.end(), extra.begin(), extra.end());
  for (const std::string& word : bbs.words) {
    launch.arguments.push_back(Substituted(word, session->dir, session->listener.Port()));
  }
  switch (bbs.handOver) {
    case HandOver::kPty:
      launch.line = program_run::Line::kTerminal;
      // The bridge's pty has the caller's window, 80 by 25 as BinktermPHP sets it.
      launch.prepareChild = [] {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        return ::ioctl(0, TIOCSWINSZ, &size) == 0;
      };
      break;
    case HandOver::kPipes:
      launch.line = program_run::Line::kPipes;
      break;
    case HandOver::kSocket:
      launch.line = program_run::Line::kSocket;
      break;
    case HandOver::kInheritedSocket:
      launch.line = program_run::Line::kSocket;
      launch.lineDescriptor = bbs.descriptor;
      break;
    case HandOver::kConnectBack:
      launch.line = program_run::Line::kNone;
      break;
  }
  session->door = std::make_unique<program_run::Process>(launch);
  if (bbs.handOver == HandOver::kConnectBack && session->door->SetupError().empty()) {
    session->door->AdoptCaller(session->listener.Accept());
  }
  return session;
}

void HangUpOn(const Bbs& bbs, program_run::Process& door) {
  switch (bbs.hangUp) {
    case HangUp::kClosePty:
    case HangUp::kClosePipes:
      door.CloseCaller();
      break;
    case HangUp::kSigHup:
      door.Signal(SIGHUP);
      break;
    case HangUp::kShutSocket:
      door.ShutDownCaller(SHUT_RDWR);
      break;
  }
}

class BbsHandOver : public testing::TestWithParam<Bbs> {};

TEST_P(BbsHandOver, GreetsTheCallerWithNothingBeforeItsFirstScreenAndEndsWhenTheBbsHangsUp) {
  const Bbs& bbs = GetParam();
  auto session = Launch(bbs);
  program_run::Process& door = *session->door;
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Your handle for the poll: ", kGenerous))
      << "no first prompt; the sysop was told [" << door.localScreen << "], the caller got ["
      << Printable(door.callerBytes) << "]";
  EXPECT_EQ(FirstScreenFault(door.callerBytes, bbs.telnet), "");
  EXPECT_NE(door.callerBytes.find("Hello, " + std::string(bbs.caller) + "!"), std::string::npos)
      << Printable(door.callerBytes);
  EXPECT_NE(door.callerBytes.find("You have " + std::string(bbs.timeLeft) + " left"),
            std::string::npos)
      << Printable(door.callerBytes);

  const auto hungUp = std::chrono::steady_clock::now();
  HangUpOn(bbs, door);
  ASSERT_TRUE(door.Finish(std::chrono::seconds(5))) << "the door outlived the hang-up";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hungUp).count();
  EXPECT_LT(seconds, 1.0) << "the door took that long to end after the hang-up";
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

INSTANTIATE_TEST_SUITE_P(TwelveLinuxBbses, BbsHandOver, testing::ValuesIn(TwelveBbses()),
                         [](const testing::TestParamInfo<Bbs>& each) {
                           return std::string(each.param.name);
                         });

// The check of the first bytes is able to fail: the door made to take the
// pty's descriptor 0 as a raw telnet connection, as the kit once read comm
// type 2 with handle 0, sends its offer into the pty, and the check says so.
TEST(BbsHandOverCheck, TelnetOfferedIntoAPtyIsCaughtAsStrayBytesBeforeTheFirstScreen) {
  int planted = 0;
  for (const Bbs& bbs : TwelveBbses()) {
    // The planted line replaces the one the drop file names; the drop file
    // itself has still to be one the kit finds and reads.
    if (bbs.handOver != HandOver::kPty) continue;
    SCOPED_TRACE(bbs.name);
    ++planted;
    auto session = Launch(bbs, {"--line=fd:0", "--telnet"});
    program_run::Process& door = *session->door;
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("Your handle for the poll: ", kGenerous)) << door.localScreen;
    const std::string fault = FirstScreenFault(door.callerBytes, bbs.telnet);
    EXPECT_NE(fault.find("\\xFF\\xFB\\x01\\xFF\\xFB\\x03"), std::string::npos) << fault;
  }
  // The table's pty hand-overs are what the check is shown on.
  EXPECT_GT(planted, 0);
}

}  // namespace

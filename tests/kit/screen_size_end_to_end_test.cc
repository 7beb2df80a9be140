// The caller's screen size reaching a door on the kit as a BBS hands the
// caller over: on a pty with its window (and a resize of it), over telnet
// with NAWS, and from the drop file on a plain socket.

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
constexpr int kHandle = 7;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// All 52 lines, as a BBS writes them, with the page length on line 21.
std::string DoorSys(const std::string& pageLength) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "3";
  lines[9] = "JANE CALLER";
  lines[17] = "2700";
  lines[18] = "45";
  lines[19] = "GR";
  lines[20] = pageLength;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Lines 1 to 11 of DOOR32.SYS for a telnet caller on the handle.
std::string TelnetDoor32() {
  return "2\r\n" + std::to_string(kHandle) +
         "\r\n38400\r\nTest BBS\r\n12\r\nJane Caller\r\n\r\n100\r\n45\r\n1\r\n4\r\n";
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

program_run::Launch ScreenDoor(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  program_run::Launch launch;
  launch.program = SCREEN_DOOR_BINARY;
  arguments.push_back("--log=none");
  arguments.push_back("--watch-dir=" + dir.PathOf("watch"));
  launch.arguments = std::move(arguments);
  launch.directory = dir.path();
  return launch;
}

// A BBS that runs its door on a pty makes it the door's controlling
// terminal, so a resize signals the door, and sets its window first.
program_run::Launch OnPty(program_run::Launch launch) {
  launch.line = program_run::Line::kTerminal;
  launch.prepareChild = [] {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 40;
    return ::setsid() >= 0 && ::ioctl(0, TIOCSCTTY, 0) == 0 && ::ioctl(0, TIOCSWINSZ, &size) == 0;
  };
  return launch;
}

bool Resize(const program_run::Process& door, unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  return ::ioctl(door.Caller(), TIOCSWINSZ, &size) == 0;
}

TEST(CallerScreen, APtysWindowReachesTheDoorAndFollowsAResize) {
  fixture::TempDir dir;
  // The drop file says 24 lines; the terminal knows better.
  dir.Write("node1/DOOR.SYS", DoorSys("24"));
  program_run::Process door(OnPty(ScreenDoor(dir, {"node1"})));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Screen 100x40\r\nKey: ", kGenerous))
      << door.callerBytes << door.localScreen;
  ASSERT_TRUE(Resize(door, 120, 50));
  ASSERT_TRUE(door.Send("x"));
  ASSERT_TRUE(door.WaitForText("Screen 120x50\r\nKey: ", kGenerous))
      << door.callerBytes << door.localScreen;
  ASSERT_TRUE(Resize(door, 60, 20));
  ASSERT_TRUE(Resize(door, 90, 30));  // two before the door looks: the last counts
  ASSERT_TRUE(door.Send("x"));
  ASSERT_TRUE(door.WaitForText("Screen 90x30\r\nKey: ", kGenerous))
      << door.callerBytes << door.localScreen;
  ASSERT_TRUE(door.Send("q"));
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

TEST(CallerScreen, ThePauseAndTheLineInputFitThePtysWindow) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR.SYS", DoorSys("24"));
  dir.Write("LONG.ASC", Lines(60));
  program_run::Process door(OnPty(ScreenDoor(dir, {"node1", "LONG.ASC"})));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Screen 100x40\r\nKey: ", kGenerous)) << door.callerBytes;
  ASSERT_TRUE(door.Send("f"));
  // 39 lines of a 40-row screen, then the prompt.
  ASSERT_TRUE(door.WaitForText("L39\r\nMore (Y/n/c)? ", kGenerous)) << door.callerBytes;
  EXPECT_EQ(door.callerBytes.find("L40"), std::string::npos) << "the pause came late";
  ASSERT_TRUE(door.Send("c"));
  ASSERT_TRUE(door.WaitForText("L60\r\nScreen 100x40\r\nKey: ", kGenerous)) << door.callerBytes;
  ASSERT_TRUE(door.Send("i"));
  ASSERT_TRUE(door.WaitForText("Name: ", kGenerous)) << door.callerBytes;
  // "Name: " takes columns 1 to 6, so the field has 7 to 99.
  ASSERT_TRUE(door.Send(std::string(120, 'x') + "\r"));
  ASSERT_TRUE(door.WaitForText("Got 93 characters", kGenerous)) << door.callerBytes;
  ASSERT_TRUE(door.Send("q"));
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

TEST(CallerScreen, NawsOverTelnetReachesTheDoorAndEachNewSizeToo) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", TelnetDoor32());
  program_run::Launch launch = ScreenDoor(dir, {"node1"});
  launch.lineDescriptor = kHandle;
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Screen 80x24\r\nKey: ", kGenerous)) << door.localScreen;
  // The door asked for the size after its character-mode offer.
  EXPECT_TRUE(door.callerBytes.starts_with(Bytes({255, 251, 1, 255, 251, 3, 255, 253, 31})))
      << door.callerBytes;
  auto naws = [](int width, int height) {
    return Bytes({255, 250, 31, width >> 8, width & 0xFF, height >> 8, height & 0xFF, 255, 240});
  };
  ASSERT_TRUE(door.Send(Bytes({255, 251, 31}) + naws(100, 40) + "x"));
  ASSERT_TRUE(door.WaitForText("Screen 100x40\r\nKey: ", kGenerous)) << door.callerBytes;
  ASSERT_TRUE(door.Send(naws(300, 50) + "x"));
  ASSERT_TRUE(door.WaitForText("Screen 300x50\r\nKey: ", kGenerous)) << door.callerBytes;
  ASSERT_TRUE(door.Send("q"));
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

TEST(CallerScreen, DoorSysGivesTheHeightWhereTheLineGivesNoSize) {
  struct Case {
    const char* what;
    std::string pageLength;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a page length of 30", "30", "Screen 80x30\r\n"},
      {"a page length of 0 says nothing", "0", "Screen 80x24\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR.SYS", DoorSys(c.pageLength));
    program_run::Process door(ScreenDoor(dir, {"node1"}));
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("Key: ", kGenerous)) << door.localScreen;
    EXPECT_NE(door.callerBytes.find(c.says), std::string::npos) << door.callerBytes;
    ASSERT_TRUE(door.Send("q"));
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
  }
}

}  // namespace

// The example tools door's lightbar menu and windows as a caller meets them,
// on a socket and on a telnet connection: keys as terminals send them, and
// the caller's screen once the windows have closed.

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/vterm_screen.h"

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
constexpr int kHandle = 7;
const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";
const std::string kEnd = "\x1b[F";

// Lines 1 to 11: comm type, handle, speed, BBS, record, name, alias,
// security, minutes, emulation (0 plain text, 1 ANSI, 2 AVATAR), node.
std::string Door32(bool telnet, int emulation) {
  return std::string(telnet ? "2\r\n" : "0\r\n") + (telnet ? std::to_string(kHandle) : "0") +
         "\r\n38400\r\nTest BBS\r\n12\r\nJane Caller\r\n\r\n100\r\n45\r\n" +
         std::to_string(emulation) + "\r\n4\r\n";
}

program_run::Launch ToolsDoor(const fixture::TempDir& dir, bool telnet) {
  program_run::Launch launch;
  launch.program = TOOLS_DOOR_BINARY;
  launch.arguments = {"node1", "--log=none", "--watch-dir=" + dir.PathOf("watch")};
  if (telnet) {
    launch.lineDescriptor = kHandle;
  } else {
    launch.arguments.push_back("--speed=38400");
  }
  launch.directory = dir.path();
  return launch;
}

// What the caller's terminal shows of the bytes: telnet's commands to the
// client taken out, a doubled 0FFh made one.
std::string WithoutTelnet(const std::string& bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c != 0xFF || i + 1 >= bytes.size()) {
      shown.push_back(bytes[i]);
      continue;
    }
    const auto command = static_cast<unsigned char>(bytes[i + 1]);
    if (command == 0xFF) {
      shown.push_back(bytes[i]);
      ++i;
    } else if (command == 0xFA) {
      const std::size_t end = bytes.find("\xff\xf0", i);
      i = end == std::string::npos ? bytes.size() : end + 1;
    } else if (command >= 0xFB) {
      i += 2;
    } else {
      ++i;
    }
  }
  return shown;
}

TEST(LightbarAndWindowsOnTheLine, LightbarTakesTheKeysTerminalsSend) {
  struct Case {
    const char* what;
    bool telnet;
    int emulation;
    std::string keys;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"Down twice and Enter on a socket", false, 1, kDown + kDown + "\r", "You chose: Cherry"},
      {"End and Up over telnet", true, 1, kEnd + kUp + "\r", "You chose: Date"},
      {"a hotkey over telnet", true, 1, "e", "You chose: Elderberry"},
      {"Escape on a socket", false, 1, "\x1b", "You chose nothing."},
      {"AVATAR on a socket", false, 2, kDown + "\r", "You chose: Banana"},
      {"a number in plain text over telnet", true, 0, "4", "You chose: Date"},
      {"a hotkey in plain text on a socket", false, 0, "b", "You chose: Banana"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(c.telnet, c.emulation));
    program_run::Process door(ToolsDoor(dir, c.telnet));
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("Your choice: ", kGenerous)) << door.callerBytes;
    door.Send("L");
    ASSERT_TRUE(door.WaitForText(c.emulation == 0 ? "Your choice: " : "lderberry", kGenerous))
        << door.callerBytes;
    door.Send(c.keys);
    ASSERT_TRUE(door.WaitForText(c.said, kGenerous)) << door.callerBytes;
    if (c.emulation == 1) {
      TerminalScreen screen;
      screen.Feed(WithoutTelnet(door.callerBytes));
      // The choices from row 3, in the door's colours, the bar on the one
      // taken, sixteen columns wide.
      const int barRow = c.said == "You chose: Cherry"       ? 5
                         : c.said == "You chose: Date"       ? 6
                         : c.said == "You chose: Elderberry" ? 7
                                                             : 3;
      for (int row = 3; row <= 7; ++row) {
        EXPECT_EQ(screen.Attribute(3, row), row == barRow ? 0x3F : 0x1B) << "row " << row;
        EXPECT_EQ(screen.Attribute(18, row), row == barRow ? 0x3F : 0x1B) << "row " << row;
      }
      EXPECT_EQ(screen.RowText(5), "  [C]herry");
    }
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Your choice: ", kGenerous)) << door.callerBytes;
    door.Send("Q");
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
  }
}

TEST(LightbarAndWindowsOnTheLine, WindowsGiveTheCallerBackTheScreenUnderThem) {
  struct Case {
    const char* what;
    bool telnet;
    std::string keys;  // at the pop-up menu
    std::string picked;
  };
  const std::vector<Case> cases = {
      {"on a socket", false, kDown + "\r", "Green"},
      {"over telnet", true, "b", "Blue"},
      {"Escape over telnet", true, "\x1b", "no colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(c.telnet, 1));
    program_run::Process door(ToolsDoor(dir, c.telnet));
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("Your choice: ", kGenerous)) << door.callerBytes;
    door.Send("W");
    ASSERT_TRUE(door.WaitForText("Blue", kGenerous)) << door.callerBytes;
    {
      TerminalScreen screen;
      screen.Feed(WithoutTelnet(door.callerBytes));
      EXPECT_EQ(screen.RowText(2).substr(0, 9), "Behind th") << "left of the window";
      EXPECT_NE(screen.RowText(3).find("Text in a window."), std::string::npos) << screen.Dump();
      EXPECT_NE(screen.RowText(5).find("Colour"), std::string::npos) << screen.Dump();
    }
    door.Send(c.keys);
    ASSERT_TRUE(door.WaitForText("Press a key.", kGenerous)) << door.callerBytes;
    {
      TerminalScreen screen;
      screen.Feed(WithoutTelnet(door.callerBytes));
      EXPECT_NE(screen.RowText(8).find("You picked " + c.picked + "."), std::string::npos)
          << screen.Dump();
    }
    door.Send(" ");
    ASSERT_TRUE(door.WaitForText("Press Enter: ", kGenerous)) << door.callerBytes;
    TerminalScreen screen;
    screen.Feed(WithoutTelnet(door.callerBytes));
    // Every window closed: the rows behind them as the door wrote them, in
    // their colours, and nothing of a frame left.
    for (int row = 1; row <= 12; ++row) {
      const std::string number = (row < 10 ? "0" : "") + std::to_string(row);
      const std::string text =
          "Behind the windows: row " + number + " of the screen they give back.";
      EXPECT_EQ(screen.RowText(row), text) << screen.Dump();
      const std::uint8_t colour = row % 2 == 0 ? 0x02 : 0x06;
      for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
        EXPECT_EQ(screen.Attribute(column, row), colour) << "column " << column << " row " << row;
      }
    }
    EXPECT_EQ(screen.RowText(13), "");
    EXPECT_EQ(screen.RowText(14), "Picked: " + c.picked + "; the windows are gone.");
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Your choice: ", kGenerous)) << door.callerBytes;
    door.Send("Q");
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
  }
}

}  // namespace

// A local session: the sysop's terminal is the caller's screen too, and the
// sysop's keys drive both tools; the page the sysop sees gives back the
// rows under the windows as the door wrote them.
TEST(LightbarAndWindowsOnTheSysopsScreen, SysopsKeysDriveBothAndThePageComesBack) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(false, 1));
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
  tmux.Line(ShellQuoted(TOOLS_DOOR_BINARY) +
            " node1 --log=none --watch-dir=" + ShellQuoted(dir.PathOf("watch")) + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText("Your choice:")) << tmux.Screen();
  tmux.Type("L");
  ASSERT_TRUE(tmux.WaitForText("lderberry")) << tmux.Screen();
  for (const char* key : {"Down", "Down", "End", "Up", "Enter"}) tmux.Key(key);
  ASSERT_TRUE(tmux.WaitForText("You chose: Date")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("[W] windows")) << tmux.Screen();
  tmux.Type("W");
  ASSERT_TRUE(tmux.WaitForText("Blue")) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  ASSERT_GE(rows.size(), 25u) << tmux.Screen();
  EXPECT_TRUE(rows[1].find("╔═") != std::string::npos) << tmux.Screen();
  EXPECT_TRUE(rows[4].find("Colour") != std::string::npos) << tmux.Screen();
  tmux.Key("Down");
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("You picked Green.")) << tmux.Screen();
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForText("Picked: Green; the windows are gone.")) << tmux.Screen();
  rows = tmux.Rows();
  for (int row = 1; row <= 12; ++row) {
    const std::string number = (row < 10 ? "0" : "") + std::to_string(row);
    const std::string text = "Behind the windows: row " + number + " of the screen they give back.";
    EXPECT_EQ(rows[static_cast<std::size_t>(row - 1)].substr(0, text.size()), text)
        << tmux.Screen();
    // The same colour as the row two below or above it, which no window
    // covered the same way.
    const int twin = row <= 2 ? row + 10 : row - 2;
    std::string coloured = tmux.ColouredRow(row);
    std::string other = tmux.ColouredRow(twin);
    const std::string otherNumber = (twin < 10 ? "0" : "") + std::to_string(twin);
    coloured.replace(coloured.find("row " + number), 6, "row NN");
    other.replace(other.find("row " + otherNumber), 6, "row NN");
    // The blanks after the text are the clear screen's, not the door's.
    coloured.erase(coloured.find("give back.") + 10);
    other.erase(other.find("give back.") + 10);
    EXPECT_EQ(coloured, other) << "rows " << row << " and " << twin;
  }
  EXPECT_TRUE(rows[24].find("Jane Caller") != std::string::npos) << "the status bar stays";
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("[Q] back to the BBS")) << tmux.Screen();
  tmux.Type("Q");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_TRUE(tmux.Screen().find("exit-0") != std::string::npos) << tmux.Screen();
}

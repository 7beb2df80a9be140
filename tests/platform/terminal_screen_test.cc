// The sysop's screen on a real terminal: the built program in a tmux pane of
// 80x25 (or another size where a test says so), driven by keys sent to the
// pane and read back from its contents.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_node.h"
#include "tests/support/tmux_pane.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

// What a file holds now, or nothing when it is not there yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string Brinvale() {
  return BRINVALE_BINARY;
}

// The shell answers after the program: a marker only its own output can show.
bool ShellAnswersBelow(const TmuxPane& tmux, const std::string& pageText) {
  tmux.Line("echo done-$((6*7))");
  if (!tmux.WaitForText("done-42")) return false;
  std::vector<std::string> rows = tmux.Rows();
  int pageRow = -1, doneRow = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (Contains(rows[static_cast<std::size_t>(i)], pageText)) pageRow = i;
    if (rows[static_cast<std::size_t>(i)] == "done-42") doneRow = i;
  }
  return pageRow >= 0 && doneRow > pageRow;
}

struct LocalRun : ::testing::Test {
  Node node;
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    node.Write();
  }
  std::string Command(const std::string& extra = "") const {
    return ShellQuoted(Brinvale()) + " node1 --speed=0" + extra;
  }
};

TEST_F(LocalRun, ShowsTheCallersScreenAndTheStatusBarAndTakesEnter) {
  struct Case {
    const char* name;
    const char* environment;
  };
  const std::vector<Case> cases = {
      {"eight colours, UTF-8", "TERM=screen LANG=C.UTF-8"},
      {"256 colours, no locale set", "-u LANG -u LC_ALL -u LC_CTYPE TERM=tmux-256color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{c.environment});
    tmux.Line("clear; " + Command() + "; echo exit-$?");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
    std::vector<std::string> rows = tmux.Rows();
    ASSERT_EQ(rows.size(), 25u) << tmux.Screen();
    EXPECT_TRUE(Contains(rows[24], "KP:")) << "status bar on row 25:\n" << tmux.Screen();
    EXPECT_TRUE(Contains(rows[24], "Local")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Screen(), "┌─[Brinvale Version 1.10]─")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Screen(), "John Doe")) << tmux.Screen();
    // The title in its configured colour (14, yellow), the frame in blue.
    std::string coloured = tmux.Run({"capture-pane", "-p", "-e", "-t", "0"});
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*(93|33)[0-9;]*mBrinvale")))
        << coloured;

    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("exit-0")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Screen(), "Baud Rates:")) << "the last page stays:\n"
                                                        << tmux.Screen();
    EXPECT_TRUE(ShellAnswersBelow(tmux, "Baud Rates:")) << tmux.Screen();
  }
}

TEST_F(LocalRun, DumbTerminalRunsWithoutAScreenAndSaysSoOnce) {
  TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  // No one can answer the prompts of a headless local session; a signal ends it.
  tmux.Line("clear; sh -c 'echo $$ > pid.txt; TERM=dumb exec " + Command() +
            " 2>errors.txt'; echo exit-$?");
  std::string errorsFile = node.dir.PathOf("errors.txt");
  auto deadline = Clock::now() + kPatience;
  while (!Contains(ReadFile(errorsFile), "no local screen") && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string pid = ReadFile(node.dir.PathOf("pid.txt"));
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  // Read once the door has gone, so its writes are all in.
  const std::string errors = ReadFile(errorsFile);
  EXPECT_TRUE(errors.starts_with(
      "brinvale: no local screen: the terminal TERM=dumb cannot place the cursor\n"))
      << errors;
  EXPECT_EQ(errors.find("no local screen"), errors.rfind("no local screen")) << errors;
  EXPECT_FALSE(Contains(tmux.Screen(), "KP:")) << "nothing drawn:\n" << tmux.Screen();
}

TEST_F(LocalRun, TerminalIsRestoredWhenTheDoorIsEndedBySignal) {
  struct Case {
    const char* name;
    int signal;
  };
  for (const Case& c : std::vector<Case>{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
    std::string pidFile = node.dir.PathOf("pid.txt");
    node.dir.Remove("pid.txt");
    // In the foreground, as a BBS or a sysop runs it; its pid is left in a file.
    tmux.Line("clear; sh -c 'echo $$ > pid.txt; exec " + Command() + "'; echo ended; stty -a");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
    std::string pid = ReadFile(pidFile);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), c.signal), 0);
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
      return Contains(s, "ended") && Contains(s, "speed");
    })) << tmux.Screen();
    std::string settings = tmux.Screen();
    EXPECT_TRUE(std::regex_search(settings, std::regex("(^| )icanon( |$)", std::regex::multiline)))
        << settings;
    EXPECT_TRUE(std::regex_search(settings, std::regex("(^| )echo( |$)", std::regex::multiline)))
        << settings;
  }
}

TEST_F(LocalRun, ResizedTerminalShowsWhatFitsAndAllAgainWhenBig) {
  TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  tmux.Line("clear; " + Command() + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText("KP:")) << tmux.Screen();

  tmux.Run({"resize-window", "-t", "0", "-x", "60", "-y", "20"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return Contains(screen, "┌─[Brinvale Version 1.10]─") && !Contains(screen, "KP:") &&
           Contains(screen, "Press Enter to Continue");
  })) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  EXPECT_EQ(rows.size(), 20u);
  EXPECT_TRUE(Contains(rows[1], "───────")) << tmux.Screen();
  EXPECT_FALSE(Contains(rows[1], "[Today]")) << "column 61 on does not fit:\n" << tmux.Screen();

  tmux.Run({"resize-window", "-t", "0", "-x", "80", "-y", "25"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return Contains(screen, "KP:") && Contains(screen, "[Today]");
  })) << "the whole page again:\n"
      << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("exit-0")) << tmux.Screen();
}

TEST_F(LocalRun, SmallTerminalSaysWhatSizeIsNeededAndDrawsNothing) {
  TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  tmux.Run({"resize-window", "-t", "0", "-x", "50", "-y", "12"});
  // A cut-short screen would hide the status bar and the caller's rows; the
  // session goes on headless, and a signal ends it since nobody can answer.
  tmux.Line("clear; sh -c 'echo $$ > pid.txt; exec " + Command() + " 2>errors.txt'; echo exit-$?");
  std::string errorsFile = node.dir.PathOf("errors.txt");
  auto deadline = Clock::now() + kPatience;
  while (!Contains(ReadFile(errorsFile), "no local screen") && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string pid = ReadFile(node.dir.PathOf("pid.txt"));
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  // Read once the door has gone, so its writes are all in.
  const std::string errors = ReadFile(errorsFile);
  EXPECT_TRUE(errors.starts_with(
      "brinvale: no local screen: the terminal is 50x12, it needs 80x24 or more\n"))
      << errors;
  EXPECT_EQ(errors.find("no local screen"), errors.rfind("no local screen")) << errors;
  EXPECT_FALSE(Contains(tmux.Screen(), "Caller 1")) << "nothing drawn:\n" << tmux.Screen();
}

TEST_F(LocalRun, ConfigurationMessageWaitsForTheSysopsEnter) {
  node.dir.Remove("BRINVALE.CFG");
  TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  tmux.Line("clear; " + Command() + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText("Cannot Find BRINVALE.CFG. Run The Config Program."))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("Press Enter")) << tmux.Screen();
  tmux.Type("x");
  EXPECT_FALSE(Contains(tmux.Screen(), "exit-")) << "only Enter goes on";
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("exit-1")) << tmux.Screen();
  EXPECT_TRUE(ShellAnswersBelow(tmux, "Cannot Find BRINVALE.CFG")) << tmux.Screen();
}

TEST_F(LocalRun, ReportOnATerminalWritesItsDocumentAndDrawsNoScreen) {
  TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  // Everything written to the terminal from here on, byte for byte.
  tmux.StartCapture();
  tmux.Line(ShellQuoted(Brinvale()) + " report --json node1 --speed=0; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "exit-0")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "\"calls\": ")) << tmux.Screen();
  std::optional<std::string> written = tmux.EndCapture("exit-0");
  ASSERT_TRUE(written) << "the capture never held the end of the run";
  EXPECT_TRUE(Contains(*written, "\"calls\": ")) << *written;
  EXPECT_FALSE(Contains(*written, "\x1b")) << "no screen drawn around the document";
}

// The sysop's screen on terminals of the common sizes: 80x24 and 80x25, and
// terminals too small for its page.
struct ScreenSize : ::testing::Test {
  Node node;
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    node.Write();
  }
};

TEST_F(ScreenSize, TwentyFourRowsShowTheStatusBarAndEveryRowThatTwentyFiveDo) {
  std::vector<std::string> rowsOf[2];
  const int heights[2] = {25, 24};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(std::to_string(heights[i]) + " rows");
    TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"}, 80,
                  heights[i]);
    tmux.Line("clear; " + ShellQuoted(Brinvale()) + " node1 --speed=0; echo exit-$?");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
    std::vector<std::string> rows = tmux.Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(heights[i])) << tmux.Screen();
    EXPECT_TRUE(Contains(rows.back(), "KP:")) << "the status bar on the last row:\n"
                                              << tmux.Screen();
    EXPECT_TRUE(Contains(rows.back(), "John Doe")) << tmux.Screen();
    rowsOf[i] = rows;
    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Rows().back(), "KP:")) << tmux.Screen();
    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("exit-0")) << tmux.Screen();
  }
  ASSERT_EQ(rowsOf[0].size(), 25u);
  ASSERT_EQ(rowsOf[1].size(), 24u);
  // Rows 1 to 23 are the caller's window: the same on both terminals.
  for (std::size_t row = 0; row < 23; ++row) {
    EXPECT_EQ(rowsOf[1][row], rowsOf[0][row]) << "row " << row + 1;
  }
  std::string top;
  for (std::size_t row = 0; row < 3; ++row) top += rowsOf[1][row] + "\n";
  EXPECT_TRUE(Contains(top, "Brinvale Version 1.10")) << top;
  // The caller's name and speed are fixed; the live figures at the end tick.
  EXPECT_EQ(rowsOf[1][23].substr(0, 50), rowsOf[0][24].substr(0, 50));
}

TEST_F(ScreenSize, TooSmallATerminalSaysWhatSizeIsNeededAndTheCallGoesOnWithoutIt) {
  struct Case {
    int columns, rows;
  };
  for (const Case& c : std::vector<Case>{{79, 24}, {80, 23}}) {
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    SCOPED_TRACE(size);
    TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"}, c.columns,
                  c.rows);
    node.dir.Remove("caller.txt");
    // A caller on a pipe who presses Enter at both prompts and stays on line
    // until the door ends; the sysop's screen asked for on the pane's own
    // terminal.
    tmux.Line(
        "clear; t=$(tty); rm -f keys; mkfifo keys; sh -c '\"$0\" node1 --local=\"$1\" <keys "
        ">caller.txt & exec 3>keys; printf \"\\r\\r\" >&3; wait $!' " +
        ShellQuoted(Brinvale()) + " $t; echo exit-$?");
    ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
    std::vector<std::string> rows = tmux.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::regex_match(rows[0], std::regex("brinvale: no local screen: /dev/[^ ]+ is " +
                                                     size + ", it needs 80x24 or more")))
        << "one line:\n"
        << tmux.Screen();
    EXPECT_EQ(rows[1], "exit-0") << tmux.Screen();
    EXPECT_FALSE(Contains(tmux.Screen(), "KP:")) << "nothing drawn:\n" << tmux.Screen();
    std::string caller = ReadFile(node.dir.PathOf("caller.txt"));
    EXPECT_TRUE(Contains(caller, "Baud Rates:")) << "the call went on to its end";
  }
}

}  // namespace

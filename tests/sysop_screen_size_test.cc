// The sysop's screen on terminals of the common sizes: the built program in a
// tmux pane of 80x24 and 80x25, and on terminals too small for its page.

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/bbs_node.h"
#include "tests/tmux_pane.h"

namespace {

using pane::Contains;
using pane::Quoted;
using pane::Tmux;

std::string Door() {
  return Quoted(BRINVALE_BINARY);
}

struct ScreenSize : ::testing::Test {
  Node node;
  void SetUp() override {
    if (!pane::Installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    node.Write();
  }
};

TEST_F(ScreenSize, TwentyFourRowsShowTheStatusBarAndEveryRowThatTwentyFiveDo) {
  std::vector<std::string> rowsOf[2];
  const int heights[2] = {25, 24};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(std::to_string(heights[i]) + " rows");
    Tmux tmux(node.dir.path().string(), 80, heights[i], "TERM=screen LANG=C.UTF-8");
    tmux.Line("clear; " + Door() + " node1 --speed=0; echo exit-$?");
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
    Tmux tmux(node.dir.path().string(), c.columns, c.rows, "TERM=screen LANG=C.UTF-8");
    node.dir.Remove("caller.txt");
    // A caller on a pipe who presses Enter at both prompts and stays on line
    // a while; the sysop's screen asked for on the pane's own terminal.
    tmux.Line("clear; t=$(tty); { printf '\\r\\r'; sleep 3; } | " + Door() +
              " node1 --local=$t >caller.txt; echo exit-$?");
    ASSERT_TRUE(tmux.WaitForText("exit-")) << tmux.Screen();
    std::vector<std::string> rows = tmux.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::regex_match(rows[0], std::regex("brinvale: no local screen: /dev/[^ ]+ is " +
                                                     size + ", it needs 80x24 or more")))
        << "one line:\n"
        << tmux.Screen();
    EXPECT_EQ(rows[1], "exit-0") << tmux.Screen();
    EXPECT_FALSE(Contains(tmux.Screen(), "KP:")) << "nothing drawn:\n" << tmux.Screen();
    std::string caller = pane::Output("cat " + Quoted(node.dir.PathOf("caller.txt")));
    EXPECT_TRUE(Contains(caller, "Baud Rates:")) << "the call went on to its end";
  }
}

}  // namespace

// Which rows of the sysop's 25-row page a terminal shows, and which terminals
// are too small to show it at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/text_page.h"
#include "platform/terminal_display.h"

namespace {

using platform::HiddenPageRow;
using platform::TerminalRowOf;
using platform::TextPage;
using platform::TooSmallForPage;

TEST(PageRows, ATwentyFourRowTerminalLeavesOutTheSpareRowBesideTheWindow) {
  struct Case {
    const char* name;
    int top, bottom;  // the page's text window
    int cursorRow;    // within the window
    int terminalRows;
    int hidden;
  };
  const std::vector<Case> cases = {
      {"status bar on row 25, 24 rows", 1, 23, 5, 24, 24},
      {"status bar on row 25, 25 rows", 1, 23, 5, 25, 0},
      {"status bar on row 25, 50 rows", 1, 23, 5, 50, 0},
      {"status bar on row 25, 20 rows: what fits", 1, 23, 5, 20, 0},
      {"status bar on row 1, 24 rows", 3, 25, 5, 24, 2},
      {"whole page, cursor at the top", 1, 25, 1, 24, 25},
      {"whole page, cursor at the bottom", 1, 25, 25, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page;
    page.SetWindow(c.top, c.bottom);
    page.GotoXY(1, c.cursorRow);
    EXPECT_EQ(HiddenPageRow(page, c.terminalRows), c.hidden);
  }
}

TEST(PageRows, RowsBelowTheOneLeftOutMoveUpByOne) {
  struct Case {
    int pageRow, hidden, terminalRow;
  };
  const std::vector<Case> cases = {
      {1, 0, 1},    {25, 0, 25}, {23, 24, 23}, {24, 24, 0},
      {25, 24, 24}, {1, 1, 0},   {2, 1, 1},    {25, 1, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalRowOf(c.pageRow, c.hidden), c.terminalRow)
        << "page row " << c.pageRow << ", row " << c.hidden << " left out";
  }
  // The status bar on row 25 with every row of the window above it: all 24
  // terminal rows in use, each for one page row.
  std::vector<int> shown;
  for (int row = 1; row <= TextPage::kRows; ++row) {
    if (int terminalRow = TerminalRowOf(row, 24)) shown.push_back(terminalRow);
  }
  ASSERT_EQ(shown.size(), 24u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], static_cast<int>(i) + 1);
}

TEST(PageRows, ATerminalNarrowerOrShorterThan80x24SaysWhatIsNeeded) {
  struct Case {
    int columns, rows;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {80, 24, ""},
      {80, 25, ""},
      {132, 50, ""},
      {0, 0, ""},  // the size is unknown: ncurses goes by the terminal's description
      {79, 24, "the terminal is 79x24, it needs 80x24 or more"},
      {80, 23, "the terminal is 80x23, it needs 80x24 or more"},
      {50, 12, "the terminal is 50x12, it needs 80x24 or more"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TooSmallForPage("the terminal", c.columns, c.rows), c.problem)
        << c.columns << "x" << c.rows;
  }
}

}  // namespace

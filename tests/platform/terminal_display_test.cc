#include "platform/terminal/terminal_display.h"

#include <set>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "gtest/gtest.h"
#include "page/text_page.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace {

using page::TextPage;
using platform::CellColours;
using platform::CellRun;
using platform::ColoursOf;
using platform::HiddenPageRow;
using platform::KeyBytes;
using platform::PageAsAnsi;
using platform::PairOf;
using platform::ShownCells;
using platform::ShowsWholePage;
using platform::TerminalColourOf;
using platform::TerminalRowOf;

using Bytes = std::vector<std::uint8_t>;

TEST(TerminalDisplay, PcColoursBecomeTerminalColours) {
  struct Case {
    int pc;
    short terminal;
  };
  const std::vector<Case> cases = {
      {0, COLOR_BLACK},     {1, COLOR_BLUE},         {2, COLOR_GREEN},       {3, COLOR_CYAN},
      {4, COLOR_RED},       {5, COLOR_MAGENTA},      {6, COLOR_YELLOW},      {7, COLOR_WHITE},
      {8, COLOR_BLACK + 8}, {9, COLOR_BLUE + 8},     {10, COLOR_GREEN + 8},  {11, COLOR_CYAN + 8},
      {12, COLOR_RED + 8},  {13, COLOR_MAGENTA + 8}, {14, COLOR_YELLOW + 8}, {15, COLOR_WHITE + 8},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalColourOf(c.pc), c.terminal) << c.pc;
}

TEST(TerminalDisplay, EveryColourCombinationHasItsOwnPairThatTheTerminalHas) {
  struct Case {
    int terminalColours;
    int foregrounds;
    int pairs;
  };
  for (const Case& c : std::vector<Case>{{8, 8, 64}, {16, 16, 128}, {256, 16, 128}}) {
    SCOPED_TRACE(c.terminalColours);
    std::set<short> seen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < c.foregrounds; ++fg) {
        short pair = PairOf(fg, bg, c.terminalColours);
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, c.pairs) << fg << " on " << bg;
        seen.insert(pair);
      }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.pairs));
    EXPECT_EQ(PairOf(7, 0, c.terminalColours), 0) << "grey on black is the terminal's own pair";
  }
}

TEST(TerminalDisplay, AttributesBecomePairBoldAndBlink) {
  struct Case {
    std::uint8_t attribute;
    int terminalColours;
    CellColours expected;
  };
  const std::vector<Case> cases = {
      {0x07, 16, {PairOf(7, 0, 16), false, false}},
      {0x1E, 16, {PairOf(14, 1, 16), false, false}},  // yellow on blue, as its own colour
      {0x1E, 8, {PairOf(6, 1, 8), true, false}},      // brown made bright by bold
      {0x1E, 256, {PairOf(14, 1, 256), false, false}},
      {0x9C, 16, {PairOf(12, 1, 16), false, true}},  // blinking light red on blue
      {0xF0, 8, {PairOf(0, 7, 8), false, true}},
      {0x0F, 2, {0, true, false}},  // no colours: brightness is all there is
      {0x70, 0, {0, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << int{c.attribute} << " with " << std::dec << c.terminalColours);
    CellColours got = ColoursOf(c.attribute, c.terminalColours);
    EXPECT_EQ(got.pair, c.expected.pair);
    EXPECT_EQ(got.bold, c.expected.bold);
    EXPECT_EQ(got.blink, c.expected.blink);
  }
}

TEST(TerminalDisplay, KeysBecomeTheBytesThePcKeyboardGives) {
  struct Case {
    const char* name;
    bool functionKey;
    std::uint32_t code;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"letter", false, 'a', {'a'}},
      {"digit", false, '7', {'7'}},
      {"Enter as return", false, '\r', {13}},
      {"Enter as newline", false, '\n', {13}},
      {"keypad Enter", true, KEY_ENTER, {13}},
      {"Escape", false, 27, {27}},
      {"Tab", false, 9, {9}},
      {"Backspace as DEL", false, 0x7F, {8}},
      {"Backspace key", true, KEY_BACKSPACE, {8}},
      {"Ctrl-A", false, 1, {1}},
      {"e acute", false, 0xE9, {0x82}},
      {"u umlaut", false, 0xFC, {0x81}},
      {"pound sign", false, 0xA3, {0x9C}},
      {"character code page 437 lacks", false, 0x20AC, {}},
      {"Up", true, KEY_UP, {0, 72}},
      {"Down", true, KEY_DOWN, {0, 80}},
      {"Left", true, KEY_LEFT, {0, 75}},
      {"Right", true, KEY_RIGHT, {0, 77}},
      {"Home", true, KEY_HOME, {0, 71}},
      {"End", true, KEY_END, {0, 79}},
      {"keypad Home", true, KEY_A1, {0, 71}},
      {"keypad End", true, KEY_C1, {0, 79}},
      {"PgUp", true, KEY_PPAGE, {0, 73}},
      {"PgDn", true, KEY_NPAGE, {0, 81}},
      {"keypad PgUp", true, KEY_A3, {0, 73}},
      {"keypad PgDn", true, KEY_C3, {0, 81}},
      {"Ins", true, KEY_IC, {0, 82}},
      {"Del", true, KEY_DC, {0, 83}},
      {"Shift-Tab", true, KEY_BTAB, {0, 15}},
      {"F1", true, static_cast<std::uint32_t>(KEY_F(1)), {0, 59}},
      {"F5", true, static_cast<std::uint32_t>(KEY_F(5)), {0, 63}},
      {"F10", true, static_cast<std::uint32_t>(KEY_F(10)), {0, 68}},
      {"F11", true, static_cast<std::uint32_t>(KEY_F(11)), {0, 133}},
      {"F12", true, static_cast<std::uint32_t>(KEY_F(12)), {0, 134}},
      {"F13, which terminals send for Shift+F1",
       true,
       static_cast<std::uint32_t>(KEY_F(13)),
       {0, 0x54}},
      {"F24: Shift+F12", true, static_cast<std::uint32_t>(KEY_F(24)), {0, 0x88}},
      {"F25: Ctrl+F1", true, static_cast<std::uint32_t>(KEY_F(25)), {0, 0x5E}},
      {"F37: Ctrl+Shift+F1, Ctrl's code", true, static_cast<std::uint32_t>(KEY_F(37)), {0, 0x5E}},
      {"F49: Alt+F1", true, static_cast<std::uint32_t>(KEY_F(49)), {0, 0x68}},
      {"Shift+Up, which the PC gives as Up", true, KEY_SR, {0, 72}},
      {"Shift+Left", true, KEY_SLEFT, {0, 75}},
      {"Shift+Del", true, KEY_SDC, {0, 83}},
      {"keypad centre: one key with no name", true, KEY_B2, {0x1B}},
      {"mouse", true, KEY_MOUSE, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyBytes(c.functionKey, c.code), c.bytes) << c.name;
}

// curses gives the modified cursor keys codes of its own, known by name.
TEST(TerminalDisplay, ModifiedKeysCursesNamesAreThePcCodesOfTheirCombinations) {
  struct Case {
    const char* name;
    Bytes bytes;
    codec::KeyName key;
    std::uint8_t modifiers;
  };
  const std::vector<Case> cases = {
      {"kRIT5", {0, 0x74}, codec::KeyName::kRight, codec::kCtrlModifier},
      {"kLFT5", {0, 0x73}, codec::KeyName::kLeft, codec::kCtrlModifier},
      {"kUP3", {0, 0x98}, codec::KeyName::kUp, codec::kAltModifier},
      {"kDN2", {0, 0x50}, codec::KeyName::kDown, codec::kShiftModifier},
      {"kPRV5", {0, 0x84}, codec::KeyName::kPageUp, codec::kCtrlModifier},
      {"kNXT5", {0, 0x76}, codec::KeyName::kPageDown, codec::kCtrlModifier},
      {"kHOM5", {0, 0x77}, codec::KeyName::kHome, codec::kCtrlModifier},
      {"kEND5", {0, 0x75}, codec::KeyName::kEnd, codec::kCtrlModifier},
      {"kDC3", {0, 0xA3}, codec::KeyName::kDelete, codec::kAltModifier},
      {"kIC5", {0, 0x92}, codec::KeyName::kInsert, codec::kCtrlModifier},
      {"kRIT6", {0, 0x74}, codec::KeyName::kRight, codec::kCtrlModifier | codec::kShiftModifier},
  };
  // A code past curses' own, as it gives the keys it learns from terminfo.
  const auto code = static_cast<std::uint32_t>(KEY_MAX + 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyBytes(true, code, c.name), c.bytes);
    std::optional<codec::KeyPress> key = platform::KeyOf(true, code, c.name);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->name, c.key);
    EXPECT_EQ(key->modifiers, c.modifiers);
  }
  EXPECT_EQ(KeyBytes(true, code, "kFOO5"), Bytes{0x1B}) << "a key with no name here is one key";
  EXPECT_EQ(KeyBytes(true, code, nullptr), Bytes{0x1B});
}

TEST(TerminalDisplay, EveryUpperHalfGlyphTypedGivesItsByteBack) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(KeyBytes(false, codepage::Cp437ToUnicode(b)), Bytes{b}) << byte;
  }
}

TEST(TerminalDisplay, FirstShowDrawsEveryRowWhole) {
  ShownCells shown;
  TextPage page;
  std::vector<CellRun> runs = shown.Update(page);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(TextPage::kRows));
  for (int row = 1; row <= TextPage::kRows; ++row) {
    EXPECT_EQ(runs[static_cast<std::size_t>(row - 1)], (CellRun{row, 1, TextPage::kColumns}));
  }
}

TEST(TerminalDisplay, LaterShowsDrawOnlyWhatChanged) {
  ShownCells shown;
  TextPage page;
  shown.Update(page);
  EXPECT_TRUE(shown.Update(page).empty()) << "nothing changed, nothing drawn";

  page.PutText(10, 3, "abc", 7);
  page.PutText(20, 3, "x", 7);
  page.PutText(78, 25, "end", 0x1F);
  EXPECT_EQ(shown.Update(page), (std::vector<CellRun>{{3, 10, 3}, {3, 20, 1}, {25, 78, 3}}));
  EXPECT_TRUE(shown.Update(page).empty());

  page.PutText(11, 3, "b", 0x0E);  // same character, new colour
  EXPECT_EQ(shown.Update(page), (std::vector<CellRun>{{3, 11, 1}}));

  page.PutText(11, 3, "b", 0x0E);  // written again as it was
  EXPECT_TRUE(shown.Update(page).empty());

  shown.Forget();
  EXPECT_EQ(shown.Update(page).size(), static_cast<std::size_t>(TextPage::kRows));
}

TEST(TerminalDisplay, FinalPageAsTextKeepsColoursAndLeavesOutTrailingBlanks) {
  TextPage page;
  page.PutText(1, 1, "Hi", 0x07);
  page.PutText(4, 1, std::string("\xDA\xC4"), 0x1E);
  page.PutText(1, 3, "x", 0x8C);
  EXPECT_EQ(PageAsAnsi(page, 80, 8),
            "\x1b[0;37;40mHi \x1b[0;1;33;44m┌─\x1b[0m\r\n"
            "\r\n"
            "\x1b[0;1;5;31;40mx\x1b[0m\r\n");
  EXPECT_EQ(PageAsAnsi(page, 80, 256),
            "\x1b[0;37;40mHi \x1b[0;93;44m┌─\x1b[0m\r\n"
            "\r\n"
            "\x1b[0;5;91;40mx\x1b[0m\r\n")
      << "bright colours of their own where the terminal has them";
  EXPECT_EQ(PageAsAnsi(TextPage{}, 80, 8), "") << "a blank page writes nothing";
}

TEST(TerminalDisplay, FinalPageAsTextFitsANarrowTerminal) {
  TextPage page;
  page.PutText(1, 1, std::string(80, 'a'), 0x07);
  page.PutText(1, 2, std::string(79, ' ') + "b", 0x07);
  EXPECT_EQ(PageAsAnsi(page, 40, 8), "\x1b[0;37;40m" + std::string(40, 'a') + "\x1b[0m\r\n");
}

TEST(TerminalDisplay, FinalPageAsTextKeepsColouredBlanks) {
  TextPage page;
  page.PutText(1, 25, "  ", 0x30);
  std::string blankRows;
  for (int row = 1; row < 25; ++row) blankRows += "\r\n";
  EXPECT_EQ(PageAsAnsi(page, 80, 8), blankRows + "\x1b[0;30;46m  \x1b[0m\r\n");
}

TEST(TerminalDisplay, CapabilitiesWrittenStraightLeavePaddingOut) {
  struct Case {
    std::string capability;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"\x1b[m\x0f", "\x1b[m\x0f"},
      {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
      {"$<5*/>\x1b[?1049l", "\x1b[?1049l"},
      {"\x1b[?25h$<1>\x1b[?1l", "\x1b[?25h\x1b[?1l"},
      {"cost $ 5", "cost $ 5"},
      {"$<unclosed", "$<unclosed"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WithoutPadding(c.capability), c.bytes);
}

// Which rows of the sysop's 25-row page a terminal shows, and which terminals
// are too small to show it at all.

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
    platform::Result<void> fits = ShowsWholePage("the terminal", c.columns, c.rows);
    EXPECT_EQ(static_cast<bool>(fits), c.problem.empty()) << c.columns << "x" << c.rows;
    EXPECT_EQ(fits.Why(), c.problem) << c.columns << "x" << c.rows;
  }
}

}  // namespace

/*
 * Checks a menu whose choice is marked by a moving bar, and the numbered list that takes its place
 * for plain-text callers. Keys go in through the fake sysop keyboard, either before the menu opens
 * or by a clock event while it waits. The result is then judged three ways: by the index returned,
 * by the raw bytes sent to the caller, and by feeding those bytes to a terminal and comparing it
 * with the sysop's page. Tests that care only about redrawing cut the bytes at the point where the
 * first drawing ended, which must be noted before the keys arrive.
 */
#include "kit/screens/lightbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "tests/support/vterm_screen.h"

namespace {

// Keys as the sysop's keyboard gives them: an extended key is 0, scan code.
const std::string kUp("\0H", 2);
// The length is given because the string starts with a zero byte, at which a plain literal would
// end and leave it empty.
const std::string kDown("\0P", 2);
const std::string kHome("\0G", 2);
const std::string kEnd("\0O", 2);
const std::string kPageUp("\0I", 2);
const std::string kPageDown("\0Q", 2);
const std::string kEscape("\x1b");

// Keys typed here come from the sysop's side, while line.sent shows what the caller received for
// them.
class Lightbar : public DoorTest {
 protected:
  void Type(const std::string& keys) {
    for (char c : keys) keyboard.keys.push_back(static_cast<std::uint8_t>(c));
  }
  // Types the keys a second into the wait, and notes where the bytes of the
  // first drawing end.
  void TypeLater(const std::string& keys) {
    // The callback runs after TypeLater has returned, so it holds its own copy of the keys. It
    // takes the size first and types second, so that no byte answering a key counts as part of the
    // first drawing.
    clock.InSeconds(1, [this, keys] {
      drawn = line.sent.size();
      Type(keys);
    });
  }
  std::size_t drawn = 0;
};

// The rows the bytes place the cursor on, each row once for every text
// written after a move to it (a move that writes nothing is only a park).
std::vector<int> RowsWritten(const std::string& bytes, std::uint8_t mode) {
  std::vector<int> rows;
  std::size_t i = 0;
  // The row of the latest move that no text has followed yet, 0 for none. A move to 3, text, then
  // a move to 6 at the end gives {3}: the 6 is never written on.
  int pending = 0;
  while (i < bytes.size()) {
    int row = 0;
    if (mode == kAnsi && bytes.compare(i, 2, "\x1b[") == 0) {
      // Takes a cursor move, ending in H, or a colour change, ending in m, whichever closes first.
      const std::size_t end = bytes.find_first_of("Hm", i);
      if (end != std::string::npos && bytes[end] == 'H') {
        // The number ends at the semicolon, so 3;5H gives row 3 and the column is ignored.
        row = std::stoi(bytes.substr(i + 2));
      }
      i = end + 1;
    } else if (mode == kAvatar && bytes[i] == '\x16') {
      // In AVATAR a move is four bytes, with the row as a plain byte in the third. The other
      // commands met here are stepped over as three bytes, so that a colour value is not mistaken
      // for text.
      if (bytes[i + 1] == '\x08') {
        row = static_cast<unsigned char>(bytes[i + 2]);
        i += 4;
      } else {
        i += 3;
      }
    } else {
      // The first character after a move records the row; clearing pending keeps the rest of the
      // text from recording it again.
      if (pending != 0) rows.push_back(pending);
      pending = 0;
      ++i;
      continue;
    }
    // A colour change leaves row at 0 and so keeps the pending move, since a colour may come
    // between the move and its text.
    if (row != 0) pending = row;
  }
  return rows;
}

// Ten choices shown four at a time from row 2, column 3; "Choice 3" has the
// hotkey C.
DoorLightbar TenChoices() {
  // Static, so the texts stay alive for as long as a menu returned from here is in use.
  static const std::vector<std::string> texts = {"Alpha", "Bravo",   "Choice 3", "Delta",
                                                 "Echo",  "Foxtrot", "Golf",     "Hotel",
                                                 "India", "Juliett"};
  DoorLightbar menu;
  for (const std::string& text : texts) menu.choices.push_back({text, 0});
  menu.choices[2].hotkey = 'c';
  menu.column = 3;
  menu.row = 2;
  menu.rows = 4;
  menu.width = 10;
  menu.colour = 0x1E;
  menu.barColour = 0x4F;
  return menu;
}

TEST_F(Lightbar, KeysMoveTheBarAndRedrawOnlyTheRowsThatChange) {
  struct Case {
    const char* what;
    std::string keys;
    bool escape;
    int result;
    // A move inside the rows shown redraws the row left, then the row reached. A move that scrolls
    // redraws all four from the top: PgDn from choice 0 goes to choice 4, one below the rows
    // shown, so 2, 3, 4, 5 are written and the bar ends on row 5. A key that changes nothing
    // writes no row.
    std::vector<int> rows;  // redrawn once the keys come, in order
    int barRow;             // where the bar stands at the end, 0: nowhere
  };
  const std::vector<Case> cases = {
      {"Enter takes the first", "\r", false, 0, {}, 2},
      {"Down moves to the next", kDown + "\r", false, 1, {2, 3}, 3},
      {"Up on the first stays", kUp + "\r", false, 0, {}, 2},
      {"down and back up", kDown + kDown + kUp + "\r", false, 1, {2, 3, 3, 4, 4, 3}, 3},
      {"End scrolls to the last", kEnd + "\r", false, 9, {2, 3, 4, 5}, 5},
      {"End then Home scrolls back", kEnd + kHome + "\r", false, 0, {2, 3, 4, 5, 2, 3, 4, 5}, 2},
      {"PgDn moves by the rows shown", kPageDown + "\r", false, 4, {2, 3, 4, 5}, 5},
      {"PgDn past the end stops at the last",
       kPageDown + kPageDown + kPageDown + "\r",
       false,
       9,
       {2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5},
       5},
      {"PgUp inside the rows shown",
       kDown + kDown + kPageUp + "\r",
       false,
       0,
       {2, 3, 3, 4, 4, 2},
       2},
      {"a hotkey takes its choice at once", "C", false, 2, {2, 4}, 4},
      {"a hotkey in lower case", "c", false, 2, {2, 4}, 4},
      {"Escape gives none where allowed", kEscape, true, kDoorNoChoice, {}, 2},
      {"Escape does nothing otherwise", kEscape + kDown + "\r", false, 1, {2, 3}, 3},
      {"other keys do nothing", "x" + kDown + "\r", false, 1, {2, 3}, 3},
  };
  for (std::uint8_t mode : {kAnsi, kAvatar}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == kAnsi ? " (ANSI)" : " (AVATAR)"));
      // The framework runs SetUp once for the whole test, so each case calls it again to start
      // afresh.
      SetUp();
      OpenRemote(3600, mode);
      DoorLightbar menu = TenChoices();
      menu.escape = c.escape;
      TypeLater(c.keys);
      EXPECT_EQ(DoorLightbarMenu(menu), c.result);
      EXPECT_EQ(RowsWritten(line.sent.substr(drawn), mode), c.rows);
      EXPECT_TRUE(keyboard.keys.empty()) << "every key was taken";
      // The bar's row on the sysop's page, which holds what the caller was sent.
      for (int row = 2; row <= 5; ++row) {
        EXPECT_EQ(page().At(3, row).attribute, row == c.barRow ? 0x4F : 0x1E) << "row " << row;
      }
      // The test's terminal reads ANSI only, so AVATAR is checked by the page and the rows
      // written.
      if (mode == kAnsi) {
        TerminalScreen screen;
        screen.Feed(line.sent);
        EXPECT_EQ(screen.DifferencesFrom(page(), 1, 24), "");
        // The menu fills rows 2 to 5, which makes row 6 the first one below it.
        EXPECT_EQ(screen.CursorRow(), 6) << "parked below the menu";
        EXPECT_EQ(screen.CursorColumn(), 3);
      }
    }
  }
}

// Pins the exact bytes, so that a change which sends more than a bar move needs shows up even when
// the screen looks the same. Three choices from row 3 put the park on row 6.
TEST_F(Lightbar, BarMoveSendsTwoRowsAndThePark) {
  OpenRemote(3600, kAnsi);
  DoorLightbar menu;
  menu.choices = {{"One", '1'}, {"Two", '2'}, {"Three", '3'}};
  menu.column = 5;
  menu.row = 3;
  menu.colour = 0x07;
  menu.barColour = 0x70;
  TypeLater(kDown + "\r");
  EXPECT_EQ(DoorLightbarMenu(menu), 1);
  // The row left in the menu's colour, the row reached in the bar's, each
  // as wide as the longest choice; the cursor back below the menu; the
  // colour from before.
  EXPECT_EQ(line.sent.substr(drawn),
            "\x1b[3;5H\x1b[40mOne  \x1b[4;5H\x1b[0;30;47mTwo  \x1b[6;5H\x1b[0;40m");
}

TEST_F(Lightbar, RowsAreCutToTheScreenAndTheRowsThatFit) {
  struct Case {
    const char* what;
    // A width or rows of 0 leaves the size to the menu. From column 70 that gives columns 70 to
    // 79, ten characters, with column 80 left free; from row 22 it gives two rows, although there
    // are four choices.
    std::uint8_t column, row, width, rows;
    std::string firstRow;  // the caller's row where the menu starts
    int lastRow;           // the menu's last row
  };
  const std::string longText(100, 'x');
  const std::vector<Case> cases = {
      {"a row never reaches the last column", 70, 1, 0, 0,
       std::string(69, ' ') + std::string(10, 'x'), 4},
      {"the rows asked for", 1, 1, 5, 2, "xxxxx", 2},
      {"no more rows than fit above the sysop's status bar", 1, 22, 5, 0, "xxxxx", 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenRemote();
    DoorLightbar menu;
    menu.choices = {{longText, 0}, {"y", 0}, {"z", 0}, {"w", 0}};
    menu.column = c.column;
    menu.row = c.row;
    menu.width = c.width;
    menu.rows = c.rows;
    // A door sets its colour first: the session's first colour with a black
    // foreground would go without it.
    DoorSetColour(0x07);
    // Enter is already waiting when the menu opens, yet the menu is still expected to be drawn in
    // full.
    Type("\r");
    EXPECT_EQ(DoorLightbarMenu(menu), 0);
    TerminalScreen screen;
    screen.Feed(line.sent);
    EXPECT_EQ(screen.RowText(c.row), c.firstRow);
    EXPECT_NE(screen.RowText(c.lastRow), "");
    if (c.lastRow < 23) {
      EXPECT_EQ(screen.RowText(c.lastRow + 1), "");
    }
    EXPECT_EQ(screen.DifferencesFrom(page(), 1, 24), "");
  }
}

TEST_F(Lightbar, PlainTextIsANumberedListWithTheSameKeys) {
  struct Case {
    const char* what;
    std::size_t choices;
    std::string keys;
    bool escape;
    int result;
    // A digit is taken at once when no longer number could start with it: among 12 choices 5 is,
    // but 1 waits, as 10 to 12 may follow. In "13" the 3 passes the end of the list, so the bell
    // rings and both digits are rubbed out; the Enter after it then finds nothing typed and takes
    // the first choice.
    std::string answer;  // what follows the prompt
  };
  const std::vector<Case> cases = {
      {"a digit takes its choice at once", 3, "2", false, 1, "2\r\n"},
      {"Enter alone takes the first", 3, "\r", false, 0, "\r\n"},
      {"a hotkey", 3, "b", false, 1, "b\r\n"},
      {"a number past the list rings and is taken back", 3, "7" + std::string("1"), false, 0,
       "7\x07\b \b1\r\n"},
      {"Escape where allowed", 3, kEscape, true, kDoorNoChoice, "\r\n"},
      {"Escape otherwise does nothing", 3, kEscape + "3", false, 2, "3\r\n"},
      {"cursor keys do nothing", 3, kDown + "3", false, 2, "3\r\n"},
      {"two digits on a long list", 12, "12", false, 11, "12\r\n"},
      {"one digit and Enter on a long list", 12, "1\r", false, 0, "1\r\n"},
      {"a digit no longer number could follow", 12, "5", false, 4, "5\r\n"},
      {"backspace takes a digit back", 12, "1\b2", false, 1, "1\b \b2\r\n"},
      {"a number past a long list", 12, "13\r", false, 0, "13\x07\b\b  \b\b\r\n"},
  };
  const std::vector<std::string> names = {"Alpha", "Bravo", "Charlie", "D", "E", "F",
                                          "G",     "H",     "I",       "J", "K", "L"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenRemote(3600, kPlainText);
    DoorLightbar menu;
    for (std::size_t i = 0; i < c.choices; ++i) menu.choices.push_back({names[i], 0});
    menu.choices[1].hotkey = 'B';
    menu.escape = c.escape;
    menu.prompt = "Pick: ";
    Type(c.keys);
    EXPECT_EQ(DoorLightbarMenu(menu), c.result);
    std::string list;
    for (std::size_t i = 0; i < c.choices; ++i) {
      std::string number = std::to_string(i + 1);
      // Lists of ten or more pad the numbers 1 to 9 with a space, so that the points line up with
      // those of 10 and up.
      if (c.choices >= 10 && i < 9) number = " " + number;
      list += number + ". " + names[i] + "\r\n";
    }
    EXPECT_EQ(line.sent, list + "Pick: " + c.answer);
  }
}

TEST_F(Lightbar, WaitsThroughTheGuards) {
  OpenRemote(30);
  DoorLightbar menu = TenChoices();
  // No key is typed, so the wait can end only by the time limit, which leaves the door from inside
  // the menu call.
  EXPECT_EQ(ExitCodeOf([&] { DoorLightbarMenu(menu); }), 0);
  EXPECT_NE(line.sent.find("Daily time limit has been exceeded"), std::string::npos);
}

// The minute warning while the menu waits: it stands below the menu, and
// the menu is drawn again with the bar where it was.
TEST_F(Lightbar, MenuIsDrawnAgainAfterANote) {
  for (std::uint8_t mode : {kAnsi, kPlainText}) {
    SCOPED_TRACE(mode == kAnsi ? "ANSI" : "plain text");
    SetUp();
    // With 62 seconds left the warning comes two seconds into the wait, before the keys typed at
    // five.
    OpenRemote(62, mode);
    DoorState.IdleLimit = 0;
    DoorLightbar menu;
    menu.choices = {{"One", 0}, {"Two", 0}, {"Three", 0}};
    menu.row = 1;
    menu.barColour = 0x70;
    menu.prompt = "Pick: ";
    if (mode == kAnsi) {
      // Puts the bar on Two before the warning. The later Down and Enter give Three only if the
      // redrawn menu kept that place; a bar sent back to the top would give Two.
      Type(kDown);
      clock.InSeconds(5, [&] { Type(kDown + "\r"); });
    } else {
      clock.InSeconds(5, [&] { Type("3"); });
    }
    EXPECT_EQ(DoorLightbarMenu(menu), 2);
    TerminalScreen screen;
    screen.Feed(line.sent);
    EXPECT_EQ(screen.DifferencesFrom(page(), 1, 24), "");
    if (mode == kAnsi) {
      EXPECT_EQ(screen.RowText(1), "One");
      EXPECT_EQ(screen.RowText(2), "Two");
      EXPECT_EQ(screen.RowText(3), "Three");
      EXPECT_EQ(screen.Attribute(1, 3), 0x70) << "the bar where the keys put it";
      EXPECT_EQ(screen.Attribute(1, 2), 0x07);
      EXPECT_EQ(screen.RowText(5), "* You have less then 1 minute left online!");
    } else {
      // In plain text the list is not repeated: the prompt alone is shown again, right below the
      // warning, and the answer goes there.
      EXPECT_EQ(screen.RowText(4), "Pick:");
      EXPECT_EQ(screen.RowText(5), "* You have less then 1 minute left online!");
      EXPECT_EQ(screen.RowText(6), "Pick: 3");
    }
  }
}

TEST_F(Lightbar, NoChoicesOrNoDoorGiveNone) {
  DoorLightbar menu = TenChoices();
  EXPECT_EQ(DoorLightbarMenu(menu), kDoorNoChoice) << "the door is not open";
  OpenRemote();
  // With no key typed, an empty menu must return by itself, without drawing or waiting.
  EXPECT_EQ(DoorLightbarMenu(DoorLightbar{}), kDoorNoChoice);
  EXPECT_EQ(line.sent, "");
}

}  // namespace

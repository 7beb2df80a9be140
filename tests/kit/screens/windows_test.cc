/*
 * Checks that windows, pop-up menus and message boxes are drawn alike for caller and sysop, and
 * that closing them gives back what they covered. Tests of this fill both screens, take a
 * Snapshot, open and close, and compare a second Snapshot with ExpectSame. The caller's screen
 * comes from replaying line.sent, the sysop's from the platform's page. Menus and boxes block
 * until a key comes, so the fake clock is told beforehand when to look at the screen and type.
 * Open windows form a stack that outlives a single case, which is why the fixture empties it
 * around each test.
 */
#include "kit/screens/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "tests/support/vterm_screen.h"

namespace {

// The length is given because the key's first byte is zero, which would end a bare literal.
const std::string kDown("\0P", 2);

// Every cell of rows 1 to 24, character and colour, as one screen shows it.
struct Cells {
  // Holds 80 cells for each of 24 rows, row by row, and one last pair with the cursor's column and
  // row.
  std::vector<std::pair<char32_t, std::uint8_t>> caller;
  // The same order of cells as `caller`, then two more pairs: the cursor, and the page's current
  // colour with a 0 beside it. Characters are the page's own bytes here, so the two lists cannot
  // be compared with each other.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> sysop;
};

class KitWindows : public DoorTest {
 protected:
  // Closes windows until DoorCloseWindow finds none, so that a case which stopped halfway leaves
  // nothing on the stack. Tests with a table also call this for each of their cases.
  void SetUp() override {
    DoorTest::SetUp();
    while (DoorCloseWindow()) {
    }
  }
  void TearDown() override {
    // Done before the base class takes its own state down, which closing a window may still need.
    while (DoorCloseWindow()) {
    }
    DoorTest::TearDown();
  }
  void Type(const std::string& keys) {
    for (char c : keys) keyboard.keys.push_back(static_cast<std::uint8_t>(c));
  }

  // A screen worth giving back: each row a different text in colours that
  // change along it, the cursor left on row 20 in a colour of its own. Rows
  // stop before the last column, where the page would wrap and scroll, and
  // above the row the sysop's status bar keeps clear.
  void FillScreen() {
    // Four parts make up a row: three of 19 letters and one of 18, each followed by one 0xB0, so
    // 20 + 20 + 20 + 19 = 79 columns.
    for (int row = 1; row <= 23; ++row) {
      DoorGotoXY(1, static_cast<std::uint8_t>(row));
      for (int part = 0; part < 4; ++part) {
        // The remainder plus 1 lies between 1 and 0x7F, so the colour is never 0 and its top bit
        // is never set. Row 1 starts with 7 + 1 = 8, and the next part has 11.
        DoorSetColour(static_cast<std::uint8_t>((row * 7 + part * 3) % 0x7F + 1));
        const std::size_t letters = part == 3 ? 18 : 19;
        DoorWrite(std::string(letters, static_cast<char>('A' + (row + part) % 26)) + "\xB0");
      }
    }
    // A window has to bring back the cursor and the current colour as well as the cells, so both
    // get values that differ from where the filling ended.
    DoorGotoXY(12, 20);
    DoorSetColour(0x2E);
  }

  Cells Snapshot() const {
    TerminalScreen screen;
    // Replays everything sent since line.sent was last emptied. It must not be cleared between two
    // snapshots that are to be compared, or the second would lack the earlier drawing.
    screen.Feed(line.sent);
    Cells cells;
    for (int row = 1; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) {
        cells.caller.emplace_back(screen.Character(column, row), screen.Attribute(column, row));
        const page::TextPage::Cell& cell = platform::Page().At(column, row);
        cells.sysop.emplace_back(cell.character, cell.attribute);
      }
    }
    // Added after the cells, so that ExpectSame also notices a cursor or page colour that was not
    // put back.
    cells.caller.emplace_back(screen.CursorColumn(), screen.CursorRow());
    cells.sysop.emplace_back(platform::Page().WhereX(), platform::Page().WhereY());
    cells.sysop.emplace_back(platform::Page().Attribute(), 0);
    return cells;
  }

  std::string CallerDiffersFromSysop() const {
    TerminalScreen screen;
    screen.Feed(line.sent);
    return screen.DifferencesFrom(platform::Page(), 1, 24);
  }

  // `count` cells of the caller's screen from column, row, as UTF-8.
  std::string CallerText(int column, int row, int count) const {
    TerminalScreen screen;
    screen.Feed(line.sent);
    return Text(screen, column, row, count);
  }

 public:
  // Takes a screen that is already fed, so a hook can read several rows from one replay. The
  // encoding covers code points up to 0xFFFF, which includes the box-drawing characters.
  static std::string Text(const TerminalScreen& screen, int column, int row, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      const char32_t c = screen.Character(column + i, row);
      if (c < 0x80) {
        text.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        // Two bytes: the upper bits go after 0xC0 and the lower six after 0x80. 0xE9 becomes 0xC3
        // 0xA9.
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        // Three bytes of 4, 6 and 6 bits. The line "─" is 0x2500 and becomes 0xE2 0x94 0x80.
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return text;
  }
};

// Reports single cells and stops after a few, as a screen not given back could differ in nearly
// two thousand places. The caller's side may use up 5 reports; the count runs on, so both sides
// together give at most 10.
void ExpectSame(const Cells& before, const Cells& after) {
  ASSERT_EQ(before.caller.size(), after.caller.size());
  int shown = 0;
  for (std::size_t i = 0; i < before.caller.size() && shown < 5; ++i) {
    if (before.caller[i] != after.caller[i]) {
      // Turns the index back into column and row: 85 is column 6, row 2. Row 25 stands for the
      // pairs after the cells: 1,25 is the cursor and, for the sysop, 2,25 the page's colour.
      ADD_FAILURE() << "caller's cell " << i % 80 + 1 << "," << i / 80 + 1 << " changed";
      ++shown;
    }
  }
  for (std::size_t i = 0; i < before.sysop.size() && shown < 10; ++i) {
    if (before.sysop[i] != after.sysop[i]) {
      ADD_FAILURE() << "sysop's cell " << i % 80 + 1 << "," << i / 80 + 1 << " changed";
      ++shown;
    }
  }
}

// Each case is opened over a filled screen, checked as drawn, written into and closed. A window
// that would not fit is moved, not cut: 12 columns must end by column 79, so column 75 becomes 68,
// and 4 rows must end by row 23, so row 23 becomes 20.
TEST_F(KitWindows, ClosingGivesBackTheSameCellsOnBothScreens) {
  struct Case {
    const char* what;
    DoorWindowFrame frame;
    std::string top;     // the caller's top row of the window, as drawn
    std::string bottom;  // its bottom row
    int column, row;     // where it was drawn
  };
  DoorWindowFrame single;
  single.column = 10;
  single.row = 5;
  single.width = 12;
  single.height = 4;
  DoorWindowFrame titled = single;
  titled.lines = kDoorDoubleLine;
  titled.title = "Hello";
  DoorWindowFrame longTitle = single;
  // The inside is 10 wide and a title has a blank on either side, which leaves 8 letters: "A title
  // " with its own blank at the end.
  longTitle.title = "A title far too long";
  DoorWindowFrame offRight = single;
  offRight.column = 75;
  DoorWindowFrame offBottom = single;
  offBottom.row = 23;
  const std::vector<Case> cases = {
      {"single lines", single, "┌──────────┐", "└──────────┘", 10, 5},
      {"double lines and a title", titled, "╔═ Hello ══╗", "╚══════════╝", 10, 5},
      {"a title cut to fit", longTitle, "┌ A title  ┐", "└──────────┘", 10, 5},
      {"moved left to end before the last column", offRight, "┌──────────┐", "└──────────┘", 68, 5},
      {"moved up above the sysop's status bar", offBottom, "┌──────────┐", "└──────────┘", 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case afresh, with no window open.
    SetUp();
    OpenRemote();
    FillScreen();
    // Taken after the filling and before the opening: this is the state that closing has to
    // restore.
    const Cells before = Snapshot();
    const DoorWindowInside inside = DoorOpenWindow(c.frame);
    ASSERT_TRUE(inside.open);
    EXPECT_EQ(inside.column, c.column + 1);
    EXPECT_EQ(inside.row, c.row + 1);
    // The frame takes one column on each side and one row above and below, so 12 by 4 leaves 10 by
    // 2.
    EXPECT_EQ(inside.width, 10);
    EXPECT_EQ(inside.height, 2);
    // Written without moving the cursor first. Opening has to leave it at the top left of the
    // inside, and the row checked below shows that it does.
    DoorWrite("inside");
    EXPECT_EQ(DoorWindowsOpen(), 1u);
    EXPECT_EQ(CallerDiffersFromSysop(), "");
    EXPECT_EQ(CallerText(c.column, c.row, 12), c.top);
    EXPECT_EQ(CallerText(c.column, c.row + 1, 12),
              c.top.starts_with("╔") ? "║inside    ║" : "│inside    │");
    EXPECT_EQ(CallerText(c.column, c.row + 2, 12),
              c.top.starts_with("╔") ? "║          ║" : "│          │");
    EXPECT_EQ(CallerText(c.column, c.row + 3, 12), c.bottom);
    // Looks at the second inside row, which nothing was written to, so its colour comes from the
    // opening alone.
    EXPECT_EQ(platform::Page().At(c.column + 1, c.row + 2).attribute, c.frame.insideColour);
    ASSERT_TRUE(DoorCloseWindow());
    EXPECT_EQ(DoorWindowsOpen(), 0u);
    ExpectSame(before, Snapshot());
    EXPECT_FALSE(DoorCloseWindow()) << "none left to close";
  }
}

// The windows overlap: the first covers columns 5 to 34 and rows 3 to 12, the second columns 20 to
// 49 and rows 8 to 15. Closing the second has to restore part of the first window along with part
// of the filled screen.
TEST_F(KitWindows, StackedWindowsEachGiveBackWhatWasUnderThem) {
  OpenRemote();
  FillScreen();
  const Cells first = Snapshot();
  DoorWindowFrame a;
  a.column = 5;
  a.row = 3;
  a.width = 30;
  a.height = 10;
  a.title = "First";
  ASSERT_TRUE(DoorOpenWindow(a).open);
  DoorWrite("under the second");
  // Taken with the first window open and text in it, so the cursor behind that text must come back
  // too.
  const Cells second = Snapshot();
  DoorWindowFrame b;
  b.column = 20;
  b.row = 8;
  b.width = 30;
  b.height = 8;
  b.lines = kDoorDoubleLine;
  b.frameColour = 0x4E;
  ASSERT_TRUE(DoorOpenWindow(b).open);
  EXPECT_EQ(DoorWindowsOpen(), 2u);
  // DoorCloseWindow takes no window to close; it removes the one opened last, so the screens come
  // back in reverse order.
  ASSERT_TRUE(DoorCloseWindow());
  ExpectSame(second, Snapshot());
  ASSERT_TRUE(DoorCloseWindow());
  ExpectSame(first, Snapshot());
}

TEST_F(KitWindows, AvatarWindowIsDrawnAndGivenBackWithAvatarCommands) {
  OpenRemote(3600, kAvatar);
  DoorWindowFrame frame;
  frame.column = 2;
  frame.row = 3;
  frame.width = 4;
  frame.height = 3;
  frame.frameColour = 0x1F;
  frame.insideColour = 0x17;
  ASSERT_TRUE(DoorOpenWindow(frame).open);
  // 0x16 0x08 moves the cursor, row before column, and 0x16 0x01 sets a colour. A colour is sent
  // only where it changes: the bottom row has none, as the frame's colour is still set from the
  // border before it. The last two commands put the cursor at the inside's start, row 4, column 3,
  // in the inside colour.
  EXPECT_EQ(line.sent,
            "\x16\x08\x03\x02\x16\x01\x1f\xDA\xC4\xC4\xBF"
            "\x16\x08\x04\x02\xB3\x16\x01\x17  \x16\x01\x1f\xB3"
            "\x16\x08\x05\x02\xC0\xC4\xC4\xD9"
            "\x16\x08\x04\x03\x16\x01\x17");
  // Emptied so that the next comparison sees nothing but the bytes of closing.
  line.sent.clear();
  ASSERT_TRUE(DoorCloseWindow());
  // Blank cells in the colour the page had, then the cursor and colour back.
  EXPECT_EQ(line.sent,
            "\x16\x08\x03\x02\x16\x01\x07    \x16\x08\x04\x02    \x16\x08\x05\x02    "
            "\x16\x08\x01\x01\x16\x01\x07");
}

// A window needs a cursor that can be moved, which plain text lacks. The call reports this through
// its result and DoorError, and sends nothing.
TEST_F(KitWindows, PlainTextDrawsNoWindow) {
  OpenRemote(3600, kPlainText);
  DoorWindowFrame frame;
  frame.width = 10;
  frame.height = 5;
  EXPECT_FALSE(DoorOpenWindow(frame).open);
  EXPECT_EQ(DoorState.DoorError, kNeedsAnsiOrAvatar);
  EXPECT_EQ(DoorWindowsOpen(), 0u);
  EXPECT_EQ(line.sent, "");
}

TEST_F(KitWindows, TooSmallOrNoDoorOpensNothing) {
  DoorWindowFrame frame;
  frame.width = 10;
  frame.height = 5;
  EXPECT_FALSE(DoorOpenWindow(frame).open) << "the door is not open";
  OpenRemote();
  // One row cannot hold a top and a bottom border. The door is open by now, so the size alone is
  // what refuses this window.
  frame.height = 1;
  EXPECT_FALSE(DoorOpenWindow(frame).open);
  EXPECT_EQ(DoorWindowsOpen(), 0u);
  EXPECT_EQ(line.sent, "");
}

// The result is the choice's index from 0. A hotkey chooses at once without Enter, and Escape
// gives kDoorNoChoice, which the menu allows by `escape`. However it ends, the window must be gone
// and the screen restored.
TEST_F(KitWindows, PopUpMenuTakesItsChoiceAndGivesTheScreenBack) {
  struct Case {
    const char* what;
    std::string keys;
    int result;
  };
  const std::vector<Case> cases = {
      {"Enter", "\r", 0},
      {"Down and Enter", kDown + "\r", 1},
      {"a hotkey", "q", 2},
      {"Escape", "\x1b", kDoorNoChoice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenRemote();
    FillScreen();
    const Cells before = Snapshot();
    // No width or height is set, so they come from the contents: "Scores" and " Menu " both need 6
    // columns, which makes 8 with the frame, and three choices make 5 rows.
    DoorWindowFrame frame;
    frame.column = 30;
    frame.row = 6;
    frame.title = "Menu";
    DoorLightbar menu;
    menu.choices = {{"Play", 'p'}, {"Scores", 's'}, {"Quit", 'q'}};
    menu.escape = true;
    menu.colour = 0x1F;
    menu.barColour = 0x3F;
    std::string shown;
    // Must be set up before DoorPopUpMenu, which does not return until a choice is made. By the
    // time it runs the menu is drawn and waiting, so the look comes before the keys change
    // anything.
    clock.InSeconds(1, [&] {
      TerminalScreen screen;
      screen.Feed(line.sent);
      for (int row = 6; row <= 10; ++row) shown += Text(screen, 30, row, 8) + "\n";
      Type(c.keys);
    });
    EXPECT_EQ(DoorPopUpMenu(frame, menu), c.result);
    // Fitted to the title and the longest choice.
    EXPECT_EQ(shown,
              "┌ Menu ┐\n"
              "│Play  │\n"
              "│Scores│\n"
              "│Quit  │\n"
              "└──────┘\n");
    EXPECT_EQ(DoorWindowsOpen(), 0u);
    ExpectSame(before, Snapshot());
  }
}

// Without a window, the title, the numbered choices and the prompt are written as ordinary lines.
// The digit is taken without Enter and echoed, and "2" gives index 1.
TEST_F(KitWindows, PopUpMenuInPlainTextIsTheNumberedList) {
  OpenRemote(3600, kPlainText);
  DoorWindowFrame frame;
  frame.title = "Menu";
  DoorLightbar menu;
  menu.choices = {{"Play", 'p'}, {"Quit", 'q'}};
  menu.prompt = "> ";
  Type("2");
  EXPECT_EQ(DoorPopUpMenu(frame, menu), 1);
  EXPECT_EQ(line.sent, "Menu\r\n1. Play\r\n2. Quit\r\n> 2\r\n");
}

TEST_F(KitWindows, MessageBoxWaitsForAKeyAndGivesTheScreenBack) {
  for (std::uint8_t mode : {kAnsi, kPlainText}) {
    SCOPED_TRACE(mode == kAnsi ? "ANSI" : "plain text");
    SetUp();
    OpenRemote(3600, mode);
    // Left out in plain text, where line.sent is later compared whole and must hold the box's
    // lines and nothing else.
    if (mode == kAnsi) FillScreen();
    const Cells before = Snapshot();
    DoorWindowFrame frame;
    frame.column = 20;
    frame.row = 10;
    frame.title = "Note";
    std::string shown;
    clock.InSeconds(3, [&] {
      TerminalScreen screen;
      screen.Feed(line.sent);
      for (int row = 10; row <= 13; ++row) shown += Text(screen, 20, row, 15) + "\n";
      // There is no box to cut out of the screen in plain text, so the whole screen replaces what
      // the loop gathered.
      if (mode == kPlainText) shown = screen.Dump();
      Type("x");
    });
    // The size again follows the contents: "Press a key" has 11 letters, and with a blank and a
    // border on each side the box is 15 wide. The title with its blanks takes 6 of the 13 inner
    // columns; of the 7 left, 3 go before it and 4 after.
    const DoorKey key = DoorMessageBox(frame, "Saved.\nPress a key");
    EXPECT_TRUE(key.IsCharacter('x'));
    if (mode == kAnsi) {
      EXPECT_EQ(shown,
                "┌─── Note ────┐\n"
                "│ Saved.      │\n"
                "│ Press a key │\n"
                "└─────────────┘\n");
      ExpectSame(before, Snapshot());
    } else {
      EXPECT_EQ(shown, "Note\nSaved.\nPress a key\n");
      EXPECT_EQ(line.sent, "Note\r\nSaved.\r\nPress a key\r\n");
    }
  }
}

TEST_F(KitWindows, MessageBoxIsDrawnAgainAfterANoteAndStillGivesTheScreenBack) {
  // 62 seconds put the last minute's warning about two seconds into the wait, while the box is
  // open.
  OpenRemote(62);
  DoorState.IdleLimit = 0;
  FillScreen();
  DoorWindowFrame frame;
  frame.column = 20;
  frame.row = 3;
  clock.InSeconds(5, [&] { Type("\r"); });
  std::string shown;
  // Looks at second 4, after the warning and before the key at second 5 closes the box. The times
  // decide the order, not the order in which the two are set up.
  clock.InSeconds(4, [&] {
    TerminalScreen screen;
    screen.Feed(line.sent);
    shown = Text(screen, 20, 4, 9);
  });
  DoorMessageBox(frame, "Hello");
  EXPECT_EQ(shown, "│ Hello │") << "the box over the warning";
  // No snapshot is compared here, because the warning has rightly changed the screen. What must
  // hold is that both screens still agree and that the warning can be read once the box is gone.
  EXPECT_EQ(CallerDiffersFromSysop(), "");
  TerminalScreen screen;
  screen.Feed(line.sent);
  EXPECT_NE(screen.Dump().find("* You have less then 1 minute left online!"), std::string::npos);
}

// The minute warning while a pop-up waits goes below the window, which
// still shows whole with its choices.
TEST_F(KitWindows, PopUpMenuStaysWholeWhenANoteComes) {
  OpenRemote(62);
  DoorState.IdleLimit = 0;
  FillScreen();
  DoorWindowFrame frame;
  frame.column = 40;
  frame.row = 2;
  DoorLightbar menu;
  menu.choices = {{"One", 0}, {"Two", 0}};
  menu.barColour = 0x70;
  std::string shown;
  // At second 4 the warning has already been written. The rows read are the whole window, 5 by 4
  // around "One" and "Two", and the keys typed afterwards show that the menu still answers.
  clock.InSeconds(4, [&] {
    TerminalScreen screen;
    screen.Feed(line.sent);
    for (int row = 2; row <= 5; ++row) shown += Text(screen, 40, row, 5) + "\n";
    Type(kDown + "\r");
  });
  EXPECT_EQ(DoorPopUpMenu(frame, menu), 1);
  EXPECT_EQ(shown,
            "┌───┐\n"
            "│One│\n"
            "│Two│\n"
            "└───┘\n");
  TerminalScreen screen;
  screen.Feed(line.sent);
  EXPECT_NE(screen.Dump().find("* You have less then 1 minute left online!"), std::string::npos);
  EXPECT_EQ(CallerDiffersFromSysop(), "");
}

TEST_F(KitWindows, MessageBoxWaitsThroughTheGuards) {
  // With no key queued, the box waits until the 30 seconds are over, and the time limit has to end
  // the door from inside that wait with exit code 0.
  OpenRemote(30);
  DoorWindowFrame frame;
  EXPECT_EQ(ExitCodeOf([&] { DoorMessageBox(frame, "Hello"); }), 0);
  EXPECT_NE(line.sent.find("Daily time limit has been exceeded"), std::string::npos);
}

}  // namespace

// The bytes the caller receives, shown by a real terminal emulator, must look
// like the sysop's local page, character for character and colour for colour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "door/door.h"
#include "door/door_text.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "tests/support/vterm_screen.h"

namespace {

using Rendering = DoorTest;

TEST_F(Rendering, ColouredPositionedOutputLooksTheSameOnBothSides) {
  OpenRemote();
  DoorClearScreen();
  DoorSetColour(0x1E);
  DoorWrite("Yellow on blue");
  DoorGotoXY(30, 5);
  DoorSetColour(0x0C);
  DoorWrite(codepage::Cp437("┌──┐ red"));
  DoorSetColour(0x8A);
  DoorWriteLn("blinking green", 1);
  DoorSetColour(0x07);
  DoorWriteLn("grey again", 2);
  DoorGotoXY(1, 10);
  for (int attribute : {0x00, 0x17, 0x2F, 0x34, 0x45, 0x56, 0x61, 0x78, 0x09}) {
    DoorSetColour(static_cast<std::uint8_t>(attribute));
    DoorWrite("ab");
  }
  DoorGotoXY(75, 12);
  DoorSetColour(0x3F);
  DoorWrite("wrapped text");
  // The caller's terminal has no window, so stay above the local window's
  // bottom: both sides only agree on scrolling inside rows the door owns.
  DoorGotoXY(1, 22);
  DoorSetColour(0x0B);
  DoorWriteLn("next to last", 1);
  DoorWrite("last");

  TerminalScreen terminal;
  terminal.Feed(line.sent);
  EXPECT_EQ(terminal.DifferencesFrom(page(), 1, 23), "");
  EXPECT_EQ(terminal.CursorColumn(), page().WhereX());
  EXPECT_EQ(terminal.CursorRow(), page().WhereY());
}

TEST_F(Rendering, ClearScreenAfterColourFillsWithTheSameBackground) {
  OpenRemote();
  DoorSetColour(0x1F);
  DoorClearScreen();
  DoorWrite("on blue");
  TerminalScreen terminal;
  terminal.Feed(line.sent);
  EXPECT_EQ(terminal.DifferencesFrom(page(), 1, 23), "");
}

std::string Parameters(int last) {
  std::string text;
  for (int i = 1; i <= last; ++i) text += (i > 1 ? ";" : "") + std::to_string(i);
  return text;
}

// Display files whose escape codes a terminal reads whole, however long.
TEST_F(Rendering, DisplayFilesWithLongEscapeCodesLookTheSameOnBothSides) {
  struct Case {
    const char* what;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"a thousand parameters", "\x1B[" + Parameters(1000) + "m"},
      {"an OSC title ended by BEL", "\x1B]0;The Brinvale BBS\x07"},
      {"an OSC title ended by ST", "\x1B]2;The Brinvale BBS\x1B\\"},
      {"a long OSC title", "\x1B]0;" + std::string(20'000, 't') + "\x07"},
      {"a DCS string", "\x1BPq#0;2;0;0;0#1!20~-\x1B\\"},
      {"a character set chosen", "\x1B(B"},
  };
  for (const Case& c : cases) {
    for (bool bell : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (bell ? "" : ", the sysop's bell off"));
      platform::ResetPage();
      OpenRemote();
      DoorState.LocalBell = bell;
      fixture::TempDir dir;
      dir.Write("ART.ANS", "\x1B[2J\x1B[1;34mBefore\r\n" + c.code + "After\r\n\x1B[0mlast line");
      EXPECT_EQ(DoorSendFile(dir.PathOf("ART.ANS")), DisplayEnd::kShown);
      TerminalScreen terminal;
      terminal.Feed(line.sent);
      EXPECT_EQ(terminal.RowText(2), "After");
      EXPECT_EQ(terminal.RowText(3), "last line");
      EXPECT_EQ(terminal.DifferencesFrom(page(), 1, 23), "");
      EXPECT_EQ(terminal.CursorColumn(), page().WhereX());
      EXPECT_EQ(terminal.CursorRow(), page().WhereY());
    }
  }
}

// Colours by number and the bright ones, from art drawn for xterm's kin.
TEST_F(Rendering, DisplayFilesWithExtendedColoursLookTheSameOnBothSides) {
  struct Case {
    const char* what;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"one of the sixteen by number", "\x1B[38;5;1;48;5;4m"},
      {"a bright one by number", "\x1B[38;5;11m"},
      {"by number, the ':' way", "\x1B[38:5:2m"},
      {"a number's 5 is no blink", "\x1B[38;5;5m"},
      {"red, green and blue leave the colour", "\x1B[38;2;1;5;7m"},
      {"the bright foregrounds", "\x1B[94m"},
      {"the bright backgrounds", "\x1B[31;103m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    OpenRemote();
    fixture::TempDir dir;
    dir.Write("ART.ANS", "\x1B[2J" + c.code + "Coloured\x1B[0m plain");
    EXPECT_EQ(DoorSendFile(dir.PathOf("ART.ANS")), DisplayEnd::kShown);
    TerminalScreen terminal;
    terminal.Feed(line.sent);
    EXPECT_EQ(terminal.DifferencesFrom(page(), 1, 23), "");
  }
}

// A file cut inside an escape code: the door's next text shows whole.
TEST_F(Rendering, TheDoorsTextAfterAFileCutInsideAnEscapeCodeShowsWhole) {
  struct Case {
    const char* what;
    std::string file;
    std::string ending;
  };
  const std::vector<Case> cases = {
      {"an escape alone", "ART.ANS", "\x1B"},
      {"a sequence's parameters", "ART.ANS", "\x1B[1;3"},
      {"a title", "ART.ANS", "\x1B]0;title"},
      {"a title with half its ST", "ART.ANS", "\x1B]0;title\x1B"},
      {"a character set half chosen", "ART.AVT", "\x1B("},
      {"a plain file, which the terminal reads all the same", "ART.ASC", "\x1B["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    OpenRemote(3600, kAvatar);
    fixture::TempDir dir;
    dir.Write(c.file, "Menu\r\n" + c.ending);
    EXPECT_EQ(DoorSendFile(dir.PathOf(c.file)), DisplayEnd::kShown);
    DoorWrite("STEP");
    TerminalScreen terminal;
    terminal.Feed(line.sent);
    EXPECT_EQ(terminal.RowText(2), "STEP");
  }
}

}  // namespace

// The bytes the caller receives, shown by a real terminal emulator, must look
// like the sysop's local page, character for character and colour for colour.

#include <gtest/gtest.h>

#include "codepage/cp437.h"
#include "door/door.h"
#include "tests/support/fakes.h"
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

}  // namespace

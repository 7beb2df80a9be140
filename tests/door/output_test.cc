#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"

namespace {

const std::string kAvatarColour = "\x16\x01";
const std::string kAvatarBlink = "\x16\x02";
const std::string kAvatarGoto = "\x16\x08";
constexpr char kFormFeed = '\x0C';

using DoorOutput = DoorTest;

TEST_F(DoorOutput, AnsiColoursFromTheStartStateSendOnlyWhatChanged) {
  OpenRemote();
  struct Step {
    std::uint8_t attribute;
    std::string sent;
  };
  const std::vector<Step> steps = {
      {0x1E, kCsi + "1;33;44m"},
      {0x0E, kCsi + "40m"},
      {0x8C, kCsi + "1;31;40;5m"},
      {0x07, kCsi + "0;0;40m"},
  };
  for (const Step& step : steps) {
    line.sent.clear();
    DoorSetColour(step.attribute);
    EXPECT_EQ(line.sent, step.sent) << "attribute " << int(step.attribute);
    EXPECT_EQ(page().Attribute(), step.attribute);
  }
  EXPECT_EQ(DoorState.LastForeground, 7);
  EXPECT_FALSE(DoorState.BlinkOn);
}

TEST_F(DoorOutput, FirstBlackForegroundSendsNoForegroundPart) {
  OpenRemote();
  DoorSetColour(0x10);
  EXPECT_EQ(line.sent, kCsi + "44m");
}

TEST_F(DoorOutput, AnsiColourAfterBlinkRepeatsItsForeground) {
  OpenRemote();
  DoorSetColour(0x8C);
  line.sent.clear();
  DoorSetColour(0x0C);
  EXPECT_EQ(line.sent, kCsi + "0;1;31;40m");
  EXPECT_EQ(DoorState.LastForeground, 12);
}

TEST_F(DoorOutput, AvatarColourIsAbsoluteAndBlinkIsASecondCommand) {
  OpenRemote(3600, kAvatar);
  DoorSetColour(0x8C);
  EXPECT_EQ(line.sent, kAvatarColour + "\x0C" + kAvatarBlink);
  EXPECT_EQ(page().Attribute(), 0x8C);
  EXPECT_EQ(DoorState.LastForeground, 12 + 128);
  EXPECT_TRUE(DoorState.BlinkOn);
  line.sent.clear();
  DoorSetColour(0x0C);
  EXPECT_EQ(line.sent, kAvatarColour + "\x0C");
}

TEST_F(DoorOutput, CursorPositioningInEveryMode) {
  struct Case {
    std::uint8_t mode;
    std::string sent;
    bool moves;
    std::uint8_t error;
  };
  const std::vector<Case> cases = {
      {kAnsi, kCsi + "4;8H", true, kDoorOk},
      {kAvatar, kAvatarGoto + "\x04\x08", true, kDoorOk},
      {kPlainText, "", false, kNeedsAnsiOrAvatar},
      {3, "", false, kDoorOk},
  };
  for (const Case& c : cases) {
    SetUp();
    OpenRemote(3600, c.mode);
    page().GotoXY(1, 1);
    DoorGotoXY(8, 4);
    EXPECT_EQ(line.sent, c.sent) << "mode " << int(c.mode);
    EXPECT_EQ(DoorState.DoorError, c.error) << "mode " << int(c.mode);
    EXPECT_EQ(page().WhereX(), c.moves ? 8 : 1) << "mode " << int(c.mode);
    EXPECT_EQ(page().WhereY(), c.moves ? 4 : 1) << "mode " << int(c.mode);
  }
}

TEST_F(DoorOutput, AnsiCursorRowsAndColumnsHaveNoLeadingZeros) {
  OpenRemote();
  DoorGotoXY(80, 23);
  EXPECT_EQ(line.sent, kCsi + "23;80H");
}

TEST_F(DoorOutput, ClearScreenClearsTheLocalWindowInEveryModeAndSendsTheModesClear) {
  struct Case {
    std::uint8_t mode;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {kPlainText, std::string(1, kFormFeed)},
      {kAnsi, kAnsiClear},
      {kAvatar, std::string(1, kFormFeed)},
      {3, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    OpenRemote(3600, c.mode);
    DoorWrite("junk");
    line.sent.clear();
    DoorClearScreen();
    EXPECT_EQ(line.sent, c.sent) << "mode " << int(c.mode);
    EXPECT_EQ(page().RowText(1), "") << "mode " << int(c.mode);
    EXPECT_EQ(page().WhereX(), 1);
    EXPECT_EQ(page().WhereY(), 1);
    EXPECT_NE(page().RowText(25), "") << "the status bar lies outside the window";
  }
}

TEST_F(DoorOutput, EveryOperationDoesNothingWhileTheDoorIsClosed) {
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"DoorWrite", [] { DoorWrite("hello"); }},
      {"DoorWriteLn", [] { DoorWriteLn("hello", 2); }},
      {"RemoteWriteLn", [] { RemoteWriteLn("hello", 1); }},
      {"DoorClearScreen", [] { DoorClearScreen(); }},
      {"DoorGotoXY", [] { DoorGotoXY(10, 10); }},
      {"DoorSetColour", [] { DoorSetColour(0x1E); }},
      {"DoorGetKey", [] { EXPECT_EQ(DoorGetKey(), 0); }},
      {"RemoteCharWaiting", [] { EXPECT_FALSE(RemoteCharWaiting()); }},
  };
  DoorState.BaudRate = 2400;
  DoorState.GraphicsMode = kAnsi;
  line.Queue("x");
  keyboard.keys.push_back('k');
  for (const auto& [name, operation] : operations) {
    page().Write("before");
    const std::string screen = page().Dump();
    const std::uint8_t attribute = page().Attribute();
    operation();
    EXPECT_EQ(DoorState.DoorError, kDoorNotOpen) << name;
    EXPECT_EQ(line.sent, "") << name;
    EXPECT_EQ(page().Dump(), screen) << name;
    EXPECT_EQ(page().Attribute(), attribute) << name;
    EXPECT_EQ(line.incoming.size(), 1u) << name;
    EXPECT_EQ(keyboard.keys.size(), 1u) << name;
  }
  EXPECT_EQ(DoorState.LastForeground, 0);
}

TEST_F(DoorOutput, PlainTextColourLeavesErrorTenUntilTheNextOperation) {
  OpenRemote(3600, kPlainText);
  DoorSetColour(0x1E);
  EXPECT_EQ(DoorState.DoorError, kNeedsAnsiOrAvatar);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(page().Attribute(), 7) << "KeepLocalColour keeps the local colour";
  DoorWrite("");
  EXPECT_EQ(DoorState.DoorError, kDoorOk);

  DoorState.KeepLocalColour = false;
  DoorSetColour(0x1E);
  EXPECT_EQ(page().Attribute(), 0x1E);
  EXPECT_EQ(DoorState.LastForeground, 0);
}

TEST_F(DoorOutput, BellReachesTheCallerButTheLocalSpeakerOnlyWithLocalBell) {
  OpenRemote();
  ASSERT_FALSE(DoorState.LocalBell) << "a remote session silences the local bell";
  DoorWrite("\x07");
  EXPECT_EQ(line.sent, "\x07");
  EXPECT_EQ(page().Bells(), 0);
  DoorState.LocalBell = true;
  DoorWrite("\x07");
  EXPECT_EQ(page().Bells(), 1);
}

TEST_F(DoorOutput, TextGoesToBothSidesAndLineEndsAreCrLf) {
  OpenRemote();
  page().GotoXY(1, 1);
  DoorWriteLn("Hi", 2);
  EXPECT_EQ(line.sent, "Hi\r\n\r\n");
  EXPECT_EQ(page().RowText(1), "Hi");
  EXPECT_EQ(page().WhereY(), 3);
}

TEST_F(DoorOutput, LineEndCountsOfZeroOrLessWriteNoLineEnd) {
  OpenRemote();
  DoorWriteLn("a", 0);
  DoorWriteLn("b", -3);
  EXPECT_EQ(line.sent, "ab");
}

TEST_F(DoorOutput, RemoteWriteLnShowsNothingLocally) {
  OpenRemote();
  page().GotoXY(1, 1);
  RemoteWriteLn("secret", 1);
  EXPECT_EQ(line.sent, "secret\r\n");
  EXPECT_EQ(page().RowText(1), "");
  EXPECT_TRUE(DoorState.LocalOutput);
}

TEST_F(DoorOutput, LocalSessionSendsNothingButKeepsColourState) {
  OpenLocal();
  DoorWrite("x");
  DoorSetColour(0x1E);
  DoorGotoXY(5, 5);
  DoorClearScreen();
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(DoorState.LastForeground, 14);
  EXPECT_EQ(page().Attribute(), 0x1E);
}

TEST_F(DoorOutput, AnyOperationRedrawsAMovedStatusBar) {
  OpenLocal();
  DoorState.StatusRow = 1;
  DoorWrite("");
  EXPECT_EQ(DoorState.StatusRowShown, 1);
  EXPECT_EQ(page().RowText(25), "");
  EXPECT_NE(page().RowText(1), "");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"

namespace {

using DoorStartup = DoorTest;

TEST_F(DoorStartup, DefaultsGiveTheStartUpValues) {
  EXPECT_FALSE(DoorState.DoorIsOpen);
  EXPECT_EQ(DoorState.Multitasker, 0);
  EXPECT_FALSE(DoorState.ShareLoaded);
  EXPECT_FALSE(DoorState.MonoVideo);
  EXPECT_EQ(DoorState.IdleLimit, 180);
  EXPECT_EQ(DoorState.StatusRow, 25);
  EXPECT_EQ(DoorState.StatusBarColour, 27);
  EXPECT_EQ(DoorState.IdleWarnColour, 154);
  EXPECT_EQ(DoorState.LocalKeyFilter('a'), 'a');
  EXPECT_EQ(DoorState.OnMinuteLeft, &MinuteWarning);
  EXPECT_EQ(DoorState.OnCarrierLost, &CarrierLost);
  EXPECT_EQ(page().Attribute(), 7);
}

// A record as an earlier session may leave it: every field away from its
// start-up value.
DoorRecord LeftOver() {
  DoorRecord s;
  s.LocalKeyFilter = +[](std::uint8_t) -> std::uint8_t { return 0; };
  s.RemoteKeyFilter = +[](std::uint8_t) -> std::uint8_t { return 0; };
  s.OnMinuteLeft = +[] {};
  s.OnCarrierLost = +[] {};
  s.OnDoorClose = +[] {};
  s.OnDoorOpen = +[] {};
  s.UserName = "left over";
  s.UserAlias = "left over";
  s.GraphicsMode = 41;
  s.SecondsLeft = 42;
  s.LastClock = 43;
  s.OpenedClock = 99;
  s.IdleSeconds = 44;
  s.Multitasker = 45;
  s.ShareLoaded = true;
  s.LastForeground = 46;
  s.KeepLocalColour = false;
  s.ShowInfoLine = true;
  s.StatusBarColour = 47;
  s.StatusLabelColour = 48;
  s.TimeLeftColour = 49;
  s.TimeUpColour = 50;
  s.IdleColour = 51;
  s.IdleWarnColour = 52;
  s.NodeColour = 53;
  s.UserNameColour = 54;
  s.UserAliasColour = 55;
  s.BaudColour = 56;
  s.MultitaskerColour = 57;
  s.GraphicsColour = 58;
  s.InfoLineColour = 59;
  s.MonoVideo = true;
  s.LocalBell = false;
  s.YieldWhenIdle = false;
  s.NodeDropFile = true;
  s.ShowNode = true;
  s.LocalInput = false;
  s.RemoteInput = false;
  s.LocalOutput = false;
  s.RemoteOutput = false;
  s.BlinkOn = true;
  s.WaitForKey = false;
  s.CountTime = false;
  s.IdleLimit = 60;
  s.MinuteWarned = true;
  s.IdleWarned = true;
  s.NodeNumber = 61;
  s.StatusRowShown = 62;
  s.StatusLines = 63;
  s.StatusRow = 64;
  s.ExitCode = 65;
  s.DoorError = 66;
  s.DoorIsOpen = true;
  s.ComPort = 67;
  s.BaudRate = 68;
  s.FossilId = "left over";
  s.ReleasePortOnClose = true;
  s.ProgramName = "left over";
  s.ProgramVersion = "left over";
  s.ProgramAuthor = "left over";
  s.ProgramNote = "left over";
  return s;
}

// Every field of the record as the start-up has always left it, so a change
// to the record's own initialisers cannot slip past the door's defaults.
TEST_F(DoorStartup, DefaultsPutBackEveryFieldWhateverTheRecordHeld) {
  DoorState = LeftOver();
  DoorDefaults();
  const DoorRecord& s = DoorState;
  EXPECT_EQ(s.LocalKeyFilter, &PassKey);
  EXPECT_EQ(s.RemoteKeyFilter, &PassKey);
  EXPECT_EQ(s.OnMinuteLeft, &MinuteWarning);
  EXPECT_EQ(s.OnCarrierLost, &CarrierLost);
  EXPECT_EQ(s.OnDoorClose, &DoNothing);
  EXPECT_EQ(s.OnDoorOpen, &DoNothing);
  EXPECT_EQ(s.UserName, "");
  EXPECT_EQ(s.UserAlias, "");
  EXPECT_EQ(s.GraphicsMode, 0);
  EXPECT_EQ(s.SecondsLeft, 0);
  EXPECT_EQ(s.LastClock, 0);
  EXPECT_EQ(s.OpenedClock, 0);
  EXPECT_EQ(s.IdleSeconds, 0);
  EXPECT_EQ(s.Multitasker, 0);
  EXPECT_EQ(s.ShareLoaded, false);
  EXPECT_EQ(s.LastForeground, 0);
  EXPECT_EQ(s.KeepLocalColour, true);
  EXPECT_EQ(s.ShowInfoLine, false);
  EXPECT_EQ(s.StatusBarColour, 27);
  EXPECT_EQ(s.StatusLabelColour, 25);
  EXPECT_EQ(s.TimeLeftColour, 27);
  EXPECT_EQ(s.TimeUpColour, 28);
  EXPECT_EQ(s.IdleColour, 27);
  EXPECT_EQ(s.IdleWarnColour, 154);
  EXPECT_EQ(s.NodeColour, 25);
  EXPECT_EQ(s.UserNameColour, 30);
  EXPECT_EQ(s.UserAliasColour, 31);
  EXPECT_EQ(s.BaudColour, 25);
  EXPECT_EQ(s.MultitaskerColour, 25);
  EXPECT_EQ(s.GraphicsColour, 25);
  EXPECT_EQ(s.InfoLineColour, 27);
  EXPECT_EQ(s.MonoVideo, false);
  EXPECT_EQ(s.LocalBell, true);
  EXPECT_EQ(s.YieldWhenIdle, true);
  EXPECT_EQ(s.NodeDropFile, false);
  EXPECT_EQ(s.ShowNode, false);
  EXPECT_EQ(s.LocalInput, true);
  EXPECT_EQ(s.RemoteInput, true);
  EXPECT_EQ(s.LocalOutput, true);
  EXPECT_EQ(s.RemoteOutput, true);
  EXPECT_EQ(s.BlinkOn, false);
  EXPECT_EQ(s.WaitForKey, true);
  EXPECT_EQ(s.CountTime, true);
  EXPECT_EQ(s.IdleLimit, 180);
  EXPECT_EQ(s.MinuteWarned, false);
  EXPECT_EQ(s.IdleWarned, false);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.StatusRowShown, 0);
  EXPECT_EQ(s.StatusLines, 1);
  EXPECT_EQ(s.StatusRow, 25);
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_EQ(s.DoorError, kDoorOk);
  EXPECT_EQ(s.DoorIsOpen, false);
  EXPECT_EQ(s.ComPort, 0);
  EXPECT_EQ(s.BaudRate, 0);
  EXPECT_EQ(s.FossilId, "");
  EXPECT_EQ(s.ReleasePortOnClose, false);
  EXPECT_EQ(s.ProgramName, "Door");
  EXPECT_EQ(s.ProgramVersion, "0.00");
  EXPECT_EQ(s.ProgramAuthor, "Brinvale developers");
  EXPECT_EQ(s.ProgramNote, "");
}

TEST_F(DoorStartup, RemoteSessionShowsTheDriverMessagesAndWaitsASecond) {
  std::string atInitialise, atDelay;
  line.onInitialise = [&] { atInitialise = page().RowText(25); };
  clock.onDelay = [&](int) { atDelay = page().RowText(25); };
  InitDoor(2, 9600, "John Doe", "John Doe", 3600, kAnsi, 25);
  EXPECT_EQ(atInitialise, " Initializing Fossil Communications Driver...");
  EXPECT_EQ(atDelay, " Driver: Fake line driver");
  EXPECT_EQ(page().At(80, 25).attribute, DoorState.StatusBarColour);
  EXPECT_EQ(clock.delays, std::vector<int>{1000});
  EXPECT_EQ(line.calls, (std::vector<std::string>{"init 1", "info 1"}));
  EXPECT_EQ(DoorState.FossilId, "Fake line driver");
  EXPECT_EQ(DoorState.DoorError, kDoorOk);
  EXPECT_FALSE(DoorState.LocalBell);
  EXPECT_TRUE(DoorState.DoorIsOpen);
  EXPECT_TRUE(DoorState.ReleasePortOnClose);
  EXPECT_NE(page().RowText(25).find("John Doe"), std::string::npos);
  EXPECT_EQ(line.sent, "") << "the caller sees none of it";
}

TEST_F(DoorStartup, MissingDriverLeavesErrorTwoAndTheSessionGoesOn) {
  line.present = false;
  std::string atDelay;
  clock.onDelay = [&](int) { atDelay = page().RowText(25); };
  InitDoor(1, 2400, "John Doe", "John Doe", 3600, kAnsi, 25);
  EXPECT_EQ(DoorState.DoorError, kNoFossilDriver);
  EXPECT_EQ(atDelay, " Initializing Fossil Communications Driver...");
  EXPECT_EQ(clock.delays, std::vector<int>{1000});
  EXPECT_TRUE(DoorState.FossilId.empty());
  DoorWrite("hello");
  EXPECT_EQ(DoorState.DoorError, kDoorOk);
  EXPECT_EQ(line.sent, "hello");
}

TEST_F(DoorStartup, LocalSessionNeverTouchesTheLine) {
  InitDoor(0, 0, "John Doe", "John Doe", 3600, kAnsi, 25);
  EXPECT_TRUE(line.calls.empty());
  EXPECT_TRUE(clock.delays.empty());
  EXPECT_EQ(DoorState.ComPort, 1);
  EXPECT_TRUE(DoorState.LocalBell);
}

TEST_F(DoorStartup, SecondsAboveSixtyThousandAreCut) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {60001, 59999}, {60000, 60000}, {-5, -5}, {100, 100}};
  for (const auto& [given, stored] : cases) {
    SetUp();
    InitDoor(1, 0, "A", "A", given, kAnsi, 25);
    EXPECT_EQ(DoorState.SecondsLeft, stored) << given;
  }
}

TEST_F(DoorStartup, OpenDoorHandsOnWhatTheSessionRecordHolds) {
  static bool opened = false;
  DoorState.OnDoorOpen = [] { opened = true; };
  DoorState.ComPort = 3;
  DoorState.BaudRate = 14400;
  DoorState.UserName = "Mary Ann";
  DoorState.UserAlias = "Maz";
  DoorState.SecondsLeft = 1200;
  DoorState.GraphicsMode = kAvatar;
  clock.AdvanceSeconds(7);
  OpenDoor(25);
  EXPECT_TRUE(opened);
  EXPECT_EQ(line.calls.front(), "init 2");
  EXPECT_EQ(DoorState.UserAlias, "Maz");
  EXPECT_EQ(DoorState.LastClock, clock.Seconds());
  EXPECT_EQ(DoorState.IdleSeconds, 0);
  EXPECT_EQ(DoorState.StatusRowShown, 25);
  EXPECT_NE(page().RowText(25).find("Maz  Mary Ann"), std::string::npos);
}

TEST_F(DoorStartup, NamesAreCutToThirtyFiveCharacters) {
  InitDoor(1, 0, std::string(50, 'n'), std::string(40, 'a'), 60, kAnsi, 25);
  EXPECT_EQ(DoorState.UserName.size(), 35u);
  EXPECT_EQ(DoorState.UserAlias.size(), 35u);
}

}  // namespace

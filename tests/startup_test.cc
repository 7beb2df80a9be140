#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "tests/fakes.h"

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

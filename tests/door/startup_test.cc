#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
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
  s.OnTimeUp = +[] {};
  s.OnIdleTimeout = +[] {};
  s.OnNoteShown = +[] {};
  s.OnKeyWait = +[] {};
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
  s.NotesShown = 60;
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
  s.ScreenWidth = 69;
  s.ScreenHeight = 70;
  s.LineScreenWidth = 71;
  s.LineScreenHeight = 72;
  return s;
}

// A field of the record as text, so that fields of every type compare alike.
template <typename T>
std::string Shown(const T& value) {
  if constexpr (std::is_pointer_v<T>) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(+value);
  } else {
    return std::string(value.str());
  }
}

struct Field {
  const char* name;
  std::string (*of)(const DoorRecord& record);
};

#define FIELD(name)                                          \
  Field {                                                    \
#name, [](const DoorRecord& r) { return Shown(r.name); } \
  }

const Field kFields[] = {
    FIELD(LocalKeyFilter),    FIELD(RemoteKeyFilter),
    FIELD(OnMinuteLeft),      FIELD(OnCarrierLost),
    FIELD(OnDoorClose),       FIELD(OnDoorOpen),
    FIELD(OnTimeUp),          FIELD(OnIdleTimeout),
    FIELD(OnNoteShown),       FIELD(OnKeyWait),
    FIELD(UserName),          FIELD(UserAlias),
    FIELD(GraphicsMode),      FIELD(SecondsLeft),
    FIELD(LastClock),         FIELD(OpenedClock),
    FIELD(IdleSeconds),       FIELD(Multitasker),
    FIELD(ShareLoaded),       FIELD(LastForeground),
    FIELD(KeepLocalColour),   FIELD(ShowInfoLine),
    FIELD(StatusBarColour),   FIELD(StatusLabelColour),
    FIELD(TimeLeftColour),    FIELD(TimeUpColour),
    FIELD(IdleColour),        FIELD(IdleWarnColour),
    FIELD(NodeColour),        FIELD(UserNameColour),
    FIELD(UserAliasColour),   FIELD(BaudColour),
    FIELD(MultitaskerColour), FIELD(GraphicsColour),
    FIELD(InfoLineColour),    FIELD(MonoVideo),
    FIELD(LocalBell),         FIELD(YieldWhenIdle),
    FIELD(NodeDropFile),      FIELD(ShowNode),
    FIELD(LocalInput),        FIELD(RemoteInput),
    FIELD(LocalOutput),       FIELD(RemoteOutput),
    FIELD(BlinkOn),           FIELD(WaitForKey),
    FIELD(CountTime),         FIELD(IdleLimit),
    FIELD(MinuteWarned),      FIELD(IdleWarned),
    FIELD(NotesShown),        FIELD(NodeNumber),
    FIELD(StatusRowShown),    FIELD(StatusLines),
    FIELD(StatusRow),         FIELD(ExitCode),
    FIELD(DoorError),         FIELD(DoorIsOpen),
    FIELD(ComPort),           FIELD(BaudRate),
    FIELD(FossilId),          FIELD(ReleasePortOnClose),
    FIELD(ProgramName),       FIELD(ProgramVersion),
    FIELD(ProgramAuthor),     FIELD(ProgramNote),
    FIELD(ScreenWidth),       FIELD(ScreenHeight),
    FIELD(LineScreenWidth),   FIELD(LineScreenHeight),
};

#undef FIELD

// A second session in the same process starts as the first did: nothing the
// earlier one left in the record survives the defaults.
TEST_F(DoorStartup, DefaultsLeaveNothingOfAnEarlierSession) {
  DoorState = DoorRecord{};
  DoorDefaults();
  const DoorRecord first = DoorState;
  const DoorRecord leftOver = LeftOver();
  DoorState = leftOver;
  DoorDefaults();
  for (const Field& field : kFields) {
    SCOPED_TRACE(field.name);
    ASSERT_NE(field.of(leftOver), field.of(first)) << "the earlier session must have changed it";
    EXPECT_EQ(field.of(DoorState), field.of(first));
  }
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

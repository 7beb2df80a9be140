#include "kit/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "platform/seam/system_log.h"
#include "tests/support/fakes.h"

namespace {

constexpr std::uint8_t kF1 = 59;
constexpr std::uint8_t kF2 = 60;
constexpr std::uint8_t kF3 = 61;
constexpr std::uint8_t kF10 = 68;

class SysopKeys : public DoorTest {
 protected:
  FakeNoteLog log;
  void SetUp() override {
    DoorTest::SetUp();
    platform::UseNoteLog(&log);
  }
  void TearDown() override {
    platform::UseNoteLog(nullptr);
    DoorTest::TearDown();
  }
  // The session as the kit opens it, with these keys.
  void Open(const KitSysopKeys& keys = {}, std::int32_t seconds = 3600) {
    UseSysopKeys(keys);
    OpenRemote(seconds);
  }
  void Press(std::uint8_t scan) {
    keyboard.keys.push_back(0);
    keyboard.keys.push_back(scan);
  }
  // The sysop's keys, then a key for the door, which ends the read.
  std::uint8_t ReadAfter(std::initializer_list<std::uint8_t> scans, std::uint8_t key = 'a') {
    for (std::uint8_t scan : scans) Press(scan);
    keyboard.keys.push_back(key);
    return DoorGetKey();
  }
  std::string Row(int row) { return page().RowText(row); }
};

TEST(KitFunctionKey, IsThePcScanCode) {
  EXPECT_EQ(KitFunctionKey(1), 59);
  EXPECT_EQ(KitFunctionKey(10), 68);
  EXPECT_EQ(KitFunctionKey(11), 133);
  EXPECT_EQ(KitFunctionKey(12), 134);
}

TEST_F(SysopKeys, AddAndTakeTimeInStepsWithinTheirBounds) {
  struct Case {
    const char* what;
    std::int32_t before;
    std::uint8_t key;
    std::int32_t after;
  };
  const std::vector<Case> cases = {
      {"F2 gives five minutes", 3600, kF2, 3900},
      {"F3 takes five minutes", 3600, kF3, 3300},
      {"never below a minute", 200, kF3, 60},
      {"below a minute already: unchanged", 50, kF3, 50},
      {"never above 999:59", 59900, kF2, 59999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open({}, c.before);
    EXPECT_EQ(ReadAfter({c.key}), 'a') << "the door gets the key after the sysop's";
    EXPECT_EQ(DoorState.SecondsLeft, c.after);
    // The caller hears of it only by the one-minute warning.
    if (c.after > 60) {
      EXPECT_EQ(line.sent, "");
    }
  }
  EXPECT_NE(log.Texts().find("sysop gave 5 minutes: 01:05:00 left"), std::string::npos)
      << log.Texts();
  EXPECT_NE(log.Texts().find("sysop took 5 minutes: 00:55:00 left"), std::string::npos)
      << log.Texts();
}

TEST_F(SysopKeys, StepAndKeysAreTheDoorsToChoose) {
  KitSysopKeys keys;
  keys.addTime = KitFunctionKey(5);
  keys.minutes = 1;
  Open(keys);
  EXPECT_EQ(ReadAfter({KitFunctionKey(5)}), 'a');
  EXPECT_EQ(DoorState.SecondsLeft, 3660);
  // F2 is no longer the sysop's: it reaches the door as DoorGetKey gives it.
  EXPECT_EQ(ReadAfter({kF2}), kF2);
  EXPECT_EQ(DoorState.SecondsLeft, 3660);
}

TEST_F(SysopKeys, TurnedOffEveryKeyReachesTheDoor) {
  Open(kNoSysopKeys);
  for (std::uint8_t scan : {kF1, kF2, kF3, kF10}) {
    Press(scan);
    EXPECT_EQ(DoorGetKey(), scan);
  }
  EXPECT_EQ(DoorState.SecondsLeft, 3600);
  EXPECT_EQ(Row(24), "");
}

TEST_F(SysopKeys, OnlyTheSysopsExtendedKeysAreTaken) {
  Open();
  // The same byte typed as a character, by the sysop or by the caller.
  keyboard.keys.push_back(kF2);
  EXPECT_EQ(DoorGetKey(), kF2);
  line.Queue(std::string(1, static_cast<char>(kF2)));
  EXPECT_EQ(DoorGetKey(), kF2);
  EXPECT_EQ(DoorState.SecondsLeft, 3600);
}

TEST_F(SysopKeys, DoorsOwnFilterStillSeesTheOtherKeys) {
  DoorState.LocalKeyFilter = [](std::uint8_t key) -> std::uint8_t {
    return key == 'a' ? 'A' : key;
  };
  Open();
  EXPECT_EQ(ReadAfter({kF2}), 'A');
  EXPECT_EQ(DoorState.SecondsLeft, 3900);
}

TEST_F(SysopKeys, HelpShowsBesideTheBarForTheSysopAloneUntilTheNextKey) {
  DoorState.ShowInfoLine = false;
  Open();
  page().PutText(1, 24, "under the help", 7);
  Press(kF1);
  // One byte a pass: the 0, then F1's scan code.
  DoorState.WaitForKey = false;
  EXPECT_EQ(DoorGetKey(), 0);
  EXPECT_EQ(DoorGetKey(), 0);
  EXPECT_EQ(Row(24), " Sysop keys:  F1 this help  F2 +5 min  F3 -5 min  F4 chat  F10 hang up");
  EXPECT_EQ(page().At(1, 24).attribute, DoorState.StatusBarColour);
  EXPECT_EQ(line.sent, "") << "the caller sees none of it";
  DoorState.WaitForKey = true;
  keyboard.keys.push_back('x');
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_EQ(Row(24), "under the help") << "the row is as it was";
  // F1 again takes it away as well.
  EXPECT_EQ(ReadAfter({kF1, kF1}), 'a');
  EXPECT_EQ(Row(24), "under the help");
}

TEST_F(SysopKeys, HangUpTellsTheCallerAndClosesTheDoor) {
  Open();
  Press(kF10);
  EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
  EXPECT_NE(line.sent.find("* The sysop has ended your call.\r\n"), std::string::npos) << line.sent;
  // The message goes out before the line is let go.
  ASSERT_FALSE(line.calls.empty());
  EXPECT_EQ(line.calls.front(), "flush 0");
  EXPECT_NE(log.Texts().find("sysop hung up after 0:00"), std::string::npos) << log.Texts();
}

TEST_F(SysopKeys, HelpNamesOnlyTheKeysThatAreOn) {
  KitSysopKeys keys;
  keys.takeTime = 0;
  keys.hangUp = KitFunctionKey(12);
  keys.minutes = 10;
  EXPECT_EQ(SysopKeysHelp(keys), " Sysop keys:  F1 this help  F2 +10 min  F4 chat  F12 hang up");
}

TEST_F(SysopKeys, DoorLogNamesTheDoorTheNodeAndTheCaller) {
  platform::SetLogNode(3);
  platform::SetLogCaller("Jane Caller");
  DoorState.ProgramName = "Poll Door";
  DoorLog("Caf\xc3\xa9 vote: 3");
  DoorLog("code page \x82 and a control \x01");
  platform::SetLogNode(0);
  platform::SetLogCaller("");
  EXPECT_EQ(log.Texts(),
            "node 3: Jane Caller: Poll Door: Caf\xc3\xa9 vote: 3\n"
            "node 3: Jane Caller: Poll Door: code page \xc3\xa9 and a control \\x01\n");
}

}  // namespace

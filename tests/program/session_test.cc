#include "program/session.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "program/entry.h"
#include "settings/config.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"

namespace {

// The whole start-up in this process, on fakes: what it asks of the system
// behind the seam, and when.
class SessionStartUp : public DoorTest {
 protected:
  Node node;

  int Run(const std::vector<std::string_view>& arguments) {
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    // Enter at every prompt, from whichever side the session takes keys.
    clock.onIdleWait = [this] {
      if (DoorState.BaudRate != 0 && line.incoming.empty()) line.Queue("\r");
      if (DoorState.BaudRate == 0 && keyboard.keys.empty()) keyboard.keys.push_back('\r');
    };
    return ExitCodeOf([&] { RunCommandLine(arguments); });
  }
};

TEST_F(SessionStartUp, StartsTheSessionOnceAndAsksForTheScreenWhenItKnowsWhereItGoes) {
  struct Case {
    const char* name;
    std::string speedLine;  // the drop file's fifth line
    std::vector<std::string_view> arguments;
    bool answered;
    int exitCode;
    std::vector<bool> screensAsked;  // remote or not, each time
    // Whether BRINVALE.CFG had been read when the screen was asked for.
    std::vector<bool> configurationRead;
  };
  const std::vector<Case> cases = {
      {"a remote caller", "38400 BAUD,N,8,1", {"node1"}, true, 0, {true}, {true}},
      {"a local session", "0 BAUD,N,8,1", {"node1"}, true, 0, {false}, {true}},
      // The command line tells it before the configuration is read, whose
      // messages then wait for Enter on the screen.
      {"--speed=0", "38400 BAUD,N,8,1", {"--speed=0", "node1"}, true, 0, {false}, {false}},
      {"--local", "38400 BAUD,N,8,1", {"--local=/dev/null", "node1"}, true, 0, {true}, {false}},
      {"a local session nobody can answer", "0 BAUD,N,8,1", {"node1"}, false, 1, {false}, {true}},
      {"no drop path", "38400 BAUD,N,8,1", {}, true, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system = FakeSystem{};
    system.screenAnswered = c.answered;
    std::vector<bool> configurationRead;
    system.onScreenAsked = [&] { configurationRead.push_back(!ConfigRecord.BbsPath.empty()); };
    ConfigRecord = ConfigFields{};
    line.sent.clear();
    platform::ResetPage();
    node.dropLines[4] = c.speedLine;
    EXPECT_EQ(Run(c.arguments), c.exitCode);
    EXPECT_EQ(system.sessions, 1) << "the line is opened once, before anything is read";
    EXPECT_EQ(system.screensAsked, c.screensAsked);
    EXPECT_EQ(configurationRead, c.configurationRead);
    if (c.exitCode != 0) {
      EXPECT_EQ(line.sent, "") << "the caller sees no start-up failure";
    }
  }
}

// The start-up's read of BRINVALE.CFG, as the sysop is told of it.
class StartUpConfig : public DoorTest {
 protected:
  fixture::TempDir dir;
  fixture::Config config;

  void SetUp() override {
    DoorTest::SetUp();
    ConfigRecord = ConfigFields{};
    config.bbsPath = "C:\\RA\\";
    config.colours[12] = -1;
  }

  // Runs ReadConfig in the directory; the exit code, or -1 when it returned.
  int ReadIn() {
    CurrentDirectory here(dir.path());
    try {
      ReadConfig();
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
    return -1;
  }
};

TEST_F(StartUpConfig, WholeRecordIsReadWithoutAWord) {
  dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
  EXPECT_EQ(ReadIn(), -1);
  EXPECT_EQ(page().Dump(), "");
  EXPECT_EQ(keyboard.linesRead, 0);
  EXPECT_EQ(ConfigRecord.BbsPath, "C:\\RA\\");
}

TEST_F(StartUpConfig, MissingFileAsksForTheConfigProgramAndEndsWithOne) {
  EXPECT_EQ(ReadIn(), 1);
  EXPECT_EQ(page().Dump(), "Cannot Find BRINVALE.CFG. Run The Config Program.\nPress Enter\n");
  EXPECT_EQ(keyboard.linesRead, 1);
  EXPECT_EQ(line.sent, "");
}

TEST_F(StartUpConfig, ReadOnlyFileIsAskedForAsAMissingOneIs) {
  std::string path = dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  EXPECT_EQ(ReadIn(), 1);
  EXPECT_EQ(page().Dump(), "Cannot Find BRINVALE.CFG. Run The Config Program.\nPress Enter\n");
}

TEST_F(StartUpConfig, ShortFileWarnsAndGoesOnWithWhatItHeld) {
  dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config).substr(0, 26));
  EXPECT_EQ(ReadIn(), -1);
  EXPECT_EQ(page().Dump(), "Incorrect Config File version.  Run The Config Program\nPress Enter\n");
  EXPECT_EQ(keyboard.linesRead, 1);
  EXPECT_EQ(ConfigRecord.TextColour, -1);
  EXPECT_TRUE(ConfigRecord.BbsPath.empty());
}

TEST_F(StartUpConfig, HeadlessRunNeverWaitsForEnter) {
  platform::UseKeyboard(nullptr);
  EXPECT_EQ(ReadIn(), 1);
}

TEST(DropPathArgument, TakesTheThreeForms) {
  struct Case {
    const char* argument;
    const char* dropPath;
  };
  // After /D: the path starts behind the next colon, so /D:E:\RA\NODE2 loses its drive; without
  // that colon it is empty.
  const std::vector<Case> cases = {
      {"E:\\BBS\\NODE1", "E:\\BBS\\NODE1\\"},
      {"E:\\BBS\\NODE1\\", "E:\\BBS\\NODE1\\"},
      {"/bbs/node1", "/bbs/node1\\"},
      {"\\", "\\"},
      {nullptr, "\\"},
      {"/D:E:\\BBS\\NODE1", "\\BBS\\NODE1\\"},
      {"/d:E:\\RA\\NODE2", "\\RA\\NODE2\\"},
      {"/D:", ""},
      {"/D:E\\RA", ""},
      {"/D:E:", "\\"},
      {"/D:x:/bbs/node1:extra", "/bbs/node1"},
  };
  for (const Case& c : cases) {
    TakeDropPath(c.argument);
    EXPECT_EQ(DropPath, c.dropPath) << (c.argument ? c.argument : "(none)");
  }
}

TEST(ColourCodes, NumbersBecomeTheDoorWritersCodeCharacters) {
  ConfigRecord.BorderColour = 0;
  ConfigRecord.BorderAccentColour = 9;
  ConfigRecord.VersionColour = 10;
  ConfigRecord.TitleColour = 15;
  ConfigRecord.NumberColour = 16;
  ConfigRecord.NameColour = -1;
  ConfigRecord.LocationColour = 11;
  ConfigRecord.TimesColour = 12;
  ConfigRecord.LogOnColour = 13;
  ConfigRecord.LogOffColour = 14;
  ConfigRecord.LabelColour = 7;
  ConfigRecord.ValueColour = 100;
  ConfigRecord.TextColour = 3;
  BuildColourCodes();
  // Colours 10 to 15 become one character each; other numbers, even -1 and 100, stay decimal text.
  EXPECT_EQ(ColourCodes, (std::array<std::string, 13>{"0", "9", "^", "%", "16", "-1", "!", "@", "#",
                                                      "$", "7", "100", "3"}));
}

}  // namespace

namespace {

class BrinvaleKeys : public DoorTest {};

// Brinvale reads every key of the sysop's as it always has: the function
// keys that other kit doors give the sysop are keys like any other here.
TEST_F(BrinvaleKeys, SysopsFunctionKeysReachTheDoorAsTheirScanCodes) {
  UseSysopKeys(BrinvaleDoor().sysopKeys);
  OpenRemote();
  for (std::uint8_t scan :
       {KitFunctionKey(1), KitFunctionKey(2), KitFunctionKey(3), KitFunctionKey(10)}) {
    keyboard.keys.push_back(0);
    keyboard.keys.push_back(scan);
    EXPECT_EQ(DoorGetKey(), scan);
  }
  EXPECT_EQ(DoorState.SecondsLeft, 3600);
  EXPECT_EQ(line.sent, "");
}

}  // namespace

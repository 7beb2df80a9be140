#include "platform/seam/system_log.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "gtest/gtest.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

class SystemLog : public DoorTest {
 protected:
  FakeNoteLog log;
  void SetUp() override {
    DoorTest::SetUp();
    platform::UseNoteLog(&log);
    platform::SetLogNode(0);
    platform::SetLogCaller("");
  }
  void TearDown() override {
    platform::UseNoteLog(nullptr);
    platform::SetLogNode(0);
    platform::SetLogCaller("");
    DoorTest::TearDown();
  }
};

TEST_F(SystemLog, LineNamesTheNodeAndTheCallerOnceKnownAndStaysOneLine) {
  struct Case {
    int node;
    std::string caller;  // code page 437
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "", "Cannot Find BRINVALE.CFG", "Cannot Find BRINVALE.CFG"},
      {2, "", "ended by SIGTERM", "node 2: ended by SIGTERM"},
      {0, "Jamie Newcomer", "lost carrier after 3:12", "Jamie Newcomer: lost carrier after 3:12"},
      {2, "Jamie Newcomer", "lost carrier after 3:12",
       "node 2: Jamie Newcomer: lost carrier after 3:12"},
      {7, "J\x81rgen", "x", "node 7: J\xC3\xBCrgen: x"},
      {1, "", "looked for /srv/a\nnode 9: forged", "node 1: looked for /srv/a\\nnode 9: forged"},
      {1, "", "tab\there\rdel\x7F", "node 1: tab\\there\\rdel\\x7F"},
      {1, "",
       "raw CSI \x9B"
       "2J",
       "node 1: raw CSI \\x9B2J"},
      {1, "",
       "CSI in UTF-8 \xC2\x9B"
       "2J and \xC3\xBC",
       "node 1: CSI in UTF-8 \\xC2\\x9B2J and \xC3\xBC"},
      {1, "", "ESC \x1B[2J", "node 1: ESC \\e[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    platform::SetLogNode(c.node);
    platform::SetLogCaller(c.caller);
    log.lines.clear();
    platform::LogForSysop(c.text);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].second, c.expected);
  }
}

TEST_F(SystemLog, NoteGoesToTheLogWithoutItsBulletEvenWhenStandardErrorIsTheCaller) {
  platform::SetShowPageOnExit(false);
  struct Case {
    std::string program;
    std::string note;
    std::string logged;
  };
  const std::string before = platform::ProgramName();
  for (const Case& c : std::vector<Case>{
           {"brinvale", "\xFE Cannot Find EXITINFO.BBS", "Cannot Find EXITINFO.BBS"},
           {"brinvale", "* Lost Carrier!", "Lost Carrier!"},
           {"brinvale", "brinvale: no local screen: x", "no local screen: x"},
           {"kit-door", "kit-door: no local screen: x", "no local screen: x"},
           // Only the running door's own name is its prefix.
           {"kit-door", "brinvale: no local screen: x", "brinvale: no local screen: x"},
           {"brinvale", "Runtime error 2", "Runtime error 2"}}) {
    platform::SetProgramName(c.program);
    log.lines.clear();
    platform::NoteForSysop(c.note, platform::LogLevel::kError);
    ASSERT_EQ(log.lines.size(), 1u) << c.note;
    EXPECT_EQ(log.lines[0].second, c.logged);
    EXPECT_EQ(log.lines[0].first, platform::LogLevel::kError);
  }
  platform::SetProgramName(before);
}

TEST_F(SystemLog, GuardsLogHowLongTheSessionLasted) {
  struct Case {
    const char* name;
    std::int32_t secondsLeft;
    std::uint16_t idleLimit;
    bool carrier;
    int secondsOpen;
    std::string logged;
  };
  // A limit the charge reaches ends the call once the wait after that charge
  // is over, a second on; the note tells how long the session really lasted.
  const std::vector<Case> cases = {
      {"lost carrier", 3600, 0, false, 192, "node 2: John Doe: lost carrier after 3:12"},
      {"inactivity", 3600, 180, true, 180,
       "node 2: John Doe: keyboard inactivity timeout after 3:01"},
      {"time limit", 65, 0, true, 65, "node 2: John Doe: daily time limit exceeded after 1:06"},
  };
  platform::SetLogNode(2);
  platform::SetLogCaller("John Doe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenRemote(c.secondsLeft);
    DoorState.IdleLimit = c.idleLimit;
    DoorState.MinuteWarned = true;
    clock.AdvanceSeconds(c.secondsOpen);
    line.carrier = c.carrier;
    log.lines.clear();
    EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
    EXPECT_EQ(log.Texts(), c.logged + "\n");
    line.carrier = true;
  }
}

// The door sleeps at a prompt until a guard has something to do; whatever
// wakes it earlier, its note counts the session to that moment, never to the
// last time the loop charged the clock.
TEST_F(SystemLog, ANoteCountsTheSessionToItsEndHoweverLongTheDoorSlept) {
  struct Case {
    const char* name;
    std::uint16_t idleLimit;
    int secondsToHangUp;  // with no key from the start
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"ten seconds without a key", 180, 10, "node 2: John Doe: lost carrier after 0:10"},
      {"past the idle warning", 180, 150, "node 2: John Doe: lost carrier after 2:30"},
      {"with no inactivity limit", 0, 754, "node 2: John Doe: lost carrier after 12:34"},
  };
  platform::SetLogNode(2);
  platform::SetLogCaller("John Doe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenRemote(3600);
    DoorState.IdleLimit = c.idleLimit;
    clock.waitSeconds.clear();
    clock.InSeconds(c.secondsToHangUp, [this] { line.carrier = false; });
    log.lines.clear();
    EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
    EXPECT_EQ(log.Texts(), c.logged + "\n");
    ASSERT_FALSE(clock.waitSeconds.empty());
    EXPECT_GE(clock.waitSeconds.front(), std::min(c.secondsToHangUp, 120))
        << "the door slept through to the hang-up rather than ticking";
    line.carrier = true;
  }
}

TEST_F(SystemLog, RunTimeErrorIsLoggedAsAnError) {
  EXPECT_EQ(ExitCodeOf([] { platform::RunError(100); }), 100);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].second, "Runtime error 100: Disk read error");
  EXPECT_EQ(log.lines[0].first, platform::LogLevel::kError);
}

TEST(WhyNotOpened, SaysWhereTheNameWasLookedForAndWhatStoodInTheWay) {
  fixture::TempDir dir;
  dir.Write("node1/EXITINFO.BBS", "x");
  dir.Write("node1/LOCKED.BBS", "x");
  ::chmod(dir.PathOf("node1/LOCKED.BBS").c_str(), 0444);
  const std::string root = dir.path().string();
  platform::ClearDriveMappings();
  platform::MapDrive('F', root);
  struct Case {
    std::string dosPath;
    bool readWrite;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"E:\\NODE1\\DORINFO1.DEF", false,
       "no --drive mapping for E: (--drive=E:DIR names the directory it stands for)"},
      {"f:\\node1\\DORINFO1.DEF", false,
       "looked for " + root + "/node1/DORINFO1.DEF in any letter case: there is no such file"},
      {root + "\\node2\\DORINFO1.DEF", false,
       "looked for " + root +
           "/node2/DORINFO1.DEF in any letter case: a directory on the way is "
           "missing"},
      {root + "/node1/locked.bbs", true,
       root + "/node1/LOCKED.BBS is read-only; the door needs read-write access to it (chmod u+w " +
           root + "/node1/LOCKED.BBS)"},
      {root + "/node1", false, root + "/node1 is not a regular file"},
      {root + "/node1/../node2/./DORINFO1.DEF", false,
       "looked for " + root +
           "/node2/DORINFO1.DEF in any letter case: a directory on the way is "
           "missing"},
      {"f:\\node1\\..\\node1\\locked.bbs", true,
       root + "/node1/LOCKED.BBS is read-only; the door needs read-write access to it (chmod u+w " +
           root + "/node1/LOCKED.BBS)"},
      {"F:\\NODE1\\exitinfo.bbs", true, root + "/node1/EXITINFO.BBS is there now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosPath);
    EXPECT_EQ(platform::WhyNotOpened(c.dosPath, c.readWrite), c.expected);
  }
  platform::ClearDriveMappings();
}

}  // namespace

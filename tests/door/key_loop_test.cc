/*
 * Drives DoorGetKey, the loop in which a door waits for a key, with a fake clock, keyboard, line
 * and screen. A pass charges the time gone by, reads local input before remote, acts on the
 * carrier, time and idle guards, and redraws the figures in row 25. Tests move the clock, let
 * DoorGetKey run, and then look at DoorState, the bytes sent and the screen; an ending session is
 * caught by ExitCodeOf. The DoorSleep tests compare long waits with waits of a second, and the
 * DoorOnSocket ones use a real socket pair.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/key_loop.h"
#include "platform/line/fd_line.h"
#include "tests/support/fakes.h"

namespace {

constexpr char kBell = '\x07';
// First columns of the two figures in row 25, counted from 1; the idle figure takes 5 cells and
// the time figure 6.
constexpr std::uint8_t kIdleColumn = 65;
constexpr std::uint8_t kTimeColumn = 74;

class DoorInput : public DoorTest {
 protected:
  std::string IdleFigure() { return Cells(kIdleColumn, 5); }
  std::string TimeFigure() { return Cells(kTimeColumn, 6); }
  std::uint8_t IdleAttribute() { return page().At(kIdleColumn, 25).attribute; }
  std::uint8_t TimeAttribute() { return page().At(kTimeColumn, 25).attribute; }
  // Columns count from 1 and string positions from 0, hence the 1 taken off.
  std::string Cells(int column, int width) {
    return page().RowBytes(25).substr(static_cast<std::size_t>(column - 1),
                                      static_cast<std::size_t>(width));
  }
  // One pass of the loop after the clock has moved on, with no idle wait so
  // that only the given seconds are charged.
  std::uint8_t PassAfter(int seconds) {
    clock.AdvanceSeconds(seconds);
    // Both switches stay off after the call, so a test that wants DoorGetKey to wait again has to
    // turn them back on.
    DoorState.WaitForKey = false;
    DoorState.YieldWhenIdle = false;
    return DoorGetKey();
  }
  static int Count(const std::string& text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
  }
};

TEST_F(DoorInput, IdleFigureShowsZeroThenCountsThenWarnsOnceThenEnds) {
  OpenRemote();
  // Up to 15 idle seconds the figure stays at 0:00; the 16th is the first to show.
  PassAfter(15);
  EXPECT_EQ(IdleFigure(), "0:00 ");
  PassAfter(1);
  EXPECT_EQ(IdleFigure(), "0:16 ");
  EXPECT_EQ(IdleAttribute(), DoorState.IdleColour);
  // 15, 1 and 103 make 119 idle seconds, the last one before the warning.
  PassAfter(103);
  EXPECT_EQ(IdleFigure(), "1:59 ");
  EXPECT_EQ(Count(line.sent, kBell), 0);

  // From 120 s the warning colour, and the bells once per DoorGetKey call.
  DoorState.WaitForKey = true;
  clock.AdvanceSeconds(1);
  // A key comes at the first wait that finds the clock on an even second, so the call may pass
  // more than once with the warning already due.
  clock.onIdleWait = [&] {
    if (clock.Seconds() % 2 == 0) keyboard.keys.push_back('k');
  };
  DoorState.YieldWhenIdle = true;
  // Emptied so that the comparison below sees what this one call sends: three bells and nothing of
  // the bar.
  line.sent.clear();
  EXPECT_EQ(DoorGetKey(), 'k');
  EXPECT_EQ(DoorState.IdleSeconds, 0);
  clock.onIdleWait = nullptr;
  EXPECT_EQ(line.sent, "\x07\x07\x07");
  EXPECT_EQ(clock.delays, std::vector<int>{500});

  // The key set the idle count back to 0, so 120 more seconds show 2:00, and the 60 after them
  // reach the limit of 180.
  PassAfter(120);
  EXPECT_EQ(IdleFigure(), "2:00 ");
  EXPECT_EQ(IdleAttribute(), DoorState.IdleWarnColour);
  line.sent.clear();
  EXPECT_EQ(ExitCodeOf([&] { PassAfter(60); }), 0);
  EXPECT_NE(line.sent.find("* Keyboard inactivity timeout!"), std::string::npos);
  EXPECT_NE(page().Dump().find("* Keyboard inactivity timeout!"), std::string::npos);
}

TEST_F(DoorInput, BellsSoundOnlyOncePerCall) {
  OpenRemote();
  DoorState.IdleLimit = 180;
  DoorState.WaitForKey = true;
  // Ten seconds past the warning point, which is 180 less 60.
  clock.AdvanceSeconds(130);
  int waits = 0;
  clock.onIdleWait = [&] {
    // The key comes at the fifth wait, so the loop makes several passes in which the bells could
    // have rung again.
    if (++waits == 5) line.Queue("x");
  };
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_EQ(Count(line.sent, kBell), 3);
}

TEST_F(DoorInput, IdleLimitsBelowAMinuteOrZero) {
  struct Case {
    std::uint16_t limit;
    int bellsAtEntry;
    int endsAt;  // 0: never
  };
  // The warning is due 60 seconds before the limit. A limit of 60 puts that at 0 idle seconds, so
  // the bells ring at once; 45 leaves no room for a warning, and 0 turns the guard off.
  const std::vector<Case> cases = {{60, 3, 60}, {45, 0, 45}, {0, 0, 0}};
  for (const Case& c : cases) {
    // Run again by hand, since one test covers several sessions and each needs fresh fakes.
    SetUp();
    // Enough time that the time limit cannot end the session before the 5000 idle seconds are
    // over.
    OpenRemote(100000);
    DoorState.IdleLimit = c.limit;
    PassAfter(0);
    EXPECT_EQ(Count(line.sent, kBell), c.bellsAtEntry) << "limit " << c.limit;
    if (c.limit == 0) {
      EXPECT_EQ(IdleFigure(), "     ") << "no idle figure at all";
      PassAfter(5000);
      EXPECT_EQ(IdleFigure(), "     ");
      continue;
    }
    PassAfter(c.endsAt - 1);
    EXPECT_EQ(ExitCodeOf([&] { PassAfter(1); }), 0) << "limit " << c.limit;
    if (c.limit == 45) {
      EXPECT_EQ(Count(line.sent, kBell), 0);
    }
  }
}

TEST_F(DoorInput, LastMinuteWarnsOnceAndAgainAfterTimeRoseAbove) {
  OpenRemote(61);
  // Turns the idle guard off, so what is sent comes from the time guard.
  DoorState.IdleLimit = 0;
  PassAfter(0);
  EXPECT_EQ(TimeFigure(), "1:01  ");
  EXPECT_EQ(TimeAttribute(), DoorState.TimeLeftColour);
  EXPECT_EQ(line.sent.find("less then"), std::string::npos);
  // 61 less 1 leaves 60 seconds, which already counts as the last minute.
  PassAfter(1);
  EXPECT_EQ(TimeFigure(), "1:00  ");
  const std::string warning =
      "\x07\x07" + kCsi + "1;31;40m\r\n* You have less then 1 minute left online!\r\n";
  EXPECT_EQ(line.sent.substr(0, warning.size()), warning);
  EXPECT_TRUE(DoorState.MinuteWarned);
  EXPECT_EQ(page().Attribute(), 7) << "the colour from before the warning is back";
  line.sent.clear();
  PassAfter(10);
  EXPECT_EQ(line.sent.find("less then"), std::string::npos) << "warned once only";
  // A pass that finds more than a minute left clears MinuteWarned, and so the drop to 30 below
  // warns again. Without that pass in between the flag would still be set.
  DoorState.SecondsLeft = 300;
  PassAfter(0);
  EXPECT_FALSE(DoorState.MinuteWarned);
  DoorState.SecondsLeft = 30;
  PassAfter(0);
  EXPECT_NE(line.sent.find("less then"), std::string::npos);
}

// Global, because the hook is a function without captures and has nowhere else to count.
int notesSeen = 0;
void CountNote() {
  ++notesSeen;
}

// The input a door shows at the cursor learns of each text the loop writes
// into the caller's screen while it waits, and of nothing else.
TEST_F(DoorInput, NoteHookRunsAfterEachTextTheGuardsWriteAndForNothingElse) {
  struct Case {
    const char* what;
    std::int32_t seconds;     // left at the start
    std::uint16_t idleLimit;  // 0: none
    EventHook minuteLeft;     // nullptr: the kit's warning
    bool localOutput;
    int charged;  // seconds charged before the pass looked at
    int notes;
  };
  const std::vector<Case> cases = {
      {"the minute warning", 61, 0, nullptr, true, 1, 1},
      {"the minute warning not shown to the sysop", 61, 0, nullptr, false, 1, 1},
      {"a pass with time to spare", 3600, 0, nullptr, true, 5, 0},
      {"the idle warning's bells move nothing", 3600, 180, nullptr, true, 120, 0},
      {"a door's own warning", 61, 0,
       [] {
         // Text from a door's own hook counts as a note just as the kit's does. The hook sets
         // MinuteWarned itself, and the pass after it must write nothing more.
         DoorWriteLn("Hurry up!");
         DoorState.MinuteWarned = true;
       },
       true, 1, 1},
      {"a door's warning that shows nothing", 61, 0, [] { DoorState.MinuteWarned = true; }, true, 1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenRemote(c.seconds);
    DoorState.IdleLimit = c.idleLimit;
    DoorState.LocalOutput = c.localOutput;
    // A null entry leaves the hook that the setup put in place.
    if (c.minuteLeft != nullptr) DoorState.OnMinuteLeft = c.minuteLeft;
    DoorState.OnNoteShown = &CountNote;
    DoorWrite("Name: ");
    PassAfter(0);
    // The pass before draws the bar for the first time, so counting starts only after it.
    notesSeen = 0;
    // NotesShown is compared as a difference, so the test does not depend on where the counter
    // starts.
    const std::uint32_t before = DoorState.NotesShown;
    PassAfter(c.charged);
    EXPECT_EQ(notesSeen, c.notes);
    EXPECT_EQ(DoorState.NotesShown - before, static_cast<std::uint32_t>(c.notes));
    // Once: the next pass writes nothing more.
    PassAfter(1);
    EXPECT_EQ(notesSeen, c.notes);
  }
}

TEST_F(DoorInput, TimeRunningOutShowsTheFigureAndTheTextAndEnds) {
  struct Case {
    std::int32_t left;
    const char* figure;
    const char* text;
  };
  const std::vector<Case> cases = {{0, "-0:00 ", "00:00:00"}, {-5, "-0:05 ", "-00:00:05"}};
  for (const Case& c : cases) {
    SetUp();
    OpenRemote(10);
    // Marks the last minute as warned, or its text would stand before the expected one and break
    // the exact comparison below.
    DoorState.MinuteWarned = true;
    // Of the 10 seconds, 10 are used up to leave 0, and 15 to leave -5.
    clock.AdvanceSeconds(10 - c.left);
    EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
    EXPECT_EQ(TimeFigure(), "      ") << "CloseDoor blanks the bar";
    std::string expected =
        kCsi + "1;31;40m" + c.text + "\r\n\r\n* Daily time limit has been exceeded!\r\n";
    EXPECT_EQ(line.sent, expected) << c.left;
  }
}

TEST_F(DoorInput, TimeUpFigureIsDrawnInTimeUpColourBeforeTheEnd) {
  OpenRemote(10);
  DoorState.MinuteWarned = true;
  std::string figure;
  std::uint8_t attribute = 0;
  // 10 less 15 is -5, drawn as -0:05.
  clock.AdvanceSeconds(15);
  // CloseDoor blanks the bar, so look just before the exit's wait.
  clock.onDelay = [&](int) {
    figure = TimeFigure();
    attribute = TimeAttribute();
  };
  // The exit code does not matter here; the wrapper is needed to catch the end of the session.
  ExitCodeOf([] { DoorGetKey(); });
  EXPECT_EQ(figure, "-0:05 ");
  EXPECT_EQ(attribute, DoorState.TimeUpColour);
}

TEST_F(DoorInput, TimeLimitWinsOverAKeyInTheSamePass) {
  OpenRemote(5);
  DoorState.MinuteWarned = true;
  keyboard.keys.push_back('k');
  // Uses up exactly the 5 seconds, so the key and the limit are both due in one pass.
  clock.AdvanceSeconds(5);
  EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
  EXPECT_TRUE(keyboard.keys.empty()) << "the key was read, then the limit ended the call";
}

// The hooks for the time limit and inactivity run before the end, and a
// hook that gives time back keeps the session going.
int hookRuns = 0;

TEST_F(DoorInput, TimeUpAndIdleHooksRunBeforeTheEndAndMayKeepTheSessionGoing) {
  struct Case {
    const char* what;
    bool idle;      // the inactivity limit, else the time limit
    bool giveBack;  // the hook gives time back
    const char* ending;
  };
  const std::vector<Case> cases = {
      {"time up, nothing given back", false, false, "* Daily time limit has been exceeded!"},
      {"time up, time given back", false, true, nullptr},
      {"idle, nothing given back", true, false, "* Keyboard inactivity timeout!"},
      {"idle, idle time set back", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    hookRuns = 0;
    OpenRemote(c.idle ? 3600 : 10);
    // Keeps the minute warning out of the way: its text also begins with "* ", which the rows that
    // go on must not find.
    DoorState.MinuteWarned = true;
    DoorState.OnTimeUp = c.giveBack ? [] {
      ++hookRuns;
      // Anything above 0 seconds would do; the loop looks at the time again after the hook and
      // goes on.
      DoorState.SecondsLeft = 120;
    } : [] { ++hookRuns; };
    DoorState.OnIdleTimeout = c.giveBack ? [] {
      ++hookRuns;
      DoorState.IdleSeconds = 0;
    } : [] { ++hookRuns; };
    // 180 is the idle limit and 10 the whole time given, so the guard under test is due on the
    // first pass.
    clock.AdvanceSeconds(c.idle ? 180 : 10);
    DoorState.WaitForKey = false;
    DoorState.YieldWhenIdle = false;
    if (c.ending != nullptr) {
      EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
      EXPECT_NE(line.sent.find(c.ending), std::string::npos) << line.sent;
    } else {
      // The session goes on, and with WaitForKey off and nothing typed the pass returns 0.
      EXPECT_EQ(DoorGetKey(), 0);
      EXPECT_EQ(line.sent.find("* "), std::string::npos) << line.sent;
    }
    EXPECT_EQ(hookRuns, 1);
  }
}

TEST_F(DoorInput, KeyInThePassThatWouldReachTheIdleLimitKeepsTheSessionGoing) {
  OpenRemote();
  // The idle count would reach the limit in this pass, but a key read in it clears the count
  // before the limit is tested. The time limit is not put off by a key like this.
  clock.AdvanceSeconds(180);
  line.Queue("y");
  EXPECT_EQ(DoorGetKey(), 'y');
  EXPECT_EQ(DoorState.IdleSeconds, 0);
}

TEST_F(DoorInput, ExtendedLocalKeyReturnsItsScanCodeOnTheNextPass) {
  OpenRemote();
  std::vector<std::uint8_t> filtered;
  // The filter cannot capture, so it reaches the test's vector through this static pointer.
  static std::vector<std::uint8_t>* seen = nullptr;
  seen = &filtered;
  DoorState.LocalKeyFilter = [](std::uint8_t key) {
    seen->push_back(key);
    return key;
  };
  // A 0 announces an extended key and its scan code follows as a second key. The filter sees both,
  // while the caller of DoorGetKey gets just the 48h.
  keyboard.keys = {0, 0x48};
  EXPECT_EQ(DoorGetKey(), 0x48);
  EXPECT_EQ(filtered, (std::vector<std::uint8_t>{0, 0x48}));
}

TEST_F(DoorInput, NulFromTheCallerCountsAsNoKey) {
  OpenRemote();
  // The length is given because a plain literal would end at the NUL. A received 0 looks the same
  // as no key, so the loop goes on to the z.
  line.Queue(std::string("\0z", 2));
  EXPECT_EQ(DoorGetKey(), 'z');
}

TEST_F(DoorInput, LocalKeyComesBeforeAPendingRemoteCharacter) {
  OpenRemote();
  keyboard.keys.push_back('L');
  line.Queue("R");
  EXPECT_EQ(DoorGetKey(), 'L');
  // The remote character was not read and dropped; it waits for the next call.
  EXPECT_EQ(line.incoming.size(), 1u);
  EXPECT_EQ(DoorGetKey(), 'R');
}

TEST_F(DoorInput, RefusedLocalKeyNeverBlocksInAReceive) {
  OpenRemote(3);
  DoorState.MinuteWarned = true;
  DoorState.LocalInput = false;
  keyboard.keys.push_back('L');
  // Pending but refused input means no idle wait; only the limit ends this.
  int passes = 0;
  DoorState.OnMinuteLeft = [] {};
  clock.onIdleWait = [&] { ++passes; };
  DoorState.WaitForKey = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DoorGetKey(), 0);
  // The fake counts receives made while nothing had arrived. On a real line such a receive could
  // block, so a refused local key must not be taken for remote input.
  EXPECT_EQ(line.receivesWhenEmpty, 0);
  EXPECT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(passes, 0);
}

TEST_F(DoorInput, WithoutWaitForKeyOnePassReturnsZero) {
  OpenRemote();
  DoorState.WaitForKey = false;
  clock.AdvanceSeconds(20);
  EXPECT_EQ(DoorGetKey(), 0);
  // The 20 seconds are charged at once. The second spent waiting in this pass is not yet in the
  // record, although the bar drawn after it shows 0:21 and 59:39.
  EXPECT_EQ(DoorState.SecondsLeft, 3580);
  EXPECT_EQ(DoorState.IdleSeconds, 20);
  // The bar is drawn after the pass's wait of a second, and shows that second.
  EXPECT_EQ(clock.waitSeconds, std::vector<int>{1});
  EXPECT_EQ(IdleFigure(), "0:21 ");
  EXPECT_EQ(TimeFigure(), "59:39 ");
}

TEST_F(DoorInput, CountTimeOffChargesNothing) {
  OpenRemote();
  // Stops both counts, the time left and the idle time, though the clock still moves.
  DoorState.CountTime = false;
  PassAfter(100);
  EXPECT_EQ(DoorState.SecondsLeft, 3600);
  EXPECT_EQ(DoorState.IdleSeconds, 0);
}

TEST_F(DoorInput, LostCarrierEndsWithoutFlushOrWaitAndTellsOnlyTheSysop) {
  OpenRemote();
  line.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
  // With the carrier gone nothing can reach the caller, so no call such as a flush is made on the
  // line, and there is no delay either.
  EXPECT_EQ(line.calls, std::vector<std::string>{});
  EXPECT_TRUE(clock.delays.empty());
  EXPECT_EQ(line.sent.find("Lost Carrier"), std::string::npos);
  EXPECT_NE(page().Dump().find("* Lost Carrier!"), std::string::npos);
  EXPECT_FALSE(DoorState.ReleasePortOnClose);
}

TEST_F(DoorInput, LocalSessionNeverAsksTheLineAnything) {
  OpenLocal();
  // In a remote session this would end the call; a local one must not look at it, nor take the
  // queued r.
  line.carrier = false;
  line.Queue("r");
  keyboard.keys.push_back('l');
  EXPECT_EQ(DoorGetKey(), 'l');
  DoorState.WaitForKey = false;
  EXPECT_EQ(DoorGetKey(), 0);
  EXPECT_EQ(line.incoming.size(), 1u);
}

TEST_F(DoorInput, WaitingBlocksInsteadOfSpinning) {
  OpenRemote(30);
  // With no idle limit and the minute already warned, the time limit is the one guard left to wait
  // for.
  DoorState.IdleLimit = 0;
  DoorState.MinuteWarned = true;
  const std::int32_t start = clock.Seconds();
  EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
  // Nothing to do until the limit: one wait up to it, one to act on it.
  EXPECT_EQ(clock.waitSeconds, (std::vector<int>{30, 1}));
  EXPECT_EQ(clock.Seconds() - start, 31);
}

// What the caller and the sysop get from a session left alone at a prompt,
// second by second: every bell, warning and end with the second it came in.
struct Unattended {
  std::vector<std::pair<std::int32_t, std::string>> events;
  int waits = 0;
  std::int32_t secondsLeft = 0;
  std::int32_t idleSeconds = 0;
  // Not a code the loop ends with, so a run that never ended cannot pass for exit code 0.
  int exitCode = -1;
  // Leaves out waits, the one figure in which the two ways of waiting are meant to differ.
  bool operator==(const Unattended& other) const {
    return events == other.events && secondsLeft == other.secondsLeft &&
           idleSeconds == other.idleSeconds && exitCode == other.exitCode;
  }
};

struct GuardCase {
  const char* name;
  std::int32_t seconds;
  std::uint16_t idleLimit;
};
// GoogleTest finds this by its argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const GuardCase& c, std::ostream* out) {
  *out << c.name;
}

class DoorSleep : public DoorInput, public ::testing::WithParamInterface<GuardCase> {
 protected:
  // Waits of one second at a time (a hook wakes each one), or waits that
  // last as long as the door allows.
  Unattended Leave(bool tickEachSecond) {
    const GuardCase& c = GetParam();
    // Leave runs twice in one test, so it has to set up afresh and clear the wait counters itself.
    SetUp();
    clock.idleWaits = 0;
    clock.waitSeconds.clear();
    OpenRemote(c.seconds);
    DoorState.IdleLimit = c.idleLimit;
    const std::int32_t start = clock.Seconds();
    Unattended seen;
    // How far line.sent has been searched: bells before this position are already noted, so none
    // is noted twice.
    std::size_t heard = 0;
    auto note = [&](const std::string& what) {
      // Seconds since the start of this run, because the clock's own time need not be the same in
      // both.
      seen.events.emplace_back(clock.Seconds() - start, what);
    };
    auto listen = [&] {
      for (; heard < line.sent.size(); ++heard) {
        if (line.sent[heard] == kBell) note("bell");
      }
    };
    if (tickEachSecond) clock.onIdleWait = [] {};
    DoorState.OnMinuteLeft = [] { MinuteWarning(); };
    // Bells are noted at each delay as well as at the end; otherwise they would be given the
    // second in which the session ended.
    clock.onDelay = [&](int) { listen(); };
    seen.exitCode = ExitCodeOf([] { DoorGetKey(); });
    clock.onIdleWait = nullptr;
    clock.onDelay = nullptr;
    listen();
    // The ending text starts at the last asterisk sent. Were there none, substr would throw
    // std::out_of_range.
    note(line.sent.substr(line.sent.rfind('*')));
    seen.waits = clock.idleWaits;
    seen.secondsLeft = DoorState.SecondsLeft;
    seen.idleSeconds = DoorState.IdleSeconds;
    return seen;
  }
};

TEST_P(DoorSleep, EveryGuardActsInTheSameSecondAsWithAWaitEachSecond) {
  Unattended ticking = Leave(true);
  Unattended sleeping = Leave(false);
  EXPECT_EQ(sleeping, ticking);
  ASSERT_FALSE(ticking.events.empty());
  // Equal events prove nothing if both runs ticked, so the counts must also be far apart. The
  // shortest row lasts 55 seconds, which keeps ticking above 50.
  EXPECT_LE(sleeping.waits, 8) << "ticking waited " << ticking.waits << " times";
  EXPECT_GT(ticking.waits, 50);
}

// The rows put the guards in different orders. With 100 seconds and an idle limit of 90, the idle
// warning falls due at 30, the minute warning at 40 and the idle end at 90. A limit of 55 has no
// warning, and a start at 60 seconds warns at once.
INSTANTIATE_TEST_SUITE_P(Guards, DoorSleep,
                         ::testing::Values(GuardCase{"IdleWarningThenInactivity", 3600, 180},
                                           GuardCase{"MinuteWarningThenTimeLimit", 150, 0},
                                           GuardCase{"MinuteWarningBeforeIdleEnd", 100, 90},
                                           GuardCase{"IdleWarningWithTheMinuteLeft", 130, 100},
                                           GuardCase{"ShortIdleLimitHasNoWarning", 3600, 55},
                                           GuardCase{"OneMinuteLeftAtTheStart", 60, 0}),
                         [](const ::testing::TestParamInfo<GuardCase>& param) {
                           // Part of the test's name, where GoogleTest accepts letters, digits and
                           // underscores; the row names therefore have no blanks.
                           return std::string(param.param.name);
                         });

// What a drop file may leave in the record at either end of the 32-bit range,
// and an idle count that a clock gone far back left there.
TEST_F(DoorInput, GuardsAreWorkedOutAtTheEndsOfTheRange) {
  constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::int32_t left;
    bool minuteWarned;
    std::uint16_t idleLimit;
    std::int32_t idle;
    int seconds;  // until the next guard is due
  };
  // The answer stays within 1 and 3600: a guard already due gives 1 and not 0, and a distant one
  // gives an hour. At the ends a 32-bit subtraction would overflow: 180 less the least idle count
  // is 2147483828, past the largest value.
  const std::vector<Case> cases = {
      {"100 s left: the warning in 40", 100, false, 0, 0, 40},
      {"30 s left, warned: the end in 30", 30, true, 0, 0, 30},
      {"the least time left, not warned", kLeast, false, 0, 0, 1},
      {"the least time left, warned", kLeast, true, 180, 0, 1},
      {"minutes that wrapped below zero", -2147483596, false, 180, 0, 1},
      {"one above the least", kLeast + 1, false, 0, 0, 1},
      {"the most time left, no idle limit", kMost, false, 0, 0, 3600},
      {"the most time left, the idle warning in 120", kMost, false, 180, 0, 120},
      {"the least idle count", 86400, false, 180, kLeast, 3600},
      {"the least idle count under the longest limit", 86400, false, 65535, kLeast, 3600},
      {"the most idle count is due", 86400, false, 65535, kMost, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRemote(3600);
    // Written after OpenRemote and read without a pass between, so no charge changes the values
    // first.
    DoorState.SecondsLeft = c.left;
    DoorState.MinuteWarned = c.minuteWarned;
    DoorState.IdleLimit = c.idleLimit;
    DoorState.IdleSeconds = c.idle;
    EXPECT_EQ(SecondsToNextGuard(), c.seconds);
  }
}

// However far below zero the drop file left the time, and however long the
// door took before its first wait, that wait ends the call on the time limit:
// the charge never wraps a used-up time round to years in hand.
TEST_F(DoorInput, TimeFarBelowZeroEndsOnTheTimeLimitAtTheFirstWait) {
  struct Case {
    std::int32_t left;
    int secondsBeforeTheWait;
    const char* text;
  };
  // 596523 hours, 13 minutes and 16 seconds are 2147483596 seconds. Another 100 would pass the
  // least 32-bit number, so the time is held there, which reads 14:08. From -2147483640 the 3
  // seconds still fit and give 14:03.
  const std::vector<Case> cases = {
      {-2147483596, 0, "-596523:13:16"},
      {-2147483596, 100, "-596523:14:08"},
      {std::numeric_limits<std::int32_t>::min(), 0, "-596523:14:08"},
      {std::numeric_limits<std::int32_t>::min(), 5, "-596523:14:08"},
      {-2147483640, 3, "-596523:14:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    SetUp();
    OpenRemote(c.left);
    clock.AdvanceSeconds(c.secondsBeforeTheWait);
    EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
    EXPECT_EQ(line.sent,
              kCsi + "1;31;40m" + c.text + "\r\n\r\n* Daily time limit has been exceeded!\r\n");
  }
}

TEST(TimeLeftText, FormatsHoursMinutesAndSeconds) {
  // 3725 is 3600, 2 times 60 and 5. Hours take at least two digits and are not broken into days,
  // so 360000 seconds give 100 hours.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {3725, "01:02:05"}, {-5, "-00:00:05"}, {0, "00:00:00"}, {360000, "100:00:00"}};
  for (const auto& [seconds, text] : cases) {
    DoorState.SecondsLeft = seconds;
    EXPECT_EQ(TimeLeftText(), text) << seconds;
  }
}

class DoorOnSocket : public DoorTest {
 protected:
  // -1 stands for no open descriptor; closing it merely fails.
  int fds[2] = {-1, -1};
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
  void TearDown() override {
    // The line is a local of the test body and is gone by now, so the pointer to it must not stay
    // in use. This comes before the descriptors are closed.
    platform::UseLine(nullptr);
    for (int fd : fds) ::close(fd);
    DoorTest::TearDown();
  }
};

TEST_F(DoorOnSocket, WaitingDoorReturnsTheBytePeerSends) {
  // A socket carries both directions, so one descriptor serves for reading and for writing.
  platform::FdLine real(fds[0], fds[0]);
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  int waits = 0;
  // The peer answers only once the door has gone to wait a few times.
  clock.onIdleWait = [&] {
    if (++waits == 3) {
      ASSERT_EQ(::write(fds[1], "Q", 1), 1);
    }
  };
  EXPECT_EQ(DoorGetKey(), 'Q');
  EXPECT_GE(waits, 3);
}

TEST_F(DoorOnSocket, PeerThatHangsUpIsALostCarrier) {
  platform::FdLine real(fds[0], fds[0]);
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  ::close(fds[1]);
  // Keeps TearDown from closing the same number again, which might by then belong to another open
  // file.
  fds[1] = -1;
  EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
  EXPECT_NE(page().Dump().find("* Lost Carrier!"), std::string::npos);
}

}  // namespace

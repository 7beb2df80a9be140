#include "kit/screens/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/sysop_keys.h"
#include "platform/seam/system_log.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "tests/support/vterm_screen.h"

namespace {

// Keys as the sysop's keyboard gives them: an extended key is 0, scan code.
const std::string kLeft("\0K", 2);
const std::string kRight("\0M", 2);
const std::string kHome("\0G", 2);
const std::string kEnd("\0O", 2);
const std::string kIns("\0R", 2);
const std::string kDel("\0S", 2);
const std::string kUp("\0H", 2);

class KitInput : public DoorTest {
 protected:
  void Type(const std::string& keys) {
    for (char c : keys) keyboard.keys.push_back(static_cast<std::uint8_t>(c));
  }
  int Bells() const {
    return static_cast<int>(std::count(line.sent.begin(), line.sent.end(), '\x07'));
  }
  // What the caller's terminal shows of what the door sent.
  std::string CallerRow(int row) const {
    TerminalScreen screen;
    screen.Feed(line.sent);
    return screen.RowText(row);
  }
  std::string SysopSeesOtherwise() const {
    TerminalScreen screen;
    screen.Feed(line.sent);
    return screen.DifferencesFrom(platform::Page(), 1, 3);
  }
};

struct EditCase {
  const char* what;
  DoorLineField field;
  std::string keys;
  std::string result;
  std::string shown;  // the caller's row once the line is done
  int bells;
};

std::vector<EditCase> EditCases() {
  DoorLineField plain;
  DoorLineField three;
  three.maxLength = 3;
  DoorLineField digits;
  digits.allowed = "0123456789";
  DoorLineField masked;
  masked.mask = '*';
  DoorLineField over;
  over.overwrite = true;
  DoorLineField world;
  world.initial = "world";
  DoorLineField cut;
  cut.initial = "abcdef";
  cut.maxLength = 4;
  DoorLineField full3 = three;
  full3.initial = "abc";
  DoorLineField full3over = full3;
  full3over.overwrite = true;
  return {
      {"typing", plain, "abc\r", "abc", "abc", 0},
      {"backspace in the middle", plain, "abcd" + kLeft + kLeft + "\b\r", "acd", "acd", 0},
      {"rubout is backspace", plain,
       "ab\x7f"
       "c\r",
       "ac", "ac", 0},
      {"home then insert", world, kHome + "hello \r", "hello world", "hello world", 0},
      {"end after home", plain, "ab" + kHome + kEnd + "c\r", "abc", "abc", 0},
      {"delete under the cursor", plain, "abcd" + kHome + kDel + kRight + kDel + "\r", "bd", "bd",
       0},
      {"ins switches to overwrite and back", plain, "abcd" + kHome + kIns + "XY" + kIns + "Z\r",
       "XYZcd", "XYZcd", 0},
      {"overwrite at the end appends", over, "ab" + kLeft + "X" + "cd\r", "aXcd", "aXcd", 0},
      // Keys typed ahead arrive together: what they get refused rings once.
      {"the field's length holds", three, "abcde\r", "abc", "abc", 1},
      {"a full field refuses an insert", full3, kHome + "x\r", "abc", "abc", 1},
      {"a full field in overwrite replaces", full3over, kHome + "x\r", "xbc", "xbc", 0},
      {"only the characters allowed", digits, "1a2b3\r", "123", "123", 1},
      {"the initial text is cut to the field", cut, "\r", "abcd", "abcd", 0},
      {"nothing moves past either end", plain,
       kLeft + "\b" + kDel + "a" + kRight + kRight + "b" + kHome + kLeft + "\b" + "c\r", "cab",
       "cab", 0},
      {"a password shows its mask", masked, "se" + kLeft + "x" + kEnd + "cret\r", "sxecret",
       "*******", 0},
      {"control keys and other named keys edit nothing", plain, "a\x01\x1b" + kUp + "b\n", "ab",
       "ab", 0},
  };
}

TEST_F(KitInput, LineEditsInAnsiAndAvatarAlikeOnBothScreens) {
  for (std::uint8_t mode : {kAnsi, kAvatar}) {
    for (const EditCase& c : EditCases()) {
      SCOPED_TRACE(std::string(c.what) + (mode == kAnsi ? " (ANSI)" : " (AVATAR)"));
      platform::ResetPage();
      keyboard.keys.clear();
      OpenRemote(3600, mode);
      Type(c.keys);
      EXPECT_EQ(DoorInputLine(c.field), c.result);
      EXPECT_EQ(CallerRow(1), c.shown);
      EXPECT_EQ(SysopSeesOtherwise(), "");
      EXPECT_EQ(Bells(), c.bells);
      EXPECT_TRUE(line.sent.ends_with("\r\n")) << "the line ends once Enter is pressed";
      // Moves are backspaces and the text again: no escape either mode may lack.
      EXPECT_EQ(line.sent.find('\x1b'), std::string::npos);
      EXPECT_TRUE(keyboard.keys.empty()) << "every key was taken";
    }
  }
}

// Texts a door builds as it goes, longer than any short-string buffer: each
// lives on the heap and is gone once the statement that took it ends.
std::string Greeting() {
  return std::string("Good evening, caller of the night");
}
std::string Digits() {
  return std::string("0123456789+-*/ =.");
}

TEST_F(KitInput, FieldTextsFilledFromStringsThatAreGoneAreTheFieldsOwn) {
  OpenRemote();
  DoorLineField field;
  field.maxLength = 40;
  field.initial = Greeting();
  field.allowed = Digits();
  // What the freed texts held goes to other strings, as in a door at work.
  const std::vector<std::string> others(4, std::string(Greeting().size(), '#'));
  const std::vector<std::string> more(4, std::string(Digits().size(), '#'));
  Type("x7\r");
  EXPECT_EQ(DoorInputLine(field), Greeting() + "7");
  EXPECT_EQ(CallerRow(1), Greeting() + "7");
  EXPECT_EQ(Bells(), 1) << "x is not among the digits";
}

TEST_F(KitInput, PlainTextEditsOnlyWithBackspaceAtTheEnd) {
  OpenRemote(3600, kPlainText);
  Type("abc" + kLeft + kHome + kDel + kIns + "d\b\bx\r");
  EXPECT_EQ(DoorInputLine({}), "abx");
  EXPECT_EQ(line.sent, "abcd\b \b\b \bx\r\n");
}

TEST_F(KitInput, LineFromTheCallersLineToo) {
  OpenRemote();
  line.Queue("pass\bsword\r");
  DoorLineField field;
  field.mask = '#';
  field.maxLength = 8;
  EXPECT_EQ(DoorInputLine(field), "password");
  EXPECT_EQ(CallerRow(1), "########");
}

TEST_F(KitInput, FieldIsCutToTheRowItStartsOn) {
  OpenRemote();
  DoorWrite(std::string(70, '.'));
  Type(std::string(15, 'x') + "\r");
  DoorLineField field;
  field.maxLength = 40;
  const std::string text = DoorInputLine(field);
  // Columns 71 to 79: the cursor after the field stays on the row.
  EXPECT_EQ(text, std::string(9, 'x'));
  EXPECT_EQ(CallerRow(1), std::string(70, '.') + std::string(9, 'x'));
  EXPECT_EQ(CallerRow(2), "") << "the field never wraps";
  EXPECT_EQ(Bells(), 1) << "six refused together";
}

TEST_F(KitInput, ALongPasteIntoAShortFieldRingsOnce) {
  struct Case {
    const char* what;
    std::size_t maxLength;
    std::string allowed;
    std::string pasted;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"100 KB into 20 characters", 20, "", std::string(100'000, 'x'), std::string(20, 'x')},
      {"letters among digits", 40, "0123456789", "1a2b3c" + std::string(5000, 'z') + "4", "1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRemote();
    line.Queue(c.pasted + "\r");
    DoorLineField field;
    field.maxLength = c.maxLength;
    field.allowed = c.allowed;
    EXPECT_EQ(DoorInputLine(field), c.result);
    EXPECT_EQ(Bells(), 1);
    EXPECT_TRUE(line.incoming.empty());
  }
}

TEST_F(KitInput, RefusedKeysRingOncePerBurst) {
  struct Case {
    const char* what;
    int everyMs;  // between one key's arrival and the next
    int bells;
  };
  // Three keys refused by a full field of three.
  const std::vector<Case> cases = {
      {"a key held down", 33, 1},
      {"a slow line's stream", 4, 1},
      {"typed again after a moment", 300, 3},
      {"typed a second apart", 1000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRemote();
    clock.events.clear();
    const std::string keys = "abcxyz\r";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::int64_t at = clock.milliseconds + static_cast<std::int64_t>(i + 1) * c.everyMs;
      clock.events.push_back({at, [this, k = keys[i]] { line.Queue(std::string(1, k)); }});
    }
    DoorLineField field;
    field.maxLength = 3;
    EXPECT_EQ(DoorInputLine(field), "abc");
    EXPECT_EQ(Bells(), c.bells);
  }
}

TEST_F(KitInput, FieldIsCutToTheCallersWidth) {
  struct Case {
    const char* what;
    platform::ScreenSize terminal;  // what the caller's terminal reported
    int dropFileWidth;              // what a drop file gave, 0: nothing
    int before;                     // columns written before the field
    std::size_t kept;               // of 60 characters typed into a field of 60
  };
  const std::vector<Case> cases = {
      {"80 columns when nothing tells", {}, 0, 30, 49},
      {"a 40-column terminal", {40, 25}, 0, 10, 29},
      {"a 100-column terminal", {100, 40}, 0, 30, 60},
      {"a 100-column terminal, late in the row", {100, 40}, 0, 70, 29},
      {"a drop file's width", {}, 64, 10, 53},
      {"the terminal's width over the drop file's", {40, 25}, 132, 10, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    DoorDefaults();
    line.screen = c.terminal;
    OpenRemote();
    DoorState.ScreenWidth = c.dropFileWidth;
    DoorWrite(std::string(static_cast<std::size_t>(c.before), '.'));
    Type(std::string(60, 'x') + "\r");
    DoorLineField field;
    field.maxLength = 60;
    EXPECT_EQ(DoorInputLine(field), std::string(c.kept, 'x'));
    // The characters that did not fit came in one burst, which rang once.
    EXPECT_EQ(Bells(), c.kept < 60 ? 1 : 0);
  }
}

TEST_F(KitInput, LineWaitsThroughTheGuards) {
  OpenRemote(30);
  // Nothing typed: the time limit ends the session at the field as at any
  // prompt.
  EXPECT_EQ(ExitCodeOf([] { DoorInputLine({}); }), 0);
  EXPECT_NE(line.sent.find("Daily time limit has been exceeded"), std::string::npos);
}

// The sysop's F3, which takes five minutes away, never below one left.
const std::string kTakeTime("\0=", 2);
const std::string kWarning = "* You have less then 1 minute left online!";

// A note of the kit's while the caller types: the line is shown again below
// it, prompt, text and cursor, so that the caller's screen shows what the
// door gets, and the sysop's screen the same.
TEST_F(KitInput, LineIsDrawnAgainBelowANoteWithItsTextAndCursor) {
  struct Case {
    const char* what;
    DoorLineField field;
    std::int32_t seconds;  // left at the start: 62 warns two seconds on
    std::string keys;      // typed at once
    std::string later;     // typed five seconds on
    std::string result;
    std::string shown;  // the field below the note once the line is done
    bool moves;         // moves the cursor, which plain text does not
  };
  DoorLineField plain;
  DoorLineField masked;
  masked.mask = '*';
  DoorLineField initial;
  initial.initial = "Jan";
  const std::vector<Case> cases = {
      {"typing on after the warning", plain, 62, "Dorx", "\by\r", "Dory", "Dory", false},
      {"the cursor inside the text", plain, 62, "Dory" + kLeft + kLeft, "X\r", "DoXry", "DoXry",
       true},
      {"a password", masked, 62, "abc", "\bd\r", "abd", "***", false},
      {"the initial text", initial, 62, kHome, kDel + "D\r", "Dan", "Dan", true},
      {"the sysop takes time away", plain, 120, "Dor" + kTakeTime + "y\r", "", "Dory", "Dory",
       false},
  };
  // The test's terminal reads ANSI: an AVATAR colour would be a control
  // character to it.
  for (std::uint8_t mode : {kAnsi, kPlainText}) {
    for (const Case& c : cases) {
      if (c.moves && mode == kPlainText) continue;
      SCOPED_TRACE(std::string(c.what) + (mode == kAnsi ? " (ANSI)" : " (plain text)"));
      SetUp();
      UseSysopKeys(KitSysopKeys{});
      OpenRemote(c.seconds, mode);
      DoorState.IdleLimit = 0;
      DoorSetColour(0x0E);
      DoorWrite("Name: ");
      DoorSetColour(0x1F);
      Type(c.keys);
      clock.InSeconds(5, [&] { Type(c.later); });
      EXPECT_EQ(DoorInputLine(c.field), c.result);
      EXPECT_EQ(CallerRow(2), kWarning);
      EXPECT_EQ(CallerRow(3), "Name: " + c.shown);
      EXPECT_EQ(CallerRow(4), "") << "the line ended below the field";
      TerminalScreen screen;
      screen.Feed(line.sent);
      EXPECT_EQ(screen.DifferencesFrom(platform::Page(), 1, 4), "");
      if (mode != kPlainText) {
        EXPECT_EQ(screen.Attribute(1, 3), 0x0E) << "the prompt in its colour";
        EXPECT_EQ(screen.Attribute(7, 3), 0x1F) << "the field in its own";
      }
      UseSysopKeys(kNoSysopKeys);
    }
  }
}

// An answer or a menu waiting for its key shows its prompt again below a
// note, where the answer then goes.
TEST_F(KitInput, AnswerAndMenuShowTheirPromptAgainBelowANote) {
  struct Case {
    const char* what;
    std::function<char()> ask;
    char answer;
    std::vector<std::string> rows;  // from row 1
  };
  const std::vector<Case> cases = {
      {"an answer",
       [] {
         DoorWrite("Again? (Y/n) ");
         return DoorAnswer("YN", 'Y');
       },
       'N',
       {"Again? (Y/n)", kWarning, "Again? (Y/n)", ""}},
      {"a menu",
       [] { return DoorMenu("Menu\n[1] One\nChoice: ", "12"); },
       '1',
       {"Menu", "[1] One", "Choice:", kWarning, "Choice:", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenRemote(62);
    clock.InSeconds(5, [&] { line.Queue(c.answer == 'N' ? "n" : "1"); });
    EXPECT_EQ(c.ask(), c.answer);
    for (std::size_t row = 0; row < c.rows.size(); ++row) {
      EXPECT_EQ(CallerRow(static_cast<int>(row + 1)), c.rows[row]) << "row " << row + 1;
    }
    EXPECT_EQ(SysopSeesOtherwise(), "");
    TerminalScreen screen;
    screen.Feed(line.sent);
    EXPECT_EQ(screen.CursorRow(), static_cast<int>(c.rows.size()) - 1) << "after the prompt";
  }
}

TEST_F(KitInput, AnswerIsAKeyOfTheSetInEitherCase) {
  struct Case {
    const char* what;
    std::string keys;  // on the sysop's keyboard
    std::string set;
    char defaultKey;
    char answer;
  };
  const std::vector<Case> cases = {
      {"a key of the set", "n", "YN", 'Y', 'N'},
      {"Enter takes the default", "x\r", "YN", 'Y', 'Y'},
      {"LF is Enter too", "\n", "YN", 'N', 'N'},
      {"without a default Enter is passed over", "\rq", "QR", 0, 'Q'},
      {"as the set writes it", "B", "abc", 0, 'b'},
      {"digits and signs", "?3", "123", 0, '3'},
      {"a named key whose code is a letter never answers", kUp + "h", "H", 0, 'H'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keyboard.keys.clear();
    OpenRemote();
    Type(c.keys);
    EXPECT_EQ(DoorAnswer(c.set, c.defaultKey), c.answer);
    EXPECT_TRUE(keyboard.keys.empty());
    EXPECT_EQ(line.sent, "") << "the answer writes nothing";
  }
}

TEST_F(KitInput, AnswerFromAnEmptySetWithoutDefaultDoesNotWait) {
  OpenRemote();
  EXPECT_EQ(DoorAnswer("", 0), 0);
  EXPECT_EQ(clock.idleWaits, 0);
}

TEST_F(KitInput, MenuShowsItsTextThenTakesItsKey) {
  OpenRemote();
  clock.onIdleWait = [&] { line.Queue("2"); };
  EXPECT_EQ(DoorMenu("Menu\n[1] One\n[2] Two\nChoice: ", "12"), '2');
  EXPECT_EQ(line.sent, "Menu\r\n[1] One\r\n[2] Two\r\nChoice: ");
}

TEST_F(KitInput, MenuKeyTypedAheadStopsTheShowingAndOthersAreDropped) {
  OpenRemote();
  line.Queue("x2");
  EXPECT_EQ(DoorMenu("Menu\n[1] One\n[2] Two\nChoice: ", "12"), '2');
  EXPECT_EQ(line.sent, "") << "the caller knew the menu";

  line.Queue("zz");
  clock.onIdleWait = [&] { line.Queue("1"); };
  EXPECT_EQ(DoorMenu("[1] One\n", "12"), '1');
  EXPECT_EQ(line.sent, "[1] One\r\n");
}

TEST_F(KitInput, MenuFromADisplayFileForTheCallersEmulation) {
  fixture::TempDir dir;
  dir.Write("MENU.ANS", "Main menu\r\n[Q]uit\r\nChoice: \x1aSAUCE00 not for the screen");
  OpenRemote();
  clock.onIdleWait = [&] { line.Queue("q"); };
  EXPECT_EQ(DoorMenuFile(dir.PathOf("menu"), "Q"), 'Q');
  EXPECT_EQ(line.sent, "Main menu\r\n[Q]uit\r\nChoice: ");

  // A plain-text caller has no MENU.ASC: no menu, no wait, a note.
  line.sent.clear();
  clock.onIdleWait = nullptr;
  DoorState.GraphicsMode = kPlainText;
  FakeNoteLog log;
  platform::UseNoteLog(&log);
  clock.idleWaits = 0;
  EXPECT_EQ(DoorMenuFile(dir.PathOf("menu"), "Q"), 0);
  platform::UseNoteLog(nullptr);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(clock.idleWaits, 0);
  EXPECT_NE(log.Texts().find("cannot show the menu "), std::string::npos) << log.Texts();
}

TEST_F(KitInput, MenuFileStoppedByAKeyOfTheMenuTakesItAsTheAnswer) {
  fixture::TempDir dir;
  dir.Write("MENU.ASC", "[1] One\r\n[2] Two\r\nChoice: ");
  OpenRemote(3600, kPlainText);
  line.Queue("2");
  EXPECT_EQ(DoorMenuFile(dir.PathOf("MENU"), "12"), '2');
  EXPECT_EQ(line.sent.find("Choice: "), std::string::npos) << line.sent;
}

TEST_F(KitInput, NothingBeforeTheDoorIsOpen) {
  keyboard.keys.push_back('a');
  EXPECT_EQ(DoorInputLine({}), "");
  EXPECT_EQ(DoorAnswer("A"), 0);
  EXPECT_EQ(DoorMenu("x\n", "A"), 0);
  EXPECT_EQ(DoorState.DoorError, kDoorNotOpen);
  EXPECT_EQ(line.sent, "");
}

}  // namespace

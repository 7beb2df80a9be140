/*
 * Runs DoorEditMessage on scripted keys and checks the text it returns, the sysop's page and the
 * bytes sent to the caller. Keys are queued on a fake keyboard before the editor starts; once it
 * has to wait, the fake clock calls onIdleWait, where a test can look at the screens and queue the
 * key that ends the editor. Edit wraps that round trip and leaves what it saw in the fixture's
 * fields. The caller's screen is rebuilt by replaying line.sent through a terminal emulator. One
 * table of cases serves both ANSI and AVATAR; plain text has its own, because there the text is
 * written as numbered lines with slash commands.
 */
#include "kit/screens/message_editor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/line/fd_line.h"
#include "tests/support/fakes.h"
#include "tests/support/vterm_screen.h"

namespace {

// Keys as the sysop's keyboard gives them: an extended key is 0, scan code.
const std::string kLeft("\0K", 2);
// The length has to be given for these keys: their first byte is zero, and a string built from the
// bare literal would stop there and be empty.
const std::string kRight("\0M", 2);
const std::string kUp("\0H", 2);
const std::string kDown("\0P", 2);
const std::string kHome("\0G", 2);
const std::string kEnd("\0O", 2);
const std::string kDel("\0S", 2);
const std::string kPgUp("\0I", 2);
const std::string kSave = "\x1A";   // Ctrl+Z
const std::string kAbort = "\x18";  // Ctrl+X
const std::string kDeleteLine = "\x19";
const std::string kInsertLine = "\x0E";

using Lines = std::vector<std::string>;

// Lines as a screen's rows read, without their trailing blanks.
Lines Trimmed(Lines lines) {
  // For a line that is empty or all blanks find_last_not_of gives npos, and npos + 1 wraps to 0,
  // so the whole line is erased.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

class MessageEditor : public DoorTest {
 protected:
  // Queues one entry per byte, so an extended key takes two entries. The cast keeps bytes above
  // 0x7F from turning negative where char is signed.
  void Type(const std::string& keys) {
    for (char c : keys) keyboard.keys.push_back(static_cast<std::uint8_t>(c));
  }
  // Counts BEL bytes in everything sent so far. That works for ANSI output; in AVATAR the byte 7
  // is also an ordinary argument, for example the colour in "\x16\x01\x07", and would be counted
  // as a bell.
  int Bells() const {
    return static_cast<int>(std::count(line.sent.begin(), line.sent.end(), '\x07'));
  }
  // A row of the sysop's page, trailing blanks trimmed.
  static std::string PageRow(int row) {
    // Reads the page cell by cell; columns and rows count from 1. A blank row comes back as an
    // empty string by the same npos + 1 wrap as in Trimmed.
    std::string text;
    for (int column = 1; column <= page::TextPage::kColumns; ++column) {
      text.push_back(static_cast<char>(platform::Page().At(column, row).character));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Types `keys`, and once the editor waits for more looks at both screens
  // (rows 2 on: the text) before `last` ends it.
  DoorEditorText Edit(const DoorEditorField& field, const std::string& keys,
                      const std::string& last = kSave) {
    // Queued before the editor runs, so that its first idle wait comes after these keys have been
    // worked through and the screens show their full effect.
    Type(keys);
    seenRows.clear();
    seenCaller.clear();
    differences.clear();
    // The hook can be called more than once while the editor waits. The flag keeps the first look
    // and makes sure `last` is queued a single time.
    bool looked = false;
    clock.onIdleWait = [&] {
      if (looked) return;
      looked = true;
      TerminalScreen screen;
      // A fresh emulator gets the whole stream from its beginning, as the caller's screen is the
      // sum of all bytes sent and not just of the latest ones.
      screen.Feed(line.sent);
      for (int row = 1; row <= 24; ++row) {
        seenRows.push_back(PageRow(row));
        seenCaller.push_back(screen.RowText(row));
      }
      // Column first, then row, both as the emulator counts them.
      cursor = {screen.CursorColumn(), screen.CursorRow()};
      differences = screen.DifferencesFrom(platform::Page(), 1, 24);
      Type(last);
    };
    // Does not return until an ending key is read, which is why the looking has to happen inside
    // the hook.
    DoorEditorText text = DoorEditMessage(field);
    // The hook holds references to `looked` and `last`, which end with this call, so it must be
    // gone before returning.
    clock.onIdleWait = nullptr;
    return text;
  }
  // The text rows the page showed, from row 2, up to the last written one.
  Lines TextRows() const {
    // Skips row 1, the help line. Call it after an Edit whose hook has run, since seenRows must
    // hold at least that row. Empty rows between written ones stay in the result; those after the
    // last written one are dropped.
    Lines rows(seenRows.begin() + 1, seenRows.end());
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  Lines seenRows;    // the sysop's page, rows 1 to 24
  Lines seenCaller;  // the caller's screen (ANSI)
  std::pair<int, int> cursor;
  std::string differences;
};

// A field for the narrow widths that make wrapping easy to follow. A width of 0 asks for no
// particular width, and `initial` is the quoted text that the editor starts with.
DoorEditorField Narrow(std::size_t width, std::size_t maxLines = 50, Lines initial = {}) {
  DoorEditorField field;
  field.width = width;
  field.maxLines = maxLines;
  field.initial = std::move(initial);
  return field;
}

// One run of the editor: the keys typed into `field`, the lines it must return once saved, and how
// many times it must ring on the way.
struct EditCase {
  const char* what;
  DoorEditorField field;
  std::string keys;
  Lines lines;
  int bells;
};

// The expected lines follow from the width. With width 10, "aaa bbb cc" fills a line; Home and "x"
// make it 11 long, so "cc" moves down, and "y" then gives "xyaaa bbb". With width 20, a line of 18
// and one of 5 make 23 and cannot be joined, so backspace just moves the cursor up to the end of
// the 18, where "X" is added. With width 5 and one line allowed, "abcdefg" keeps "abcde", and "f"
// and "g" ring once each, hence 2 bells.
std::vector<EditCase> EditCases() {
  return {
      {"a word past the width goes on to the next line",
       Narrow(20),
       "the quick brown fox jumps",
       {"the quick brown fox", "jumps"},
       0},
      {"a word longer than a line is cut",
       Narrow(20),
       std::string(25, 'w'),
       {std::string(20, 'w'), std::string(5, 'w')},
       0},
      {"a blank at the end of a full line starts the next",
       Narrow(5),
       "abcde fg",
       {"abcde", "fg"},
       0},
      {"typing in the middle pushes the last word on",
       Narrow(10),
       "aaa bbb cc" + kHome + "xy",
       {"xyaaa bbb", "cc"},
       0},
      {"enter splits the line at the cursor",
       Narrow(20),
       "hello world" + kLeft + kLeft + kLeft + kLeft + kLeft + "\r",
       {"hello ", "world"},
       0},
      {"backspace at the start joins the line to the one above",
       Narrow(20),
       "ab\rcd" + kHome + "\b",
       {"abcd"},
       0},
      {"backspace at the start moves up when the two do not fit",
       Narrow(20),
       std::string(18, 'a') + "\rbbbbb" + kHome + "\bX",
       {std::string(18, 'a') + "X", "bbbbb"},
       0},
      {"rubout is backspace", Narrow(20), "abc\x7f\x7f", {"a"}, 0},
      {"del at the end joins the line below",
       Narrow(20),
       "ab\rcd" + kUp + kEnd + kDel,
       {"abcd"},
       0},
      {"del in the line takes the character under the cursor",
       Narrow(20),
       "abcd" + kHome + kRight + kDel,
       {"acd"},
       0},
      {"ctrl+y deletes the line",
       Narrow(20),
       "one\rtwo\rthree" + kUp + kDeleteLine,
       {"one", "three"},
       0},
      {"ctrl+y on the only line empties it",
       Narrow(20),
       "gone" + kDeleteLine + "kept",
       {"kept"},
       0},
      {"ctrl+n inserts an empty line above",
       Narrow(20),
       "one\rtwo" + kInsertLine + "new",
       {"one", "new", "two"},
       0},
      {"up and down keep the column where the line allows it",
       Narrow(20),
       "abcdef\rxy\rabcdef" + kUp + kUp + "1" + kDown + kDown + "2",
       {"ab1cdef", "xy", "ab2cdef"},
       0},
      {"left and right go on across lines",
       Narrow(20),
       "ab\rcd" + kHome + kLeft + "1" + kRight + kRight + "2",
       {"ab1", "c2d"},
       0},
      {"enter past the most lines rings and does nothing",
       Narrow(20, 2),
       "a\rb\rc",
       {"a", "bc"},
       1},
      {"a wrap past the most lines rings and does nothing", Narrow(5, 1), "abcdefg", {"abcde"}, 2},
      {"ctrl+n past the most lines rings and does nothing",
       Narrow(20, 1),
       "a" + kInsertLine,
       {"a"},
       1},
      {"empty lines after the text are left out", Narrow(20), "a\r\rb\r\r\r", {"a", "", "b"}, 0},
      {"control keys and function keys edit nothing",
       Narrow(20),
       "a\x01\x02" + std::string("\0;", 2) + "b",
       {"ab"},
       0},
      {"the quote comes first and the cursor below it",
       Narrow(20, 50, {"> quoted", "> lines"}),
       "reply",
       {"> quoted", "> lines", "reply"},
       0},
      {"a quote line longer than the width is wrapped",
       Narrow(10, 50, {"aaa bbb ccc ddd eee"}),
       "x",
       {"aaa bbb", "ccc ddd", "eee", "x"},
       0},
      {"quote lines past the most lines are left out",
       Narrow(20, 2, {"one", "two", "three"}),
       "!",
       {"one", "two!"},
       0},
  };
}

TEST_F(MessageEditor, EditsInAnsiOnBothScreensAlike) {
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(c.what);
    // The sysop's page is shared by the whole program, so text of the case before would otherwise
    // still stand on it.
    platform::ResetPage();
    // Keys left over from a failed case would be typed into the next one.
    keyboard.keys.clear();
    OpenRemote(3600, kAnsi);
    const DoorEditorText text = Edit(c.field, c.keys);
    EXPECT_TRUE(text.saved);
    EXPECT_EQ(text.lines, c.lines);
    EXPECT_EQ(Bells(), c.bells);
    // The returned text may end in a blank that a screen row cannot show: Enter before "world"
    // leaves "hello " with its blank, and the page reads "hello". Trimming the expected lines
    // makes the two comparable.
    EXPECT_EQ(TextRows(), Trimmed(c.lines)) << "the page shows the text as the door gets it";
    EXPECT_EQ(differences, "") << "the caller sees what the sysop sees";
    // Index 0 is row 1 of the caller's screen.
    EXPECT_EQ(seenCaller[0], DoorEditorHelp(c.field, false)) << "the help line on top";
    EXPECT_TRUE(keyboard.keys.empty()) << "every key was taken";
  }
}

// Runs the same cases as the ANSI test, so editing must not depend on the terminal's codes. The
// text is checked on the sysop's page, and the caller's side by its raw bytes. Bells are left out,
// as Bells() cannot tell a BEL from an argument here.
TEST_F(MessageEditor, EditsInAvatarWithAvatarCodesOnly) {
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    keyboard.keys.clear();
    OpenRemote(3600, kAvatar);
    const DoorEditorText text = Edit(c.field, c.keys);
    EXPECT_EQ(text.lines, c.lines);
    EXPECT_EQ(TextRows(), Trimmed(c.lines));
    // Every ANSI sequence begins with the escape byte, so its absence rules them all out.
    EXPECT_EQ(line.sent.find('\x1b'), std::string::npos) << "no ANSI in AVATAR";
    // The bytes 0x16 0x08 start AVATAR's cursor positioning command; row and column follow.
    EXPECT_NE(line.sent.find("\x16\x08"), std::string::npos) << "the cursor moves by AVATAR";
  }
}

TEST_F(MessageEditor, CursorStandsWhereTheTextHasIt) {
  OpenRemote();
  // After "defgh" the cursor is in column 6 of the second line, and two steps left bring it to
  // column 4.
  Edit(Narrow(20), "abc\rdefgh" + kLeft + kLeft);
  // Row 2 is the first line of text; column 4 is after "def".
  EXPECT_EQ(cursor, std::make_pair(4, 3));
}

// Checks both ways of ending with the default keys and with keys chosen by the door. Keys are
// given as control codes: 26 is Ctrl+Z, 24 Ctrl+X, 19 Ctrl+S and 17 Ctrl+Q. In the third case
// Ctrl+Z is typed after "hi" but is no longer the save key, so it neither ends the editor nor adds
// to the text.
TEST_F(MessageEditor, SaveAndAbortKeysEndIt) {
  struct Case {
    const char* what;
    std::uint8_t save, abort;
    std::string keys, last;
    bool saved;
    Lines lines;
    // How the help line must begin; what follows it is not compared.
    std::string help;
  };
  const std::vector<Case> cases = {
      {"ctrl+z saves", 26, 24, "hi", kSave, true, {"hi"}, " Ctrl+Z save  Ctrl+X abort"},
      {"ctrl+x aborts and gives nothing", 26, 24, "hi", kAbort, false, {}, " Ctrl+Z save"},
      {"the door's own save key",
       19,
       17,
       "hi\x1A",
       "\x13",
       true,
       {"hi"},
       " Ctrl+S save  Ctrl+Q abort"},
      {"the door's own abort key", 19, 17, "hi", "\x11", false, {}, " Ctrl+S save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    OpenRemote();
    DoorEditorField field;
    field.saveKey = c.save;
    field.abortKey = c.abort;
    const DoorEditorText text = Edit(field, c.keys, c.last);
    EXPECT_EQ(text.saved, c.saved);
    EXPECT_EQ(text.lines, c.lines);
    EXPECT_TRUE(seenCaller[0].starts_with(c.help)) << seenCaller[0];
    // Replays the output once more now that the editor has returned. seenCaller was taken while it
    // still ran, so it cannot show whether the screen was cleared on leaving.
    TerminalScreen screen;
    screen.Feed(line.sent);
    EXPECT_EQ(screen.Dump(), "") << "the editor leaves a clear screen";
  }
}

// The usable width is the smallest of what the door asks for, the terminal's width less one, and
// 79. Asking for 60 on 40 columns gives 39, asking for 30 on an unknown terminal gives 30, and 132
// columns still give 79.
TEST_F(MessageEditor, LinesAreTheCallersWidthLessOne) {
  struct Case {
    const char* what;
    platform::ScreenSize terminal;
    std::size_t asked;
    std::size_t kept;  // letters of a long word on the first line
  };
  const std::vector<Case> cases = {
      {"80 columns when nothing tells", {}, 0, 79},
      {"a 40-column terminal", {40, 25}, 0, 39},
      {"a door's narrower width", {}, 30, 30},
      {"a door's width wider than the screen", {40, 25}, 60, 39},
      {"a wide terminal keeps to the sysop's 80 columns", {132, 40}, 0, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    DoorDefaults();
    // Set between DoorDefaults and OpenRemote, so the door opens on a terminal of this size.
    line.screen = c.terminal;
    OpenRemote();
    // A word five letters longer than a line is cut there.
    const DoorEditorText text = Edit(Narrow(c.asked), std::string(c.kept + 5, 'x'));
    // A word without blanks has no place to wrap, so it is cut exactly at the width. For 79, the
    // 84 letters typed become 79 and 5, which shows the width from the returned text alone.
    EXPECT_EQ(text.lines, (Lines{std::string(c.kept, 'x'), "xxxxx"}));
  }
}

TEST_F(MessageEditor, ScrollsALongTextOnAShortScreen) {
  line.screen = {80, 5};  // the help line and four rows of text
  OpenRemote();
  Edit(Narrow(20), "1\r2\r3\r4\r5\r6");
  EXPECT_EQ(TextRows(), (Lines{"3", "4", "5", "6"}));
  EXPECT_EQ(differences, "");
  platform::ResetPage();
  OpenRemote();
  Edit(Narrow(20), "1\r2\r3\r4\r5\r6" + kPgUp + kPgUp);
  EXPECT_EQ(TextRows(), (Lines{"1", "2", "3", "4"}));
  EXPECT_EQ(differences, "");
}

// Splits the output at the first idle wait: what was sent before it is the drawing of the text,
// and what comes after belongs to a single typed character and to saving.
TEST_F(MessageEditor, TypingSendsOnlyTheRowThatChanged) {
  OpenRemote();
  Type("first line\rsecond line\r");
  std::size_t drawn = 0;
  bool typed = false;
  clock.onIdleWait = [&] {
    if (!typed) {
      typed = true;
      // The length of the output so far marks where the part under test begins. It must be taken
      // before "x" is queued.
      drawn = line.sent.size();
      Type("x");
    } else {
      Type(kSave);
    }
  };
  DoorEditMessage(Narrow(40));
  const std::string after = line.sent.substr(drawn);
  EXPECT_NE(after.find('x'), std::string::npos);
  // Both lines typed earlier contain the word "line", so drawing either of them again would be
  // found.
  EXPECT_EQ(after.find("line"), std::string::npos) << "no other row was sent again";
  EXPECT_LT(after.size(), 40u) << "one character and its cursor moves, then the clear";
}

// Uses a real descriptor in place of the fakes: the editor reads and writes on ends[0] while the
// test plays the caller's terminal on ends[1]. This covers the turning of ANSI key sequences into
// editing keys.
TEST_F(MessageEditor, KeysFromTheCallersLineEditToo) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  platform::FdLine real(ends[0], ends[0]);
  // The platform keeps a pointer to this local object, so it has to be taken back with
  // UseLine(nullptr) before the test ends.
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  // Up, Down and End as a terminal sends them.
  const std::string typed = "abc\r\x1b[Ax\x1b[B\x1b[Fz\x1A";
  // All keys are written before the editor starts. The socket holds them until they are read, so
  // no second thread is needed.
  ASSERT_EQ(::write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const DoorEditorText text = DoorEditMessage(Narrow(20));
  EXPECT_TRUE(text.saved);
  EXPECT_EQ(text.lines, (Lines{"xabc", "z"}));
  platform::UseLine(nullptr);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(MessageEditor, MinuteWarningIsWrittenOverAndTheEditorDrawnAgain) {
  // 64 seconds leave a few seconds of waiting before the last minute begins and the warning is
  // due.
  OpenRemote(64);
  Type("hello");
  bool pushed = false;
  bool looked = false;
  clock.onIdleWait = [&] {
    // Works in two steps over several idle waits: once the warning has come, more text is typed,
    // and at the next wait the screens are examined. Waits before the warning do nothing and let
    // time run on.
    if (DoorState.MinuteWarned && !pushed) {
      pushed = true;
      Type(" world");
    } else if (pushed && !looked) {
      looked = true;
      TerminalScreen screen;
      screen.Feed(line.sent);
      EXPECT_EQ(screen.RowText(1), DoorEditorHelp({}, false));
      EXPECT_EQ(screen.RowText(2), "hello world");
      // The warning must have left nothing below the text, although it was sent, as the search in
      // line.sent confirms.
      EXPECT_EQ(screen.RowText(3), "") << screen.Dump();
      EXPECT_EQ(screen.DifferencesFrom(platform::Page(), 1, 24), "");
      Type(kSave);
    }
  };
  const DoorEditorText text = DoorEditMessage({});
  // The checks inside the hook count only if it got that far; without this the test could pass
  // with none of them made.
  EXPECT_TRUE(looked);
  EXPECT_NE(line.sent.find("less then 1 minute"), std::string::npos);
  EXPECT_EQ(text.lines, (Lines{"hello world"}));
}

TEST_F(MessageEditor, WaitsThroughTheGuards) {
  // No key is queued, so the editor just waits until the 30 seconds are used up. The door then has
  // to end the program itself with code 0, which ExitCodeOf reports.
  OpenRemote(30);
  EXPECT_EQ(ExitCodeOf([] { DoorEditMessage({}); }), 0);
  EXPECT_NE(line.sent.find("Daily time limit has been exceeded"), std::string::npos);
}

// The line-by-line form of plain text.
struct PlainCase {
  const char* what;
  DoorEditorField field;
  std::string keys;
  bool saved;
  Lines lines;
  Lines shown;  // rows of the caller's screen from row 2, the prompts with them
};

// Commands show on the screen but never enter the text, and the number in the prompt is the place
// the next line will take. After "a" and "c", "/I 2" brings prompt 2 for "b"; "/I" then goes back
// to the end, where prompt 4 follows the three lines. After "/D 2" on three lines two are left, so
// the next prompt is 3. With one line allowed, prompt 2 still appears because commands must stay
// possible, but "b" is refused.
std::vector<PlainCase> PlainCases() {
  return {
      {"lines typed and /S",
       Narrow(20),
       "hello\rworld\r/S\r",
       true,
       {"hello", "world"},
       {" 1: hello", " 2: world", " 3: /S"}},
      {"/s in small letters", Narrow(20), "hi\r/s\r", true, {"hi"}, {" 1: hi", " 2: /s"}},
      {"/A aborts", Narrow(20), "hello\r/A\r", false, {}, {" 1: hello", " 2: /A"}},
      {"the save key keeps the line being typed",
       Narrow(20),
       "one\rtwo" + kSave,
       true,
       {"one", "two"},
       {" 1: one", " 2: two"}},
      {"the abort key", Narrow(20), "one\r" + kAbort, false, {}, {" 1: one", " 2:"}},
      {"a word past the width goes on to the next line",
       Narrow(20),
       "the quick brown fox jumps\r/S\r",
       true,
       {"the quick brown fox", "jumps"},
       {" 1: the quick brown fox", " 2: jumps", " 3: /S"}},
      {"backspace takes back what was typed",
       Narrow(20),
       "abx\bc\r/S\r",
       true,
       {"abc"},
       {" 1: abc", " 2: /S"}},
      {"/D n deletes a line",
       Narrow(20),
       "a\rb\rc\r/D 2\r/S\r",
       true,
       {"a", "c"},
       {" 1: a", " 2: b", " 3: c", " 4: /D 2", "* Line 2 deleted.", " 3: /S"}},
      {"/I n writes before a line, /I at the end again",
       Narrow(20),
       "a\rc\r/I 2\rb\r/I\rd\r/S\r",
       true,
       {"a", "b", "c", "d"},
       {" 1: a", " 2: c", " 3: /I 2", " 2: b", " 3: /I", " 4: d", " 5: /S"}},
      {"a line that is no line's number",
       Narrow(20),
       "a\r/D 5\r/S\r",
       true,
       {"a"},
       {" 1: a", " 2: /D 5", "* There is no line 5.", " 2: /S"}},
      {"/L lists the text",
       Narrow(20),
       "a\rb\r/L\r/S\r",
       true,
       {"a", "b"},
       {" 1: a", " 2: b", " 3: /L", " 1: a", " 2: b", " 3: /S"}},
      {"the quote is listed first",
       Narrow(20, 50, {"> said"}),
       "yes\r/S\r",
       true,
       {"> said", "yes"},
       {" 1: > said", " 2: yes", " 3: /S"}},
      {"a full text takes commands only",
       Narrow(20, 1),
       "a\rb\r/S\r",
       true,
       {"a"},
       {" 1: a", " 2: b", "* The text is full: /S saves, /A aborts, /D n deletes line n.",
        " 2: /S"}},
      {"a command within other text is text",
       Narrow(20),
       "/S now\r/S\r",
       true,
       {"/S now"},
       {" 1: /S now", " 2: /S"}},
  };
}

TEST_F(MessageEditor, PlainTextIsWrittenLineByLine) {
  for (const PlainCase& c : PlainCases()) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    keyboard.keys.clear();
    OpenRemote(3600, kPlainText);
    Type(c.keys);
    // Called directly and not through Edit: all keys are queued already, and the screen can be
    // checked after the return, as the last rows are still on it.
    const DoorEditorText text = DoorEditMessage(c.field);
    EXPECT_EQ(text.saved, c.saved);
    EXPECT_EQ(text.lines, c.lines);
    EXPECT_EQ(line.sent.find('\x1b'), std::string::npos) << "no escape in plain text";
    TerminalScreen screen;
    screen.Feed(line.sent);
    EXPECT_EQ(screen.RowText(1).substr(0, 20), "Write a line at each");
    // The help line is two rows on 80 columns.
    Lines shown;
    // The first expected row is compared with row 3, and just as many rows are read as the case
    // lists.
    for (int row = 3; row < 3 + static_cast<int>(c.shown.size()); ++row) {
      shown.push_back(screen.RowText(row));
    }
    EXPECT_EQ(shown, c.shown) << screen.Dump();
    EXPECT_TRUE(keyboard.keys.empty());
  }
}

}  // namespace

// The terminal display driving a pseudo-terminal, its output read back
// through libvterm as an xterm would show it.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "platform/local_screen.h"
#include "platform/platform.h"
#include "platform/terminal_display.h"

namespace {

using platform::TerminalDisplay;
using platform::TextPage;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
 public:
  // A null value unsets the variable for the test. saved_ stays empty when the variable was not
  // set before, which tells the destructor to unset it instead of restoring an empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The pointer is kept, not the text, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> saved_;
};

// Owns both ends of a pseudo-terminal: the display is opened on the slave, while the test types
// and reads as the terminal on the master. The master is non-blocking so that Drain can stop when
// nothing is waiting.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // An early return leaves slave_ at -1, so Ok() is false and the destructor closes just what
    // was opened.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    // The same 25 by 80 that Screen gives libvterm; with different sizes the cells read back would
    // not match the page.
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Ok() const { return master_ >= 0 && slave_ >= 0; }
  int Slave() const { return slave_; }
  // The terminal goes away, as when the sysop closes its window.
  void HangUp() {
    ::close(master_);
    // Marks the end as closed, so the destructor does not close the number again and Drain returns
    // an empty string.
    master_ = -1;
  }
  void Type(std::string_view keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Everything the display has written so far.
  std::string Drain() {
    std::string got;
    if (master_ < 0) return got;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      // With output used up, the non-blocking read fails with EAGAIN and ends the loop; any other
      // error or an end of file ends it too.
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// An xterm-like screen of the pseudo-terminal's size.
class Screen {
 public:
  Screen() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Lets libvterm keep a separate alternate screen, so the close test can see what is on the
    // normal screen after the display leaves the alternate one.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    // Callers count columns and rows from 1, as the page does, and libvterm counts from 0: column
    // 40, row 12 is read at col 39, row 11.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t Character(int column, int row) const {
    VTermScreenCell cell = Cell(column, row);
    // libvterm gives 0 for a cell that holds nothing; reading it as a space makes erased and
    // written blanks compare alike.
    return cell.chars[0] == 0 ? U' ' : cell.chars[0];
  }
  // The xterm colour index of a cell's foreground, or -1 when not indexed.
  int Foreground(int column, int row) const {
    VTermScreenCell cell = Cell(column, row);
    return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
  }
  int Background(int column, int row) const {
    VTermScreenCell cell = Cell(column, row);
    return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

bool WaitReadable(int descriptor) {
  // Waits at most ten seconds, so a key that does not arrive fails the comparison instead of
  // hanging the test.
  pollfd fd{descriptor, POLLIN, 0};
  return ::poll(&fd, 1, 10000) == 1;
}

// The order of the members matters: TERM is set before SetUp opens the display. Destruction runs
// in reverse, so the display goes while its terminal is still open and TERM is put back last.
struct DisplayOnPty : ::testing::Test {
  ScopedEnv term{"TERM", "xterm-256color"};
  Pty pty;
  Screen screen;
  std::unique_ptr<TerminalDisplay> display;

  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal";
    std::string reason;
    display = TerminalDisplay::Open(pty.Slave(), pty.Slave(), reason);
    ASSERT_NE(display, nullptr) << reason;
  }
  void Show(const TextPage& page) {
    display->Show(page);
    screen.Feed(pty.Drain());
  }
  // Keys typed on the terminal, as the door reads them.
  std::vector<std::uint8_t> KeysFor(std::string_view typed, std::size_t expected) {
    pty.Type(typed);
    std::vector<std::uint8_t> keys;
    // `expected` counts bytes, not keystrokes: Up gives two, 0 and 72. The inner loop takes all
    // that is ready, so surplus bytes are returned as well and show up in the comparison.
    while (keys.size() < expected && WaitReadable(display->InputDescriptor())) {
      while (std::optional<std::uint8_t> key = display->ReadKey()) keys.push_back(*key);
    }
    return keys;
  }
};

TEST_F(DisplayOnPty, ShowsGlyphsColoursAndTheCursorOfThePage) {
  TextPage page;
  // The high digit of the attribute is the background and the low digit the foreground. The PC and
  // xterm swap the red and blue bits: background 1 becomes 4, and foreground 14 (8 + 6) becomes 8
  // + 3 = 11.
  page.PutText(1, 1, std::string("\xC9\xCD\xBB Hi"), 0x1E);  // yellow on blue
  page.PutText(1, 2, "dim", 0x04);                           // red
  page.PutText(1, 25, "status", 0x70);
  page.GotoXY(5, 10);
  Show(page);
  EXPECT_EQ(screen.Character(1, 1), U'╔');
  EXPECT_EQ(screen.Character(2, 1), U'═');
  EXPECT_EQ(screen.Character(3, 1), U'╗');
  EXPECT_EQ(screen.Character(5, 1), U'H');
  EXPECT_EQ(screen.Foreground(1, 1), 11) << "bright yellow";
  EXPECT_EQ(screen.Background(1, 1), 4) << "blue";
  EXPECT_EQ(screen.Foreground(1, 2), 1) << "red";
  EXPECT_EQ(screen.Character(1, 25), U's');
  EXPECT_EQ(screen.Foreground(1, 25), 0);
  EXPECT_EQ(screen.Background(1, 25), 7);
  EXPECT_EQ(screen.Cursor(), std::make_pair(5, 10));
}

TEST_F(DisplayOnPty, ShowsBlinkingCellsAsBlinking) {
  TextPage page;
  // Bit 7 of 8F asks for blinking; the F is bright white.
  page.PutText(3, 4, "!", 0x8F);
  Show(page);
  EXPECT_TRUE(screen.Cell(3, 4).attrs.blink);
  EXPECT_FALSE(screen.Cell(4, 4).attrs.blink);
}

TEST_F(DisplayOnPty, WritesNothingWhenNothingChanged) {
  TextPage page;
  page.PutText(1, 1, "same", 0x07);
  Show(page);
  // Calls the display directly, as the fixture's Show would drain the output before the test could
  // look at it.
  display->Show(page);
  EXPECT_EQ(pty.Drain(), "");
  page.PutText(1, 1, "s", 0x07);  // the same again
  display->Show(page);
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DisplayOnPty, RedrawsOnlyTheChangedCells) {
  TextPage page;
  for (int row = 1; row <= 24; ++row) page.PutText(1, row, std::string(80, 'x'), 0x07);
  Show(page);
  page.PutText(40, 12, "Q", 0x07);
  display->Show(page);
  std::string update = pty.Drain();
  EXPECT_NE(update.find('Q'), std::string::npos);
  // Forty bytes leave room for a cursor move, some attributes and the letter; repainting the 24
  // filled rows would take at least 1920.
  EXPECT_LT(update.size(), 40u) << "one cell changed, not a page";
  screen.Feed(update);
  EXPECT_EQ(screen.Character(40, 12), U'Q');
  EXPECT_EQ(screen.Character(41, 12), U'x');
}

TEST_F(DisplayOnPty, KeysTypedReadAsThePcKeyboardGivesThem) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::uint8_t> keys;
  };
  // Keys without a character read as 0 followed by their scan code, such as 75 for Left. Text
  // arrives as UTF-8 and is read in code page 437, where e acute is 82.
  const std::vector<Case> cases = {
      {"letters", "ab", {'a', 'b'}},
      {"Enter", "\r", {13}},
      {"Up", "\x1b[A", {0, 72}},
      {"Up in keypad mode", "\x1bOA", {0, 72}},
      {"Down then Left", "\x1b[B\x1b[D", {0, 80, 0, 75}},
      {"F1", "\x1bOP", {0, 59}},
      {"F12", "\x1b[24~", {0, 134}},
      {"Del", "\x1b[3~", {0, 83}},
      {"e acute in UTF-8", "\xC3\xA9", {0x82}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeysFor(c.typed, c.keys.size()), c.keys) << c.name;
  }
  // The cases share one display, so a byte left by one would also upset the next.
  EXPECT_FALSE(display->ReadKey().has_value()) << "nothing left over";
}

TEST_F(DisplayOnPty, CloseLeavesTheLastPageOnTheTerminalAndRestoresIt) {
  termios before{};
  TextPage page;
  page.PutText(1, 1, "Last words", 0x0A);
  page.PutText(1, 3, "row three", 0x07);
  Show(page);
  termios during{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u) << "the display reads keys unechoed";
  display->Close();
  screen.Feed(pty.Drain());
  // Despite its name, `before` is filled here, after Close, and holds the restored settings: echo
  // and line editing on again.
  ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
  EXPECT_NE(before.c_lflag & ECHO, 0u);
  EXPECT_NE(before.c_lflag & ICANON, 0u);
  // Back on the normal screen, the page written out there, cursor below it.
  auto [column, row] = screen.Cursor();
  EXPECT_EQ(column, 1);
  std::string rowText;
  for (int c = 1; c <= 10; ++c) {
    // The page's last used row is 3 and the cursor stands on the row below it, so page row 1 is
    // three rows above the cursor: with the cursor on row 4, that is row 1.
    platform::AppendUtf8(rowText, screen.Character(c, row - 3));
  }
  EXPECT_EQ(rowText, "Last words");
  EXPECT_EQ(screen.Foreground(1, row - 3), 10);
  display->Close();  // a second close does nothing
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DisplayOnPty, OnlyOneDisplayAtATime) {
  Pty other;
  std::string reason;
  EXPECT_EQ(TerminalDisplay::Open(other.Slave(), other.Slave(), reason), nullptr);
  EXPECT_FALSE(reason.empty());
  // Closing is enough to let another display open; the first object still exists.
  display->Close();
  auto second = TerminalDisplay::Open(other.Slave(), other.Slave(), reason);
  EXPECT_NE(second, nullptr) << reason;
}

// Uses no fixture, because a display already open would make every Open here fail for that reason
// instead of the one under test.
TEST(TerminalDisplayOpen, RefusesWhatNcursesCannotDrive) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  struct Case {
    const char* name;
    const char* term;
    bool onPty;
    const char* reasonHas;
  };
  const std::vector<Case> cases = {
      {"a dumb terminal", "dumb", true, "cannot place the cursor"},
      {"an unknown terminal", "no-such-terminal-type", true, "no-such-terminal-type"},
      {"no TERM", nullptr, true, "TERM"},
      {"not a terminal", "xterm", false, "not a terminal"},
  };
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv term("TERM", c.term);
    std::string reason;
    // The write end of a pipe stands for a descriptor that is not a terminal; TERM names a usable
    // type there, so the descriptor alone causes the refusal.
    int descriptor = c.onPty ? pty.Slave() : pipeEnds[1];
    EXPECT_EQ(TerminalDisplay::Open(descriptor, descriptor, reason), nullptr);
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    EXPECT_EQ(pty.Drain(), "") << "nothing written to a terminal it cannot drive";
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

struct ViewOnPty : DisplayOnPty {
  // The keyboard and the page are shared by the whole process. A test's keyboard is a local that
  // is gone by now, so the pointer to it is dropped before the next test runs.
  void TearDown() override {
    platform::UseKeyboard(nullptr);
    platform::ResetPage();
  }
};

TEST_F(ViewOnPty, RingsOnceForEachNewBell) {
  TextPage page;
  page.Write("\a");
  // The view starts from the page's present bell count, 1, so the first refresh rings nothing. Two
  // more bells make it 3 and ring twice; the third refresh finds no change.
  platform::TerminalView view(*display, page.Bells());
  view.Refresh(page);
  std::string out = pty.Drain();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 0) << "a bell from before is not rung";
  page.Write("\a\a");
  view.Refresh(page);
  out = pty.Drain();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2);
  view.Refresh(page);
  out = pty.Drain();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 0);
}

TEST_F(ViewOnPty, PressEnterWaitsForEnterAndShowsThePageFirst) {
  platform::TerminalKeyboard keyboard(*display);
  platform::UseKeyboard(&keyboard);
  platform::TerminalView view(*display, 0);
  platform::AddPageView(&view);
  platform::Page().WriteLine("Press Enter");
  // Typed before the read begins, so ReadLine has to take x, y and Enter from what is waiting. The
  // later z must then be the first key read.
  pty.Type("xy\r");
  keyboard.ReadLine();
  // The view is a local, so it is taken off the shared page's list before it goes out of scope.
  platform::RemovePageView(&view);
  screen.Feed(pty.Drain());
  EXPECT_EQ(screen.Character(1, 1), U'P');
  EXPECT_FALSE(keyboard.KeyPressed()) << "the line is used up";
  pty.Type("z");
  EXPECT_EQ(keyboard.ReadKey(), 'z');
}

TEST_F(ViewOnPty, KeyboardOfAHungUpTerminalStopsWaiting) {
  platform::TerminalKeyboard keyboard(*display);
  pty.Drain();
  pty.HangUp();
  keyboard.ReadLine();  // returns instead of waiting for ever
  EXPECT_FALSE(keyboard.KeyPressed());
  // poll skips negative descriptors, so a wait that includes this one is not woken again and again
  // by the hang-up.
  EXPECT_LT(keyboard.InputDescriptor(), 0) << "nothing left for a wait to wake on";
}

}  // namespace

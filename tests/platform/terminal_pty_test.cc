// The terminal display driving a pseudo-terminal, its output read back
// through libvterm as an xterm would show it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "gtest/gtest.h"
#include "platform/seam/seam.h"
#include "platform/seam/signals.h"
#include "platform/terminal/local_screen.h"
#include "platform/terminal/terminal_display.h"
#include "tests/support/pty_terminal.h"

namespace {

using page::TextPage;
using platform::TerminalDisplay;

bool WaitReadable(int descriptor) {
  pollfd fd{descriptor, POLLIN, 0};
  return ::poll(&fd, 1, 10000) == 1;
}

struct DisplayOnPty : ::testing::Test {
  ScopedEnv term{"TERM", "xterm-256color"};
  Pty pty;
  Screen screen;
  std::unique_ptr<TerminalDisplay> display;

  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal";
    auto opened = TerminalDisplay::Open(pty.Slave(), pty.Slave());
    ASSERT_TRUE(opened) << opened.Why();
    display = std::move(*opened);
    ASSERT_NE(display, nullptr);
  }
  void Show(const TextPage& page) {
    display->Show(page);
    screen.Feed(pty.Drain());
  }
  // Keys typed on the terminal, as the door reads them.
  std::vector<std::uint8_t> KeysFor(std::string_view typed, std::size_t expected) {
    pty.Type(typed);
    std::vector<std::uint8_t> keys;
    while (keys.size() < expected && WaitReadable(display->InputDescriptor())) {
      while (std::optional<std::uint8_t> key = display->ReadKey()) keys.push_back(*key);
    }
    return keys;
  }
};

TEST_F(DisplayOnPty, ShowsGlyphsColoursAndTheCursorOfThePage) {
  TextPage page;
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
  page.PutText(3, 4, "!", 0x8F);
  Show(page);
  EXPECT_TRUE(screen.Cell(3, 4).attrs.blink);
  EXPECT_FALSE(screen.Cell(4, 4).attrs.blink);
}

TEST_F(DisplayOnPty, WritesNothingWhenNothingChanged) {
  TextPage page;
  page.PutText(1, 1, "same", 0x07);
  Show(page);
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
      {"Ctrl-S and Ctrl-Q, keys rather than flow control", "\x13\x11", {19, 17}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeysFor(c.typed, c.keys.size()), c.keys) << c.name;
  }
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
  ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
  EXPECT_NE(before.c_lflag & ECHO, 0u);
  EXPECT_NE(before.c_lflag & ICANON, 0u);
  EXPECT_NE(before.c_iflag & IXON, 0u) << "flow control back as the shell had it";
  // Back on the normal screen, the page written out there, cursor below it.
  auto [column, row] = screen.Cursor();
  EXPECT_EQ(column, 1);
  std::string rowText;
  for (int c = 1; c <= 10; ++c) {
    codepage::AppendUtf8(rowText, screen.Character(c, row - 3));
  }
  EXPECT_EQ(rowText, "Last words");
  EXPECT_EQ(screen.Foreground(1, row - 3), 10);
  display->Close();  // a second close does nothing
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DisplayOnPty, OnlyOneDisplayAtATime) {
  Pty other;
  auto first = TerminalDisplay::Open(other.Slave(), other.Slave());
  EXPECT_FALSE(first);
  EXPECT_FALSE(first.Why().empty());
  display->Close();
  auto second = TerminalDisplay::Open(other.Slave(), other.Slave());
  ASSERT_TRUE(second) << second.Why();
  EXPECT_NE(*second, nullptr);
}

int line_resizes = 0;

TEST(TerminalDisplayResize, TheCallersLineStillHearsOfAResizeWhileTheDisplayIsOpen) {
  ScopedEnv term{"TERM", "xterm-256color"};
  line_resizes = 0;
  platform::CatchSignals(platform::SignalActions{nullptr, nullptr, [] { ++line_resizes; }});
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  auto opened = TerminalDisplay::Open(pty.Slave(), pty.Slave());
  ASSERT_TRUE(opened) << opened.Why();
  ASSERT_EQ(::raise(SIGWINCH), 0);
  platform::ActOnSignals();
  EXPECT_EQ(line_resizes, 1) << "the display's handler kept the resize to itself";
  (*opened)->Close();
  ASSERT_EQ(::raise(SIGWINCH), 0);
  platform::ActOnSignals();
  EXPECT_EQ(line_resizes, 2) << "the line's handler is back once the display closed";
  platform::StopCatchingSignals();
}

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
    int descriptor = c.onPty ? pty.Slave() : pipeEnds[1];
    auto opened = TerminalDisplay::Open(descriptor, descriptor);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.Why().find(c.reasonHas), std::string::npos) << opened.Why();
    EXPECT_EQ(pty.Drain(), "") << "nothing written to a terminal it cannot drive";
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

struct ViewOnPty : DisplayOnPty {
  void TearDown() override {
    platform::UseKeyboard(nullptr);
    platform::ResetPage();
  }
};

TEST_F(ViewOnPty, RingsOnceForEachNewBell) {
  TextPage page;
  page.Write("\a");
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
  pty.Type("xy\r");
  keyboard.ReadLine();
  platform::RemovePageView(&view);
  screen.Feed(pty.Drain());
  EXPECT_EQ(screen.Character(1, 1), U'P');
  EXPECT_FALSE(keyboard.KeyPressed()) << "the line is used up";
  pty.Type("z");
  EXPECT_EQ(keyboard.ReadKey(), 'z');
}

TEST_F(ViewOnPty, KeyReadAheadButNotTakenDoesNotKeepWakingTheDoor) {
  platform::TerminalKeyboard keyboard(*display);
  pty.Type("ab");
  ASSERT_TRUE(WaitReadable(keyboard.InputDescriptor()));
  ASSERT_TRUE(keyboard.KeyPressed());
  EXPECT_LT(keyboard.InputDescriptor(), 0) << "a key is there to take; no need to wait";
  EXPECT_EQ(keyboard.ReadKey(), 'a');
  EXPECT_GE(keyboard.InputDescriptor(), 0);
  EXPECT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 'b');
  EXPECT_FALSE(keyboard.KeyPressed());
}

TEST_F(ViewOnPty, KeyboardOfAHungUpTerminalStopsWaiting) {
  platform::TerminalKeyboard keyboard(*display);
  pty.Drain();
  pty.HangUp();
  keyboard.ReadLine();  // returns instead of waiting for ever
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_LT(keyboard.InputDescriptor(), 0) << "nothing left for a wait to wake on";
}

// A display left open by a process that ends without closing it.
struct AbandonedDisplay {
  const char* name;
  void (*end)();
  bool pageWritten;  // a signal handler cannot write the page, only restore
};

TEST(TerminalDisplayEnd, TerminalIsRestoredWhenTheProcessEndsWithoutClosing) {
  const std::vector<AbandonedDisplay> cases = {
      {"exit", [] { std::exit(3); }, true},
      {"an exception nobody catches", [] { std::terminate(); }, true},
      {"a hang-up nobody handles", [] { ::raise(SIGHUP); }, false},
      {"a termination nobody handles", [] { ::raise(SIGTERM); }, false},
  };
  for (const AbandonedDisplay& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv term("TERM", "xterm-256color");
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    termios shell{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &shell), 0);
    ASSERT_NE(shell.c_lflag & ECHO, 0u);
    pid_t child = ::fork();
    if (child == 0) {
      auto opened = TerminalDisplay::Open(pty.Slave(), pty.Slave());
      if (!opened) ::_exit(100);
      // Kept past the end on purpose: only the process's own end may close it.
      auto* display = opened->release();
      TextPage page;
      page.PutText(1, 1, "left behind", 0x07);
      display->Show(page);
      c.end();
      ::_exit(101);
    }
    ASSERT_GT(child, 0);
    std::string written;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      written += pty.Drain();
      pollfd fd{pty.Master(), POLLIN, 0};
      ::poll(&fd, 1, 100);
    }
    written += pty.Drain();
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 100) << "no display opened";
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(written.rfind("\x1b[?1049l"), std::string::npos) << "full-screen mode left";
    if (c.pageWritten) {
      EXPECT_NE(written.find("left behind\x1b[0m\r"), std::string::npos)
          << "the last page written out after the screen was given back";
    }
  }
}

// A door that has closed its screen still ends as a door does on each of
// these, whoever handled them before the screen opened, and a screen it opens
// again finds them as the first one did.
TEST(TerminalDisplayClose, PutsBackEverySignalDispositionItChanged) {
  struct Case {
    const char* name;
    bool doorCatches;  // the door's own handlers were there before the screen
  };
  const std::vector<Case> cases = {
      {"nobody handled them", false},
      {"the door handled them", true},
  };
  constexpr int kWatched[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv term("TERM", "xterm-256color");
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    pid_t child = ::fork();
    if (child == 0) {
      if (c.doorCatches) {
        platform::CatchSignals(
            platform::SignalActions{nullptr, [](int signal) { ::_exit(128 + signal); }, nullptr});
      }
      struct sigaction before[std::size(kWatched)]{};
      for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        ::sigaction(kWatched[i], nullptr, &before[i]);
      }
      // Twice, as a door that closes its screen and opens it again does.
      for (int round = 0; round < 2; ++round) {
        auto opened = TerminalDisplay::Open(pty.Slave(), pty.Slave());
        if (!opened) ::_exit(100);
        (*opened)->Close();
        for (std::size_t i = 0; i < std::size(kWatched); ++i) {
          struct sigaction after {};
          ::sigaction(kWatched[i], nullptr, &after);
          if (after.sa_handler != before[i].sa_handler) ::_exit(110 + static_cast<int>(i));
        }
      }
      ::raise(SIGTERM);
      platform::ActOnSignals();
      ::_exit(101);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      pty.Drain();
      pollfd fd{pty.Master(), POLLIN, 0};
      ::poll(&fd, 1, 100);
    }
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 100) << "no display opened";
    const int changed = WIFEXITED(status) ? WEXITSTATUS(status) - 110 : -1;
    ASSERT_FALSE(changed >= 0 && changed < static_cast<int>(std::size(kWatched)))
        << "signal " << kWatched[changed] << " is not handled as before the screen opened";
    if (c.doorCatches) {
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "the door's own ending";
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM) << "ended by the signal itself, as a shell reports";
    }
  }
}

}  // namespace

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_display_state.h"

// Taking the sysop's terminal over and giving it back, on every way out: the
// ncurses set-up, the restore for fatal signals, at exit and on terminate.

namespace platform {
namespace {

using terminal_detail::Forward;
using terminal_detail::resize_noted;
using terminal_detail::WriteAll;

// The pipe a window-size change is written to, so a wait in poll wakes for it.
int resize_write_end = -1;
// The handler that was there before (the caller's line watches the window of
// a pty too), told of each resize as well.
void (*resize_passed_on)(int) = nullptr;
void NoteResize(int signal) {
  int saved = errno;
  resize_noted = 1;
  if (resize_write_end >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(resize_write_end, &byte, 1);
  }
  errno = saved;
  if (resize_passed_on) resize_passed_on(signal);
}

// ncursesw draws the glyphs in the character set of the locale; with none set
// up (plain ASCII, as a BBS's start script often leaves it) every line-drawing
// glyph would come out as '?', so UTF-8 is assumed, as terminals now speak.
void UseLocaleCharacters() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "ANSI_X3.4-1968") != 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
}

// Why ncurses cannot drive this terminal, or empty when it can.
std::string Unusable(const char* type, int outputDescriptor) {
  if (!type || !*type) return "TERM is not set";
  int error = 0;
  if (setupterm(type, outputDescriptor, &error) != OK) {
    return std::string("no terminal description for TERM=") + type;
  }
  char* move = tigetstr("cup");
  bool canMove = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!canMove) return std::string("the terminal TERM=") + type + " cannot place the cursor";
  return {};
}

// What a fatal signal that nobody else handles must put back on its way out:
// the shell's terminal settings and the sequences that leave full-screen mode.
// Plain data, since only write and tcsetattr are safe in a signal handler.
constexpr int kFatalSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction previous_fatal[std::size(kFatalSignals)];
bool fatal_caught[std::size(kFatalSignals)];
termios restore_settings;
int restore_input = -1;
int restore_output = -1;
char restore_bytes[256];
std::size_t restore_length = 0;

void RestoreAndDie(int signal) {
  if (restore_input >= 0) ::tcsetattr(restore_input, TCSADRAIN, &restore_settings);
  if (restore_output >= 0 && restore_length > 0) {
    [[maybe_unused]] ssize_t ignored = ::write(restore_output, restore_bytes, restore_length);
  }
  // The handler was reset on entry and the signal is not blocked: this ends us.
  ::raise(signal);
}

void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (!value || value == reinterpret_cast<char*>(-1)) return;
  std::string bytes = WithoutPadding(value);
  if (restore_length + bytes.size() > sizeof restore_bytes) return;
  std::memcpy(restore_bytes + restore_length, bytes.data(), bytes.size());
  restore_length += bytes.size();
}

// Which fatal signals nobody handled before ncurses started: ncurses catches
// some of them itself, but its clean-up reaches only the drawing pipe, so
// those are taken back from it.
bool fatal_default[std::size(kFatalSignals)];

// ncurses installs handlers of its own for these when nobody handles them and
// never removes them; left behind, they would run its clean-up on a screen
// long gone and make the next display believe someone else handles them.
constexpr int kCursesSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP};
static_assert(std::size(kCursesSignals) ==
              std::extent_v<decltype(TerminalDisplay::State::beforeCurses)>);
// The fatal ones come first, in the same order, so one index serves both.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kCursesSignals[i] != kFatalSignals[i]) return false;
  }
  return true;
}());

void NoteSignalsBeforeCurses(TerminalDisplay::State& s) {
  for (std::size_t i = 0; i < std::size(kCursesSignals); ++i) {
    s.beforeCurses[i] = {};
    s.beforeCurses[i].sa_handler = SIG_DFL;
    sigaction(kCursesSignals[i], nullptr, &s.beforeCurses[i]);
  }
  s.signalsNoted = true;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    fatal_default[i] = s.beforeCurses[i].sa_handler == SIG_DFL;
  }
}

void PutBackSignalsBeforeCurses(TerminalDisplay::State& s) {
  if (!s.signalsNoted) return;
  for (std::size_t i = 0; i < std::size(kCursesSignals); ++i) {
    sigaction(kCursesSignals[i], &s.beforeCurses[i], nullptr);
  }
  s.signalsNoted = false;
}

void CatchFatalSignals(int input, int output, const termios& shell) {
  restore_settings = shell;
  restore_length = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(name);
  restore_input = input;
  restore_output = output;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    fatal_caught[i] = false;
    if (!fatal_default[i]) continue;  // someone ends the process through a proper exit already
    struct sigaction action {};
    action.sa_handler = &RestoreAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    fatal_caught[i] = sigaction(kFatalSignals[i], &action, &previous_fatal[i]) == 0;
  }
}

void ReleaseFatalSignals() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (fatal_caught[i]) sigaction(kFatalSignals[i], &previous_fatal[i], nullptr);
    fatal_caught[i] = false;
  }
  restore_input = restore_output = -1;
}

TerminalDisplay* open_display = nullptr;
std::terminate_handler previous_terminate = nullptr;

void CloseAtExit() {
  if (open_display) open_display->Close();
}

// A fatal error must not leave the sysop's terminal without echo.
[[noreturn]] void CloseOnTerminate() {
  CloseAtExit();
  if (previous_terminate) previous_terminate();
  std::abort();
}

void ReleaseResources(TerminalDisplay::State& s) {
  if (s.screen) {
    delscreen(s.screen);
    s.screen = nullptr;
  }
  if (s.output) std::fclose(s.output);
  if (s.input) std::fclose(s.input);
  s.output = s.input = nullptr;
  PutBackSignalsBeforeCurses(s);
  if (s.resizeWrite >= 0) {
    sigaction(SIGWINCH, &s.previousWinch, nullptr);
    resize_write_end = -1;
    resize_passed_on = nullptr;
    ::close(s.resizeWrite);
  }
  if (s.resizeRead >= 0) ::close(s.resizeRead);
  if (s.epollDescriptor >= 0) ::close(s.epollDescriptor);
  if (s.drawnRead >= 0) ::close(s.drawnRead);
  if (s.outputDescriptor >= 0) ::close(s.outputDescriptor);
  s.resizeRead = s.resizeWrite = s.epollDescriptor = s.drawnRead = s.outputDescriptor = -1;
}

// What cbreak, noecho and nonl set on a terminal, done here because ncurses
// writes to the drawing pipe and cannot reach the terminal's settings.
void SetKeyMode(int input, const termios& shell) {
  termios settings = shell;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Ctrl-S and Ctrl-Q are keys for the door, not flow control that would
  // freeze the sysop's screen and with it the whole session.
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::tcsetattr(input, TCSANOW, &settings);
}

// Terminals send cursor and function keys in either of two modes whatever
// their description says; both forms are taken.
void DefineCommonKeys() {
  struct Sequence {
    const char* bytes;
    int key;
  };
  static constexpr Sequence kSequences[] = {
      {"\x1b[A", KEY_UP},      {"\x1bOA", KEY_UP},      {"\x1b[B", KEY_DOWN},
      {"\x1bOB", KEY_DOWN},    {"\x1b[C", KEY_RIGHT},   {"\x1bOC", KEY_RIGHT},
      {"\x1b[D", KEY_LEFT},    {"\x1bOD", KEY_LEFT},    {"\x1b[H", KEY_HOME},
      {"\x1bOH", KEY_HOME},    {"\x1b[1~", KEY_HOME},   {"\x1b[7~", KEY_HOME},
      {"\x1b[F", KEY_END},     {"\x1bOF", KEY_END},     {"\x1b[4~", KEY_END},
      {"\x1b[8~", KEY_END},    {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
      {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},  {"\x1bOP", KEY_F(1)},
      {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},    {"\x1bOS", KEY_F(4)},
      {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)},  {"\x1b[13~", KEY_F(3)},
      {"\x1b[14~", KEY_F(4)},  {"\x1b[15~", KEY_F(5)},  {"\x1b[17~", KEY_F(6)},
      {"\x1b[18~", KEY_F(7)},  {"\x1b[19~", KEY_F(8)},  {"\x1b[20~", KEY_F(9)},
      {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)}, {"\x1b[24~", KEY_F(12)},
      {"\x1b[Z", KEY_BTAB},
  };
  for (const Sequence& sequence : kSequences) {
    if (key_defined(sequence.bytes) == 0) define_key(sequence.bytes, sequence.key);
  }
}

void InitialiseColours(TerminalDisplay::State& s) {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    s.colours = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    s.colours = 8;
  } else {
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < s.colours; ++fg) {
      short pair = PairOf(fg, bg, s.colours);
      if (pair != 0) init_pair(pair, TerminalColourOf(fg), TerminalColourOf(bg));
    }
  }
}

}  // namespace

TerminalDisplay::TerminalDisplay(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminalDisplay::~TerminalDisplay() {
  Close();
}

Result<std::unique_ptr<TerminalDisplay>> TerminalDisplay::Open(int inputDescriptor,
                                                               int outputDescriptor) {
  if (open_display) return Failure{"a terminal display is already open"};
  if (!::isatty(inputDescriptor) || !::isatty(outputDescriptor)) {
    return Failure{"not a terminal"};
  }
  if (const Result<void> loaded = LoadCurses(); !loaded) return Failure{loaded.Why()};
  const char* type = std::getenv("TERM");
  if (std::string unusable = Unusable(type, outputDescriptor); !unusable.empty()) {
    return Failure{std::move(unusable)};
  }
  UseLocaleCharacters();

  auto state = std::make_unique<State>();
  State& s = *state;
  int outCopy = ::fcntl(outputDescriptor, F_DUPFD_CLOEXEC, 3);
  int inCopy = ::fcntl(inputDescriptor, F_DUPFD_CLOEXEC, 3);
  s.outputDescriptor = outCopy;
  int drawing[2] = {-1, -1};
  if (::pipe2(drawing, O_CLOEXEC) == 0) {
    s.drawnRead = drawing[0];
    ::fcntl(s.drawnRead, F_SETFL, O_NONBLOCK);
    // Room for many whole redraws, so ncurses never waits on a full pipe.
    ::fcntl(drawing[1], F_SETPIPE_SZ, 1 << 20);
    s.output = ::fdopen(drawing[1], "w");
  }
  if (inCopy >= 0) s.input = ::fdopen(inCopy, "r");
  if (outCopy < 0 || !s.output || !s.input) {
    if (!s.output && drawing[1] >= 0) ::close(drawing[1]);
    if (!s.input && inCopy >= 0) ::close(inCopy);
    ReleaseResources(s);
    return Failure{std::string("cannot use the terminal: ") + std::strerror(errno)};
  }

  // Installed before ncurses starts, which then leaves the signal to us.
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    s.resizeRead = ends[0];
    s.resizeWrite = ends[1];
    resize_write_end = s.resizeWrite;
    struct sigaction before {};
    if (sigaction(SIGWINCH, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
        before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      resize_passed_on = before.sa_handler;
    }
    struct sigaction action {};
    action.sa_handler = &NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &s.previousWinch);
  }

  termios shell{};
  bool haveShell = ::tcgetattr(inCopy, &shell) == 0;
  s.shell = shell;
  s.haveShell = haveShell;
  NoteSignalsBeforeCurses(s);
  // ncurses sees only the pipe, so it is told the terminal's size the one
  // way it takes before it starts (its scrolling region is set from it).
  winsize size{};
  bool sized = ::ioctl(outCopy, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
  std::optional<std::string> shellLines, shellColumns;
  if (const char* value = std::getenv("LINES")) shellLines = value;
  if (const char* value = std::getenv("COLUMNS")) shellColumns = value;
  if (sized) {
    ::setenv("LINES", std::to_string(size.ws_row).c_str(), 1);
    ::setenv("COLUMNS", std::to_string(size.ws_col).c_str(), 1);
  }
  s.screen = newterm(type, s.output, s.input);
  for (auto [name, value] :
       {std::pair{"LINES", &shellLines}, std::pair{"COLUMNS", &shellColumns}}) {
    if (*value) {
      ::setenv(name, (*value)->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  if (!s.screen) {
    ReleaseResources(s);
    return Failure{std::string("ncurses cannot start on TERM=") + type};
  }
  set_term(s.screen);
  s.open = true;
  InitialiseColours(s);
  cbreak();
  noecho();
  nonl();
  if (haveShell) SetKeyMode(inCopy, shell);
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // A refresh is small and whole; checking for typed keys midway only splits
  // it into more writes.
  typeahead(-1);
  set_escdelay(50);
  DefineCommonKeys();
  if (haveShell) CatchFatalSignals(inCopy, outCopy, shell);

  s.epollDescriptor = ::epoll_create1(EPOLL_CLOEXEC);
  if (s.epollDescriptor >= 0) {
    for (int d : {inCopy, s.resizeRead}) {
      if (d < 0) continue;
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = d;
      ::epoll_ctl(s.epollDescriptor, EPOLL_CTL_ADD, d, &event);
    }
  }

  std::unique_ptr<TerminalDisplay> display(new TerminalDisplay(std::move(state)));
  open_display = display.get();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(&CloseAtExit);
    previous_terminate = std::set_terminate(&CloseOnTerminate);
  }
  return display;
}

void TerminalDisplay::Close() {
  if (!state_) return;
  State& s = *state_;
  if (open_display == this) open_display = nullptr;
  if (!s.open) {
    ReleaseResources(s);
    return;
  }
  s.open = false;
  ReleaseFatalSignals();
  set_term(s.screen);
  endwin();
  Forward(s);
  if (s.haveShell) ::tcsetattr(::fileno(s.input), TCSADRAIN, &s.shell);
  // endwin gives back the shell's own screen; the page is written out below
  // it so the sysop still sees how the session ended.
  if (s.shownOnce && !s.lost)
    WriteAll(s.outputDescriptor, PageAsAnsi(s.last, COLS > 0 ? COLS : 80, s.colours));
  ReleaseResources(s);
}

}  // namespace platform

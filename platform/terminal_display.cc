#include "platform/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>

#include "codepage/cp437.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
// Last: its capability macros (lines, columns ...) would clash with names above.
#include <term.h>

namespace platform {
namespace {

constexpr int kPcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool IsBlank(const TextPage::Cell& cell) {
  bool blankGlyph = cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
  return blankGlyph && (cell.attribute & 0xF0) == 0;
}

std::string SgrOf(std::uint8_t attribute, int terminalColours) {
  bool bright = (attribute & 0x08) != 0;
  bool ownBrightColours = terminalColours >= 16;
  std::string sgr = "\x1b[0;";
  if (bright && !ownBrightColours) sgr += "1;";
  if (attribute & 0x80) sgr += "5;";
  sgr +=
      std::to_string((bright && ownBrightColours ? 90 : 30) + TerminalColourOf(attribute & 0x07));
  sgr += ';';
  sgr += std::to_string(40 + TerminalColourOf((attribute >> 4) & 0x07));
  sgr += 'm';
  return sgr;
}

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The pipe a window-size change is written to, so a wait in poll wakes for it.
int resize_write_end = -1;
// Set with each byte written there, so an update drains the pipe only when
// the window changed rather than asking it every second.
volatile sig_atomic_t resize_noted = 0;

void NoteResize(int) {
  int saved = errno;
  resize_noted = 1;
  if (resize_write_end >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(resize_write_end, &byte, 1);
  }
  errno = saved;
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

void NoteDefaultFatalSignals() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction current {};
    fatal_default[i] =
        sigaction(kFatalSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
  }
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

}  // namespace

short TerminalColourOf(int pcColour) {
  int base = kPcToTerminal[pcColour & 7];
  return static_cast<short>((pcColour & 8) ? base + 8 : base);
}

short PairOf(int fg, int bg, int terminalColours) {
  int foregrounds = terminalColours >= 16 ? 16 : 8;
  int pair = (bg & 7) * foregrounds + (fg & (foregrounds - 1));
  // Grey on black, the page's usual cells, takes pair 0 (set to just that),
  // so eight colours fit the 64 pairs a terminal like screen offers.
  if (pair == 7) return 0;
  if (pair == 0) return 7;
  return static_cast<short>(pair);
}

CellColours ColoursOf(std::uint8_t attribute, int terminalColours) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  CellColours c;
  c.blink = (attribute & 0x80) != 0;
  if (terminalColours >= 16) {
    c.pair = PairOf(fg, bg, terminalColours);
  } else {
    c.bold = (fg & 8) != 0;
    if (terminalColours >= 8) c.pair = PairOf(fg & 7, bg, terminalColours);
  }
  return c;
}

std::vector<std::uint8_t> KeyBytes(bool functionKey, std::uint32_t code) {
  auto scan = [](int s) { return std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(s)}; };
  if (functionKey) {
    int key = static_cast<int>(code);
    if (key >= KEY_F(1) && key <= KEY_F(10)) return scan(59 + key - KEY_F(1));
    switch (key) {
      case KEY_F(11):
        return scan(133);
      case KEY_F(12):
        return scan(134);
      case KEY_UP:
        return scan(72);
      case KEY_DOWN:
        return scan(80);
      case KEY_LEFT:
        return scan(75);
      case KEY_RIGHT:
        return scan(77);
      case KEY_HOME:
      case KEY_A1:
        return scan(71);
      case KEY_END:
      case KEY_C1:
        return scan(79);
      case KEY_PPAGE:
      case KEY_A3:
        return scan(73);
      case KEY_NPAGE:
      case KEY_C3:
        return scan(81);
      case KEY_IC:
        return scan(82);
      case KEY_DC:
        return scan(83);
      case KEY_BTAB:
        return scan(15);
      case KEY_ENTER:
        return {13};
      case KEY_BACKSPACE:
        return {8};
      default:
        return {};
    }
  }
  if (code == '\n' || code == '\r') return {13};
  if (code == 0x7F) return {8};
  if (code < 0x80) return {static_cast<std::uint8_t>(code)};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == code) {
      return {static_cast<std::uint8_t>(byte)};
    }
  }
  return {};
}

std::vector<CellRun> ShownCells::Update(const TextPage& page) {
  std::vector<CellRun> runs;
  for (int row = 1; row <= TextPage::kRows; ++row) {
    CellRun run;
    for (int column = 1; column <= TextPage::kColumns; ++column) {
      const TextPage::Cell& now = page.At(column, row);
      TextPage::Cell& shown = cells_[row - 1][column - 1];
      bool changed =
          !known_ || now.character != shown.character || now.attribute != shown.attribute;
      if (changed) {
        if (run.length == 0) run = CellRun{row, column, 0};
        ++run.length;
        shown = now;
      } else if (run.length > 0) {
        runs.push_back(run);
        run = CellRun{};
      }
    }
    if (run.length > 0) runs.push_back(run);
  }
  known_ = true;
  return runs;
}

std::string PageAsAnsi(const TextPage& page, int width, int terminalColours) {
  int shownColumns = width < TextPage::kColumns ? width : TextPage::kColumns;
  int lastRow = 0;
  std::vector<int> rowEnds(TextPage::kRows + 1, 0);
  for (int row = 1; row <= TextPage::kRows; ++row) {
    for (int column = shownColumns; column >= 1; --column) {
      if (!IsBlank(page.At(column, row))) {
        rowEnds[static_cast<std::size_t>(row)] = column;
        break;
      }
    }
    if (rowEnds[static_cast<std::size_t>(row)] > 0) lastRow = row;
  }
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int end = rowEnds[static_cast<std::size_t>(row)];
    int current = -1;
    for (int column = 1; column <= end; ++column) {
      const TextPage::Cell& cell = page.At(column, row);
      if (cell.attribute != current) {
        out += SgrOf(cell.attribute, terminalColours);
        current = cell.attribute;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.character));
    }
    if (end > 0) out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

int HiddenPageRow(const TextPage& page, int terminalRows) {
  if (terminalRows != TextPage::kRows - 1) return 0;
  if (page.WindowBottom() < TextPage::kRows) return page.WindowBottom() + 1;
  if (page.WindowTop() > 1) return page.WindowTop() - 1;
  // The window is the whole page: the row farthest from the cursor goes.
  int cursorRow = page.WindowTop() + page.WhereY() - 1;
  return cursorRow == TextPage::kRows ? 1 : TextPage::kRows;
}

int TerminalRowOf(int pageRow, int hiddenRow) {
  if (hiddenRow == 0 || pageRow < hiddenRow) return pageRow;
  return pageRow == hiddenRow ? 0 : pageRow - 1;
}

std::string TooSmallForPage(std::string_view name, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  if (width >= kLeastColumns && height >= kLeastRows) return {};
  return std::string(name) + " is " + std::to_string(width) + "x" + std::to_string(height) +
         ", it needs " + std::to_string(kLeastColumns) + "x" + std::to_string(kLeastRows) +
         " or more";
}

std::string TerminalTooSmall(int outputDescriptor, std::string_view name) {
  winsize size{};
  if (::ioctl(outputDescriptor, TIOCGWINSZ, &size) != 0) return {};
  return TooSmallForPage(name, size.ws_col, size.ws_row);
}

std::string WithoutPadding(std::string_view capability) {
  std::string bytes;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    std::size_t close = capability.find('>', i);
    if (capability.compare(i, 2, "$<") == 0 && close != std::string_view::npos) {
      i = close;
      continue;
    }
    bytes.push_back(capability[i]);
  }
  return bytes;
}

struct TerminalDisplay::State {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;  // the drawing pipe's end that ncurses writes to
  FILE* input = nullptr;
  int outputDescriptor = -1;
  // ncurses writes after every cursor motion; what it writes is caught here
  // and goes to the terminal in one write per update.
  int drawnRead = -1;
  std::string drawn;
  termios shell{};
  bool haveShell = false;
  int epollDescriptor = -1;
  int resizeRead = -1;
  int resizeWrite = -1;
  struct sigaction previousWinch {};
  int colours = 0;
  ShownCells shown;
  TextPage last;
  bool shownOnce = false;
  bool resizePending = false;
  int cursorRow = -1;
  int cursorColumn = -1;
  int hiddenRow = 0;        // the page row this terminal leaves out
  bool cursorShown = true;  // as ncurses starts
  std::deque<std::uint8_t> pending;
  bool open = false;
  bool lost = false;  // the terminal hung up
};

namespace {

void ReleaseResources(TerminalDisplay::State& s) {
  if (s.screen) {
    delscreen(s.screen);
    s.screen = nullptr;
  }
  if (s.output) std::fclose(s.output);
  if (s.input) std::fclose(s.input);
  s.output = s.input = nullptr;
  if (s.resizeWrite >= 0) {
    sigaction(SIGWINCH, &s.previousWinch, nullptr);
    resize_write_end = -1;
    ::close(s.resizeWrite);
  }
  if (s.resizeRead >= 0) ::close(s.resizeRead);
  if (s.epollDescriptor >= 0) ::close(s.epollDescriptor);
  if (s.drawnRead >= 0) ::close(s.drawnRead);
  if (s.outputDescriptor >= 0) ::close(s.outputDescriptor);
  s.resizeRead = s.resizeWrite = s.epollDescriptor = s.drawnRead = s.outputDescriptor = -1;
}

// Sends what ncurses has drawn since the last time, in one write.
void Forward(TerminalDisplay::State& s) {
  if (s.output) std::fflush(s.output);
  char chunk[16384];
  ssize_t got;
  // A read that does not fill the chunk has emptied the pipe.
  while (s.drawnRead >= 0 && (got = ::read(s.drawnRead, chunk, sizeof chunk)) > 0) {
    s.drawn.append(chunk, static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < sizeof chunk) break;
  }
  if (s.drawn.empty()) return;
  if (!s.lost) WriteAll(s.outputDescriptor, s.drawn);
  s.drawn.clear();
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

// A terminal that hung up reads as no key for ever; it must not keep a wait awake.
void CheckHangUp(TerminalDisplay::State& s) {
  if (!s.input) return;
  pollfd fd{::fileno(s.input), POLLIN, 0};
  if (::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) s.lost = true;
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

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open(int inputDescriptor, int outputDescriptor,
                                                       std::string& reason) {
  if (open_display) {
    reason = "a terminal display is already open";
    return nullptr;
  }
  if (!::isatty(inputDescriptor) || !::isatty(outputDescriptor)) {
    reason = "not a terminal";
    return nullptr;
  }
  const char* type = std::getenv("TERM");
  reason = Unusable(type, outputDescriptor);
  if (!reason.empty()) return nullptr;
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
    reason = std::string("cannot use the terminal: ") + std::strerror(errno);
    return nullptr;
  }

  // Installed before ncurses starts, which then leaves the signal to us.
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    s.resizeRead = ends[0];
    s.resizeWrite = ends[1];
    resize_write_end = s.resizeWrite;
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
  NoteDefaultFatalSignals();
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
    reason = std::string("ncurses cannot start on TERM=") + type;
    return nullptr;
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

void TerminalDisplay::Show(const TextPage& page) {
  State& s = *state_;
  if (!s.open || s.lost) return;
  set_term(s.screen);
  char drained[64];
  if (resize_noted) {
    resize_noted = 0;
    while (s.resizeRead >= 0 && ::read(s.resizeRead, drained, sizeof drained) > 0) {
      s.resizePending = true;
    }
  }
  bool redraw = false;
  if (s.resizePending) {
    s.resizePending = false;
    winsize size{};
    if (::ioctl(s.outputDescriptor, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    s.shown.Forget();
    redraw = true;
  }
  int hidden = HiddenPageRow(page, LINES);
  if (hidden != s.hiddenRow) {
    // Every row below the one left out moves: all is drawn again.
    s.hiddenRow = hidden;
    s.shown.Forget();
    redraw = true;
  }
  s.last = page;
  s.shownOnce = true;
  std::vector<CellRun> runs = s.shown.Update(page);
  for (const CellRun& run : runs) {
    int terminalRow = TerminalRowOf(run.row, hidden);
    if (terminalRow == 0 || terminalRow > LINES) continue;
    for (int column = run.column; column < run.column + run.length && column <= COLS; ++column) {
      const TextPage::Cell& cell = page.At(column, run.row);
      CellColours colours = ColoursOf(cell.attribute, s.colours);
      attr_t attributes = A_NORMAL;
      if (colours.bold) attributes |= A_BOLD;
      if (colours.blink) attributes |= A_BLINK;
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
      cchar_t drawn;
      setcchar(&drawn, glyph, attributes, colours.pair, nullptr);
      mvwadd_wch(stdscr, terminalRow - 1, column - 1, &drawn);
    }
  }
  int row = TerminalRowOf(page.WindowTop() + page.WhereY() - 1, hidden);
  int column = page.WhereX();
  bool cursorMoved = row != s.cursorRow || column != s.cursorColumn;
  if (runs.empty() && !cursorMoved && !redraw) return;
  s.cursorRow = row;
  s.cursorColumn = column;
  bool visible = row >= 1 && row <= LINES && column >= 1 && column <= COLS;
  if (visible != s.cursorShown) {
    curs_set(visible ? 1 : 0);
    s.cursorShown = visible;
  }
  if (visible) wmove(stdscr, row - 1, column - 1);
  wrefresh(stdscr);
  Forward(s);
}

void TerminalDisplay::Beep() {
  if (!state_->open || state_->lost) return;
  set_term(state_->screen);
  beep();
  Forward(*state_);
}

std::optional<std::uint8_t> TerminalDisplay::ReadKey() {
  State& s = *state_;
  if (s.pending.empty() && s.open && !s.lost) {
    set_term(s.screen);
    // Bounded: keys the PC keyboard lacks are skipped, not waited for.
    for (int tries = 0; tries < 64 && s.pending.empty(); ++tries) {
      wint_t key = 0;
      int kind = wget_wch(stdscr, &key);
      if (kind == ERR) {
        CheckHangUp(s);
        break;
      }
      if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
        s.resizePending = true;
        continue;
      }
      for (std::uint8_t byte : KeyBytes(kind == KEY_CODE_YES, static_cast<std::uint32_t>(key))) {
        s.pending.push_back(byte);
      }
    }
  }
  if (s.pending.empty()) return std::nullopt;
  std::uint8_t byte = s.pending.front();
  s.pending.pop_front();
  return byte;
}

int TerminalDisplay::InputDescriptor() const {
  if (state_->lost || !state_->open) return -1;
  if (state_->epollDescriptor >= 0) return state_->epollDescriptor;
  return state_->input ? ::fileno(state_->input) : -1;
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

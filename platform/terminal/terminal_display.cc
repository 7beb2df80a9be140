#include "platform/terminal/terminal_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codepage/cp437.h"
#include "platform/terminal/terminal_display_state.h"

namespace platform {
namespace {

constexpr int kPcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool IsBlank(const page::TextPage::Cell& cell) {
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
    if (codepage::Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == code) {
      return {static_cast<std::uint8_t>(byte)};
    }
  }
  return {};
}

std::vector<CellRun> ShownCells::Update(const page::TextPage& page) {
  std::vector<CellRun> runs;
  for (int row = 1; row <= page::TextPage::kRows; ++row) {
    CellRun run;
    for (int column = 1; column <= page::TextPage::kColumns; ++column) {
      const page::TextPage::Cell& now = page.At(column, row);
      page::TextPage::Cell& shown = cells_[row - 1][column - 1];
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

std::string PageAsAnsi(const page::TextPage& page, int width, int terminalColours) {
  int shownColumns = width < page::TextPage::kColumns ? width : page::TextPage::kColumns;
  int lastRow = 0;
  std::vector<int> rowEnds(page::TextPage::kRows + 1, 0);
  for (int row = 1; row <= page::TextPage::kRows; ++row) {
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
      const page::TextPage::Cell& cell = page.At(column, row);
      if (cell.attribute != current) {
        out += SgrOf(cell.attribute, terminalColours);
        current = cell.attribute;
      }
      codepage::AppendUtf8(out, codepage::Cp437ToUnicode(cell.character));
    }
    if (end > 0) out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

int HiddenPageRow(const page::TextPage& page, int terminalRows) {
  if (terminalRows != page::TextPage::kRows - 1) return 0;
  if (page.WindowBottom() < page::TextPage::kRows) return page.WindowBottom() + 1;
  if (page.WindowTop() > 1) return page.WindowTop() - 1;
  // The window is the whole page: the row farthest from the cursor goes.
  int cursorRow = page.WindowTop() + page.WhereY() - 1;
  return cursorRow == page::TextPage::kRows ? 1 : page::TextPage::kRows;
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

namespace terminal_detail {

volatile sig_atomic_t resize_noted = 0;

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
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

}  // namespace terminal_detail

namespace {

// A terminal that hung up reads as no key for ever; it must not keep a wait awake.
void CheckHangUp(TerminalDisplay::State& s) {
  if (!s.input) return;
  pollfd fd{::fileno(s.input), POLLIN, 0};
  if (::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) s.lost = true;
}

}  // namespace

using terminal_detail::Forward;
using terminal_detail::resize_noted;

void TerminalDisplay::Show(const page::TextPage& page) {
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
      const page::TextPage::Cell& cell = page.At(column, run.row);
      CellColours colours = ColoursOf(cell.attribute, s.colours);
      attr_t attributes = A_NORMAL;
      if (colours.bold) attributes |= A_BOLD;
      if (colours.blink) attributes |= A_BLINK;
      wchar_t glyph[2] = {static_cast<wchar_t>(codepage::Cp437ToUnicode(cell.character)), L'\0'};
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

}  // namespace platform

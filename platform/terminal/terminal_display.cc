/*
 * Draws the door's text page on a terminal through ncurses and turns what is typed there into
 * PC-style key presses. Show compares the page with the cells shown last, hands the changed runs
 * to curses, and Forward then passes the bytes curses produced to the terminal. ReadKeyPress goes
 * the other way: curses input runs through an escape sequence decoder or KeyOf into a pending
 * queue, which ReadKey hands out byte by byte. Drawing and reading share one State, whose lost
 * flag, set when the terminal hangs up, stops both. The free functions hold the colour, key and
 * row arithmetic and need no open display.
 */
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

using codec::CharacterKey;
using codec::KeyName;
using codec::KeyPress;
using codec::KeySequenceDecoder;
using codec::NamedKey;
namespace {

// Indexed by PC colour, whose blue and red bits sit the other way round from the terminal's: PC 1
// (blue) becomes 4, PC 4 (red) becomes 1, PC 6 (brown) becomes 3.
constexpr int kPcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The foreground is ignored because nothing of it shows. A background colour does show, so a space
// with attribute 0x1F is not blank, and neither is one with the blink bit set.
bool IsBlank(const page::TextPage::Cell& cell) {
  bool blankGlyph = cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
  return blankGlyph && (cell.attribute & 0xF0) == 0;
}

// Each sequence opens with a reset, so it holds whatever came before. Attribute 0x1E gives
// 0;1;33;44 on eight colours, where bold stands in for brightness, and 0;93;44 on sixteen.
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

// Bit 3, the brightness, is kept as an offset of 8: PC 9 (bright blue) becomes 4 + 8 = 12.
short TerminalColourOf(int pcColour) {
  int base = kPcToTerminal[pcColour & 7];
  return static_cast<short>((pcColour & 8) ? base + 8 : base);
}

// Takes PC colour numbers and gives each combination its own pair: on sixteen colours, foreground
// 14 on background 1 is 1 * 16 + 14 = 30. On eight colours the highest is 7 * 8 + 7 = 63.
short PairOf(int fg, int bg, int terminalColours) {
  int foregrounds = terminalColours >= 16 ? 16 : 8;
  int pair = (bg & 7) * foregrounds + (fg & (foregrounds - 1));
  // Grey on black, the page's usual cells, takes pair 0 (set to just that),
  // so eight colours fit the 64 pairs a terminal like screen offers.
  if (pair == 7) return 0;
  // Black on black gets the number that grey on black gave up, so no two combinations share a
  // pair.
  if (pair == 0) return 7;
  return static_cast<short>(pair);
}

// Attribute 0x9E blinks in both modes; sixteen colours give pair 30 without bold, eight give bold
// with pair 1 * 8 + 6 = 14. Below eight colours no pair is chosen and only bold and blink carry
// the attribute.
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

namespace {

// curses' names of the keys that xterm-like terminals send with modifiers:
// the key's name, then the modifier parameter ("kRIT5" Ctrl+Right).
std::optional<KeyPress> NamedCursesKey(std::string_view name) {
  static constexpr std::pair<std::string_view, KeyName> kNames[] = {
      {"kUP", KeyName::kUp},      {"kDN", KeyName::kDown},      {"kLFT", KeyName::kLeft},
      {"kRIT", KeyName::kRight},  {"kHOM", KeyName::kHome},     {"kEND", KeyName::kEnd},
      {"kPRV", KeyName::kPageUp}, {"kNXT", KeyName::kPageDown}, {"kIC", KeyName::kInsert},
      {"kDC", KeyName::kDelete},
  };
  for (auto [prefix, key] : kNames) {
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    // Exactly one digit from 2 to 8 may follow; a bare name or a longer tail is not taken, and the
    // caller then falls back to the unknown key.
    if (rest.size() != 1 || rest[0] < '2' || rest[0] > '8') continue;
    // The parameter is one more than a bit mask of Shift 1, Alt 2 and Ctrl 4: '5' gives 4, Ctrl
    // alone, and '6' gives 5, Ctrl with Shift.
    const int bits = rest[0] - '1';
    std::uint8_t modifiers = 0;
    if (bits & 1) modifiers |= codec::kShiftModifier;
    if (bits & 2) modifiers |= codec::kAltModifier;
    if (bits & 4) modifiers |= codec::kCtrlModifier;
    return NamedKey(key, modifiers);
  }
  return std::nullopt;
}

}  // namespace

// With functionKey set, code is a curses KEY_ number, otherwise a Unicode character. No value
// means there is nothing to pass on: a mouse report, or a character that code page 437 does not
// have.
std::optional<KeyPress> KeyOf(bool functionKey, std::uint32_t code, const char* name) {
  if (functionKey) {
    int key = static_cast<int>(code);
    // F13 on are F1 to F12 with Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift, as
    // xterm's and tmux's descriptions number them.
    if (key >= KEY_F(1) && key <= KEY_F(63)) {
      static constexpr std::uint8_t kSets[] = {0,
                                               codec::kShiftModifier,
                                               codec::kCtrlModifier,
                                               codec::kCtrlModifier | codec::kShiftModifier,
                                               codec::kAltModifier,
                                               codec::kAltModifier | codec::kShiftModifier};
      // F25 has index 24: 24 % 12 = 0 is F1 and 24 / 12 = 2 is Ctrl. F63, the last one let in, has
      // index 62 and so uses set 5, the end of the table. The sum relies on the KeyName values
      // from kF1 to F12 being consecutive.
      const int index = key - KEY_F(1);
      return NamedKey(static_cast<KeyName>(static_cast<int>(KeyName::kF1) + index % 12),
                      kSets[index / 12]);
    }
    switch (key) {
      case KEY_UP:
        return NamedKey(KeyName::kUp);
      case KEY_DOWN:
        return NamedKey(KeyName::kDown);
      case KEY_LEFT:
        return NamedKey(KeyName::kLeft);
      case KEY_RIGHT:
        return NamedKey(KeyName::kRight);
      // A1, A3, C1 and C3 are the corners of the numeric keypad, so they mean the same as Home,
      // PgUp, End and PgDn.
      case KEY_HOME:
      case KEY_A1:
        return NamedKey(KeyName::kHome);
      case KEY_END:
      case KEY_C1:
        return NamedKey(KeyName::kEnd);
      case KEY_PPAGE:
      case KEY_A3:
        return NamedKey(KeyName::kPageUp);
      case KEY_NPAGE:
      case KEY_C3:
        return NamedKey(KeyName::kPageDown);
      case KEY_IC:
        return NamedKey(KeyName::kInsert);
      case KEY_DC:
        return NamedKey(KeyName::kDelete);
      case KEY_SR:
        return NamedKey(KeyName::kUp, codec::kShiftModifier);
      case KEY_SF:
        return NamedKey(KeyName::kDown, codec::kShiftModifier);
      case KEY_SLEFT:
        return NamedKey(KeyName::kLeft, codec::kShiftModifier);
      case KEY_SRIGHT:
        return NamedKey(KeyName::kRight, codec::kShiftModifier);
      case KEY_SHOME:
        return NamedKey(KeyName::kHome, codec::kShiftModifier);
      case KEY_SEND:
        return NamedKey(KeyName::kEnd, codec::kShiftModifier);
      case KEY_SPREVIOUS:
        return NamedKey(KeyName::kPageUp, codec::kShiftModifier);
      case KEY_SNEXT:
        return NamedKey(KeyName::kPageDown, codec::kShiftModifier);
      case KEY_SIC:
        return NamedKey(KeyName::kInsert, codec::kShiftModifier);
      case KEY_SDC:
        return NamedKey(KeyName::kDelete, codec::kShiftModifier);
      case KEY_BTAB:
        return CharacterKey(9, codec::kShiftModifier);
      case KEY_ENTER:
        return CharacterKey(13);
      case KEY_BACKSPACE:
        return CharacterKey(8);
      case KEY_MOUSE:
        return std::nullopt;  // never asked for
      default:
        break;
    }
    // ncurses gives keys outside its fixed KEY_ list their numbers at run time, so the name is
    // what identifies them.
    if (name != nullptr) {
      if (std::optional<KeyPress> named = NamedCursesKey(name)) return named;
    }
    // A key of the terminal's that has no name here is still one key press.
    return NamedKey(KeyName::kUnknown);
  }
  if (code == '\n' || code == '\r') return CharacterKey(13);
  if (code == 0x7F) return CharacterKey(8);
  if (code < 0x80) return CharacterKey(static_cast<std::uint8_t>(code));
  // A reverse lookup by trying the upper half of the code page: U+00E9 (e with acute) is found at
  // byte 0x82.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (codepage::Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == code) {
      return CharacterKey(static_cast<std::uint8_t>(byte));
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> KeyBytes(bool functionKey, std::uint32_t code, const char* name) {
  std::vector<std::uint8_t> bytes;
  if (std::optional<KeyPress> key = KeyOf(functionKey, code, name)) {
    for (char c : codec::KeyPressBytes(*key)) bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return bytes;
}

// Returns the changed cells as runs within single rows and records them as shown in the same pass.
// The caller must therefore draw what it gets, as the next call will not report it again. Changes
// in columns 3 to 5 and 8 of row 2 give two runs, of lengths 3 and 1.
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
    // A run that reaches the last column has no unchanged cell after it to close it.
    if (run.length > 0) runs.push_back(run);
  }
  known_ = true;
  return runs;
}

// Blank cells at the end of a row and blank rows at the end of the page are left out, while blank
// rows in between stay as bare line ends. A wholly blank page gives an empty string. Columns
// beyond width are cut off, not wrapped.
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
    // No attribute equals -1, so the first cell of each row sets its colours anew; the reset at
    // the end of the row before has cleared them.
    int current = -1;
    for (int column = 1; column <= end; ++column) {
      const page::TextPage::Cell& cell = page.At(column, row);
      if (cell.attribute != current) {
        out += SgrOf(cell.attribute, terminalColours);
        current = cell.attribute;
      }
      codepage::AppendUtf8(out, codepage::Cp437ToUnicode(cell.character));
    }
    // Reset before the line end, or a coloured background could spread over the rest of the line
    // or into the next.
    if (end > 0) out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

// Picks the page row to leave out when the terminal is exactly one row short; 0 means none. A row
// outside the page's window is preferred, first the one just below it, then the one just above: on
// a page of 25 rows, a window over rows 1 to 24 hides row 25.
int HiddenPageRow(const page::TextPage& page, int terminalRows) {
  if (terminalRows != page::TextPage::kRows - 1) return 0;
  if (page.WindowBottom() < page::TextPage::kRows) return page.WindowBottom() + 1;
  if (page.WindowTop() > 1) return page.WindowTop() - 1;
  // The window is the whole page: the row farthest from the cursor goes.
  int cursorRow = page.WindowTop() + page.WhereY() - 1;
  return cursorRow == page::TextPage::kRows ? 1 : page::TextPage::kRows;
}

// With row 10 hidden, page row 9 stays at 9, row 10 gives 0 (not shown) and row 11 moves up to 10.
int TerminalRowOf(int pageRow, int hiddenRow) {
  if (hiddenRow == 0 || pageRow < hiddenRow) return pageRow;
  return pageRow == hiddenRow ? 0 : pageRow - 1;
}

Result<void> ShowsWholePage(std::string_view name, int width, int height) {
  // Zero is what a terminal reports when it does not know its size; that is no reason to refuse
  // it.
  if (width <= 0 || height <= 0) return {};
  if (width >= kLeastColumns && height >= kLeastRows) return {};
  return Failure{std::string(name) + " is " + std::to_string(width) + "x" + std::to_string(height) +
                 ", it needs " + std::to_string(kLeastColumns) + "x" + std::to_string(kLeastRows) +
                 " or more"};
}

Result<void> TerminalShowsWholePage(int outputDescriptor, std::string_view name) {
  winsize size{};
  // A descriptor that cannot tell its size passes too, so success does not prove that the page
  // fits.
  if (::ioctl(outputDescriptor, TIOCGWINSZ, &size) != 0) return {};
  return ShowsWholePage(name, size.ws_col, size.ws_row);
}

// Drops the delay marks that terminfo strings carry for curses' own output routine, as they would
// show up as text if written directly. In "ab$<5>c" the mark starts at 2 and closes at 5, reading
// goes on at 6, and "abc" is left. A "$<" that is never closed is kept.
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

// Of the type that a signal handler may set; Show clears it and then does the real work outside
// any handler.
volatile sig_atomic_t resize_noted = 0;

// Carries on after partial writes and interrupted calls. Any other error ends it without a word,
// and the rest of the bytes is dropped.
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
  // Bytes still in the stdio buffer are not yet in the pipe, and the reads below would miss them.
  if (s.output) std::fflush(s.output);
  char chunk[16384];
  ssize_t got;
  // A read that does not fill the chunk has emptied the pipe.
  while (s.drawnRead >= 0 && (got = ::read(s.drawnRead, chunk, sizeof chunk)) > 0) {
    s.drawn.append(chunk, static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < sizeof chunk) break;
  }
  if (s.drawn.empty()) return;
  // For a lost terminal the bytes are still read and discarded, so they pile up neither in the
  // pipe nor in s.drawn.
  if (!s.lost) WriteAll(s.outputDescriptor, s.drawn);
  s.drawn.clear();
}

}  // namespace terminal_detail

namespace {

// A terminal that hung up reads as no key for ever; it must not keep a wait awake.
void CheckHangUp(TerminalDisplay::State& s) {
  if (!s.input) return;
  pollfd fd{::fileno(s.input), POLLIN, 0};
  // The zero timeout makes this a look and not a wait. Once lost is set, InputDescriptor returns
  // -1 and callers stop waiting on the terminal.
  if (::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) s.lost = true;
}

}  // namespace

using terminal_detail::Forward;
using terminal_detail::resize_noted;

void TerminalDisplay::Show(const page::TextPage& page) {
  State& s = *state_;
  if (!s.open || s.lost) return;
  // curses calls act on its current screen, so this display's own must be selected before any of
  // them.
  set_term(s.screen);
  char drained[64];
  if (resize_noted) {
    // Cleared before the pipe is drained: a resize that arrives during the reads sets it again and
    // is seen at the next call, not forgotten.
    resize_noted = 0;
    while (s.resizeRead >= 0 && ::read(s.resizeRead, drained, sizeof drained) > 0) {
      s.resizePending = true;
    }
  }
  bool redraw = false;
  // Also set by ReadKeyPress, when curses reports the resize as a key.
  if (s.resizePending) {
    s.resizePending = false;
    winsize size{};
    if (::ioctl(s.outputDescriptor, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    // Both are needed: clearok makes curses repaint the whole terminal, and Forget makes Update
    // report every cell, so that they are placed anew for the new size.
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
    // Update has already recorded the cells skipped here and past the last column as shown. They
    // appear later only because a resize or a change of hidden row forgets everything.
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
      // A curses macro over wmove and wadd_wch, which are both in the call table. Page positions
      // count from 1, curses positions from 0.
      mvwadd_wch(stdscr, terminalRow - 1, column - 1, &drawn);
    }
  }
  // The page counts the cursor's row from the top of its window: window top 3 and WhereY 5 make
  // page row 7. If that row is the hidden one the result is 0, and the cursor is switched off
  // below.
  int row = TerminalRowOf(page.WindowTop() + page.WhereY() - 1, hidden);
  int column = page.WhereX();
  bool cursorMoved = row != s.cursorRow || column != s.cursorColumn;
  // An unchanged page sends nothing to the terminal, so calling this at every wait costs no
  // output.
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
  // wrefresh only gets the bytes as far as the pipe; without this they would not reach the
  // terminal until a later call.
  Forward(s);
}

void TerminalDisplay::Beep() {
  if (!state_->open || state_->lost) return;
  set_term(state_->screen);
  beep();
  Forward(*state_);
}

// Asks curses only when no key is pending, and does not wait itself beyond what wget_wch does. One
// look can yield several keys; the first is returned and the others stay queued.
std::optional<KeyPress> TerminalDisplay::ReadKeyPress() {
  State& s = *state_;
  if (s.pending.empty() && s.open && !s.lost) {
    set_term(s.screen);
    std::vector<KeyPress> keys;
    // Bounded: a flood of keys is read on at the next look.
    for (int tries = 0; tries < 64 && keys.empty(); ++tries) {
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
      const bool function = kind == KEY_CODE_YES;
      if (!function && key < 0x80) {
        // Escape sequences curses does not know come as their characters,
        // and Alt as ESC before one: the line's decoder makes them keys.
        s.sequences.Feed(static_cast<std::uint8_t>(key == 0x7F ? 8 : key), 0, keys);
        continue;
      }
      // curses has waited for the rest of an escape sequence already, so
      // what it holds is whole.
      s.sequences.Expire(KeySequenceDecoder::kWaitMs, keys);
      bool alt = false;
      if (!keys.empty() && keys.back() == CharacterKey(27)) {
        keys.pop_back();  // ESC before a key curses knows: Alt with it
        alt = true;
      }
      const char* name = function ? keyname(static_cast<int>(key)) : nullptr;
      if (std::optional<KeyPress> press = KeyOf(function, static_cast<std::uint32_t>(key), name)) {
        if (alt) {
          press = press->name == KeyName::kNone
                      ? CharacterKey(press->character, press->modifiers | codec::kAltModifier)
                      : NamedKey(press->name, press->modifiers | codec::kAltModifier);
        }
        keys.push_back(*press);
      }
    }
    // An Esc pressed alone is still held by the decoder when curses has no more input; this
    // releases it as a key.
    s.sequences.Expire(KeySequenceDecoder::kWaitMs, keys);
    for (const KeyPress& key : keys) {
      if (key.code == 0) continue;  // a NUL is no key
      KeyPress taken = key;
      // Characters below 0x80 went through the decoder and not through KeyOf, so a line feed is
      // turned into Enter here.
      if (!taken.extended && taken.code == '\n') taken = CharacterKey(13);
      s.pending.push_back(taken);
    }
  }
  if (s.pending.empty()) return std::nullopt;
  KeyPress key = s.pending.front();
  s.pending.pop_front();
  // If ReadKey had given out only the 0 of this key, the key is now gone whole, and the next
  // extended key must start with its own 0.
  s.pendingHalf = false;
  return key;
}

// Gives the bytes a DOS program expects: an extended key takes two calls, first 0 and then its
// code. The key stays at the front of the queue in between, with pendingHalf marking that the 0 is
// out.
std::optional<std::uint8_t> TerminalDisplay::ReadKey() {
  State& s = *state_;
  if (s.pending.empty()) {
    std::optional<KeyPress> key = ReadKeyPress();
    if (!key) return std::nullopt;
    s.pending.push_front(*key);
  }
  const KeyPress& key = s.pending.front();
  if (key.extended && !s.pendingHalf) {
    s.pendingHalf = true;
    return 0;
  }
  // Copied first, because key refers to the queue element that pop_front destroys.
  const std::uint8_t code = key.code;
  s.pending.pop_front();
  s.pendingHalf = false;
  return code;
}

// What a caller may wait on for input, or -1 when no key can come any more. The epoll descriptor,
// where there is one, goes before the plain input.
int TerminalDisplay::InputDescriptor() const {
  if (state_->lost || !state_->open) return -1;
  if (state_->epollDescriptor >= 0) return state_->epollDescriptor;
  return state_->input ? ::fileno(state_->input) : -1;
}

}  // namespace platform

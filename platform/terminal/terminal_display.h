#pragma once

// The sysop's screen on a real terminal. terminal_display.cc draws and reads
// keys; terminal_display_init.cc takes the terminal over and gives it back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/key_sequence.h"
#include "page/text_page.h"
#include "platform/base/result.h"

namespace platform {

// How one page attribute is drawn: a colour pair, and bold where the
// terminal has only eight colours and the foreground is bright.
struct CellColours {
  short pair = 0;
  bool bold = false;
  bool blink = false;
};
// `terminalColours` is what the terminal reports (8, 16, 256 ...).
CellColours ColoursOf(std::uint8_t attribute, int terminalColours);
// The terminal's colour number for a PC colour 0-15 (blue is 1 on a PC, 4 on
// a terminal); bright colours are 8-15 on both.
short TerminalColourOf(int pcColour);
// The pair that shows foreground `fg` (0-15, or 0-7 with eight colours) on
// background `bg` (0-7): each its own, below 128 (or 64), grey on black 0.
short PairOf(int fg, int bg, int terminalColours);

// What a key read from the terminal gives the door: printable characters
// and control keys as their code page 437 byte, Enter as 13, extended keys as
// 0 then the PC scan code of the combination (Ctrl+Right 74h, Shift+F1 54h);
// nothing for a character code page 437 lacks. `functionKey` says `code` is
// a curses KEY_ code rather than a character; `name` is curses' name for a
// code of its own (kRIT5 for Ctrl+Right), or nullptr.
std::optional<codec::KeyPress> KeyOf(bool functionKey, std::uint32_t code,
                                     const char* name = nullptr);
std::vector<std::uint8_t> KeyBytes(bool functionKey, std::uint32_t code,
                                   const char* name = nullptr);

// A run of changed cells on one row, 1-based.
struct CellRun {
  int row = 0;
  int column = 0;
  int length = 0;
  bool operator==(const CellRun&) const = default;
};

// Remembers what a display shows, so each refresh draws only the cells that
// changed since the last one.
class ShownCells {
 public:
  // The runs that differ from what is shown, which then counts as shown.
  std::vector<CellRun> Update(const page::TextPage& page);
  // Everything must be drawn again (a resize, a cleared terminal).
  void Forget() { known_ = false; }

 private:
  page::TextPage::Cell cells_[page::TextPage::kRows][page::TextPage::kColumns];
  bool known_ = false;
};

// The page as text with colour sequences, for a terminal that ncurses has
// let go of: `columns` wide at most, trailing blank cells and rows left out;
// bright foregrounds as bold unless the terminal has 16 colours.
std::string PageAsAnsi(const page::TextPage& page, int columns, int terminalColours);

// The page row that a terminal of `terminalRows` rows leaves out, or 0 when
// it leaves out none. 24 rows, the usual default, are one short of the page:
// the spare row between the text window and the status bar goes, so the sysop
// still sees the bar and every row of the window. Other sizes show what fits.
int HiddenPageRow(const page::TextPage& page, int terminalRows);
// The terminal row that shows a page row, 0 when none does.
int TerminalRowOf(int pageRow, int hiddenRow);

// The smallest terminal that shows the whole page as the sysop needs it.
inline constexpr int kLeastColumns = page::TextPage::kColumns;
inline constexpr int kLeastRows = page::TextPage::kRows - 1;
// Whether the terminal called `name`, of this size, shows the sysop's whole
// screen; one whose size is unknown is taken to. A failure says why not in a
// few words that fit on the smallest such terminal.
Result<void> ShowsWholePage(std::string_view name, int width, int height);
// The same for the terminal on a descriptor, as the kernel knows its size.
Result<void> TerminalShowsWholePage(int outputDescriptor, std::string_view name);

// A terminfo string as written straight to the terminal, where no tputs is
// at hand (a signal handler): padding such as "$<5>" left out.
std::string WithoutPadding(std::string_view capability);

// The sysop's page on a real terminal through ncursesw (wide-character build).
class TerminalDisplay {
 public:
  // Takes over the terminal on these descriptors; a failure, with a one-line
  // reason, when ncurses cannot drive it (not a tty, no terminfo entry,
  // TERM=dumb).
  static Result<std::unique_ptr<TerminalDisplay>> Open(int inputDescriptor, int outputDescriptor);
  ~TerminalDisplay();  // restores the terminal as Close() does
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Draws what changed since the last Show (code page 437 glyphs as Unicode,
  // 16 colours, blink, the page's cursor). Handles a pending resize.
  void Show(const page::TextPage& page);
  void Beep();
  // The next key without waiting: printable bytes and Enter (13) as themselves,
  // extended keys as 0 then the PC scan code (two calls); nullopt when none.
  std::optional<std::uint8_t> ReadKey();
  // The next key press whole, without waiting; nullopt when none.
  std::optional<codec::KeyPress> ReadKeyPress();
  // Readable when a key (or a resize) is waiting; for poll.
  int InputDescriptor() const;
  // Restores the terminal; the last page stays visible, the shell prompt comes below it.
  void Close();

  struct State;

 private:
  explicit TerminalDisplay(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform

#pragma once

// The caller's terminal in tests: an 80x25 ANSI-BBS screen that shows code
// page 437, built on libvterm. Feed it exactly the bytes the door sent to the
// caller and read back what the caller would see.

#include <cstdint>
#include <string>
#include <string_view>

#include "page/text_page.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

class TerminalScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // A caller's terminal either shows code page 437 or takes UTF-8 as it is
  // (where nothing is translated and a clear screen does not home by itself).
  enum class Encoding { kCp437, kUtf8 };
  // What a clear screen does with the cursor: an ANSI-BBS terminal puts it
  // home, as the PC's driver did; xterm and its kin leave it where it was,
  // whatever they show. By default a code page 437 screen homes and a UTF-8
  // one does not.
  enum class Clear { kHomes, kStays };

  explicit TerminalScreen(Encoding encoding = Encoding::kCp437);
  TerminalScreen(Encoding encoding, Clear clear);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Bytes as they travel down the caller's line. A sequence may be split
  // across calls.
  void Feed(std::string_view callerBytes);

  // Positions are 1-based, column first, as on the door side.
  // One row as UTF-8 with trailing blanks trimmed.
  std::string RowText(int row) const;
  // Every row as UTF-8, one line each, trailing blank rows left out.
  std::string Dump() const;
  // A cell that was never written or was erased reads as a blank.
  char32_t Character(int column, int row) const;
  // The cell's colour as a PC text attribute: bits 0-3 foreground, bits 4-6
  // background, bit 7 blink.
  std::uint8_t Attribute(int column, int row) const;

  // Where the next character goes. After the last column has been written the
  // cursor stays on it until the next character wraps (xterm's pending wrap),
  // where a PC console would already stand on the next row.
  int CursorColumn() const;
  int CursorRow() const;

  // Cell by cell over whole rows firstRow..lastRow: the first few cells whose
  // character or attribute differ from the page, described for a failure
  // message; empty when the region looks the same on both screens.
  std::string DifferencesFrom(const page::TextPage& page, int firstRow, int lastRow) const;

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
  VTermState* state_;
  Encoding encoding_;
  Clear clear_;
  // How much of an erase-display sequence the bytes fed so far end with.
  std::size_t clear_matched_ = 0;
  // Where the bytes fed so far stand in a control sequence, and how many
  // parameters it has had: libvterm 0.1 writes past its array of 16.
  enum class InSequence { kNo, kAfterEscape, kParameters };
  InSequence in_sequence_ = InSequence::kNo;
  std::size_t parameters_ = 0;
  std::string KeepSixteenParameters(std::string_view bytes);
};

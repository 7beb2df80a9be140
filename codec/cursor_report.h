#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace codec {

// What a caller's terminal shows, as far as the door could find out.
enum class TerminalCode { kUnknown, kCp437, kUtf8 };

// The question put to a terminal: from column 1, one box-drawing line in
// UTF-8 (three bytes), then "where is the cursor?". A UTF-8 terminal has moved
// one column, a code page 437 one three. The line is erased at once: the
// terminal answers the question before it reads the erase.
std::string_view CharsetProbe();

// The column a terminal answered the probe with: 2 (or 3 where it draws the
// line twice as wide) for UTF-8, 4 for code page 437; any other says nothing.
TerminalCode CodeFromColumn(int column);

// A telnet client's terminal type: xterm and its kin, the terminal
// multiplexers and the Linux console speak UTF-8; ANSI-BBS terminals speak
// code page 437. Any other type says nothing.
TerminalCode CodeFromTerminalType(std::string_view type);

// "ESC [ row ; column R", as a terminal answers the probe.
struct CursorReport {
  bool valid = false;  // two numbers from 1 to 9999; anything else is garbage
  int row = 0;
  int column = 0;
};

// Takes cursor reports out of the bytes a caller's terminal sends and hands
// every other byte on, in order. A report's beginning is held back until it
// is known to be one; bytes that turn out to be no report go on as they came.
// Every "ESC [ digits ; digits R" is a report, however long: one whose
// numbers are out of range is taken as garbage, never handed on as keys.
class CursorReportReader {
 public:
  // Bytes of a report kept at most; the digits of a longer one are taken but
  // not kept, and it is garbage.
  static constexpr std::size_t kLongest = 16;

  // Takes one byte received at `nowMs`; appends the bytes it hands on to
  // `out`. A report that it completes is kept for TakeReport().
  void Feed(std::uint8_t byte, std::int64_t nowMs, std::string& out);
  // Hands on what is held, as it came: a terminal sends its report in one
  // piece, so a beginning left waiting too long was typed.
  void Release(std::string& out);
  // What is held has a number in it: it can only be a report cut short,
  // which is dropped rather than typed.
  bool HoldingAnswer() const { return held_.size() > 2 || overlong_; }
  void Drop();
  bool Holding() const { return !held_.empty(); }
  // When the held bytes last grew; only meaningful while Holding().
  std::int64_t HeldSinceMs() const { return held_ms_; }
  // The report completed last, once.
  std::optional<CursorReport> TakeReport();

 private:
  void Complete();

  std::string held_;  // from the ESC on
  bool overlong_ = false;
  std::int64_t held_ms_ = 0;
  std::optional<CursorReport> report_;
};

}  // namespace codec

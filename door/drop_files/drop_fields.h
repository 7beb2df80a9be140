#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the drop files of text lines share: their lines, read a piece at a
// time, and the fields every reader takes from them.

// Blanks and tabs off both ends.
std::string_view DropTrimmed(std::string_view text);

// A whole decimal number, signed, with blanks around it; one beyond 32 bits
// is held at the largest, since its digits still say "a lot".
std::optional<std::int32_t> DropNumber(std::string_view text);

// A name as the caller's screen and the sysop's may show it: control
// characters would reach the terminal as commands, so they are left out.
std::string DropName(std::string_view text);

// The lines of a drop file as its pieces come: CR LF, LF or CR ends a line
// and 1Ah the file. Only the first `kept` lines are kept, each up to `limit`
// bytes, so no file of any length is ever held whole; the lines after them
// are counted.
class DropLines {
 public:
  DropLines(int kept, std::size_t limit);
  void Feed(std::string_view bytes);
  // Ends the last line, which may have no line end.
  void Finish();

  int Count() const { return count_; }
  // Lines are counted from 1, as the files' documents count them; a line
  // past the end, or past those kept, is empty.
  bool Given(int line) const { return line >= 1 && line <= count_; }
  std::string_view Text(int line) const;
  bool Overlong(int line) const;
  // The line's number, when it is one and was kept whole.
  std::optional<std::int32_t> Number(int line) const;

 private:
  void EndLine();

  std::size_t limit_;
  std::vector<std::string> lines_;
  std::vector<bool> overlong_;
  std::string line_;
  bool lineOverlong_ = false;
  bool afterCarriageReturn_ = false;
  bool ended_ = false;
  int count_ = 0;
};

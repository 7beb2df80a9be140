#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How every drop file of text lines ends its lines: CR ends a line and
// swallows one LF right behind it, even when the LF comes in the next piece
// read; 1Ah ends the file. DORINFO1.DEF ends a line on CR alone, the others
// on an LF alone too.
class DropLineEnds {
 public:
  enum class Byte : std::uint8_t { kText, kLineEnd, kFileEnd, kSwallowed };

  explicit DropLineEnds(bool lineFeedEndsALine) : lineFeedEndsALine_(lineFeedEndsALine) {}
  // What the next byte of the file is; once the file has ended, every byte
  // is past its end.
  Byte Take(char c);
  void End() { ended_ = true; }

 private:
  bool lineFeedEndsALine_;
  bool afterCarriageReturn_ = false;
  bool ended_ = false;
};

// The lines of a drop file as its pieces come. Only the first `kept` lines
// are kept, each up to `limit` bytes, so no file of any length is ever held
// whole; the lines after them are counted.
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
  // The line's number, signed or not, when it is one and was kept whole.
  std::optional<std::int32_t> Number(int line) const;
  std::optional<std::int32_t> Digits(int line) const;

 private:
  void EndLine();
  bool Kept(int line) const { return Given(line) && line <= static_cast<int>(lines_.size()); }

  std::size_t limit_;
  std::vector<std::string> lines_;
  std::vector<bool> overlong_;
  std::string line_;
  bool lineOverlong_ = false;
  DropLineEnds ends_{true};
  int count_ = 0;
};

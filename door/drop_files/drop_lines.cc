#include "door/drop_files/drop_lines.h"

#include <limits>

#include "door/drop_files/drop_fields.h"

namespace {

constexpr char kEndOfFile = '\x1A';

}  // namespace

DropLineEnds::Byte DropLineEnds::Take(char c) {
  if (ended_) return Byte::kFileEnd;
  if (afterCarriageReturn_) {
    afterCarriageReturn_ = false;
    if (c == '\n') return Byte::kSwallowed;
  }
  if (c == kEndOfFile) {
    ended_ = true;
    return Byte::kFileEnd;
  }
  if (c == '\r' || (c == '\n' && lineFeedEndsALine_)) {
    afterCarriageReturn_ = c == '\r';
    return Byte::kLineEnd;
  }
  return Byte::kText;
}

DropLines::DropLines(int kept, std::size_t limit)
    : limit_(limit),
      lines_(static_cast<std::size_t>(kept)),
      overlong_(static_cast<std::size_t>(kept), false) {}

void DropLines::Feed(std::string_view bytes) {
  const int kept = static_cast<int>(lines_.size());
  for (char c : bytes) {
    const DropLineEnds::Byte byte = ends_.Take(c);
    if (byte == DropLineEnds::Byte::kFileEnd) return;
    if (byte == DropLineEnds::Byte::kLineEnd) {
      EndLine();
    } else if (byte != DropLineEnds::Byte::kText) {
      // A swallowed LF is no part of any line.
    } else if (count_ < kept && line_.size() < limit_) {
      line_ += c;
    } else {
      // Lines past the last one kept are counted, not kept.
      lineOverlong_ = true;
    }
  }
}

void DropLines::EndLine() {
  if (count_ < static_cast<int>(lines_.size())) {
    lines_[static_cast<std::size_t>(count_)] = std::move(line_);
    overlong_[static_cast<std::size_t>(count_)] = lineOverlong_;
  }
  if (count_ < std::numeric_limits<int>::max()) ++count_;
  line_.clear();
  lineOverlong_ = false;
}

void DropLines::Finish() {
  if (!line_.empty() || lineOverlong_) EndLine();
  ends_.End();
}

std::string_view DropLines::Text(int line) const {
  return Kept(line) ? std::string_view(lines_[static_cast<std::size_t>(line - 1)])
                    : std::string_view();
}

bool DropLines::Overlong(int line) const {
  return Kept(line) && overlong_[static_cast<std::size_t>(line - 1)];
}

std::optional<std::int32_t> DropLines::Number(int line) const {
  if (!Kept(line) || Overlong(line)) return std::nullopt;
  return DropNumber(Text(line));
}

std::optional<std::int32_t> DropLines::Digits(int line) const {
  if (!Kept(line) || Overlong(line)) return std::nullopt;
  return DropDigits(Text(line));
}

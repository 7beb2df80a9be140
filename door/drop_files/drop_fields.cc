#include "door/drop_files/drop_fields.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char kEndOfFile = '\x1A';
constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();

}  // namespace

std::string_view DropTrimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int32_t> DropNumber(std::string_view text) {
  text = DropTrimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), kLargest);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string DropName(std::string_view text) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) kept += c;
  }
  return std::string(DropTrimmed(kept));
}

DropLines::DropLines(int kept, std::size_t limit)
    : limit_(limit),
      lines_(static_cast<std::size_t>(kept)),
      overlong_(static_cast<std::size_t>(kept), false) {}

void DropLines::Feed(std::string_view bytes) {
  const int kept = static_cast<int>(lines_.size());
  for (char c : bytes) {
    if (ended_) return;
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (c == '\n') continue;
    }
    if (c == kEndOfFile) {
      ended_ = true;
    } else if (c == '\r' || c == '\n') {
      afterCarriageReturn_ = c == '\r';
      EndLine();
    } else if (count_ >= kept) {
      // Lines past the last one kept are counted, not kept.
      lineOverlong_ = true;
    } else if (line_.size() < limit_) {
      line_ += c;
    } else {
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
  ended_ = true;
}

std::string_view DropLines::Text(int line) const {
  if (!Given(line) || line > static_cast<int>(lines_.size())) return {};
  return lines_[static_cast<std::size_t>(line - 1)];
}

bool DropLines::Overlong(int line) const {
  if (!Given(line) || line > static_cast<int>(lines_.size())) return false;
  return overlong_[static_cast<std::size_t>(line - 1)];
}

std::optional<std::int32_t> DropLines::Number(int line) const {
  if (!Given(line) || line > static_cast<int>(lines_.size()) || Overlong(line)) {
    return std::nullopt;
  }
  return DropNumber(Text(line));
}

#include "door/drop_files/drop_fields.h"

#include <algorithm>
#include <limits>

#include "door/door.h"

namespace {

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

std::optional<std::int32_t> DropDigits(std::string_view text) {
  text = DropTrimmed(text);
  if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  return DropNumber(text);
}

std::string DropName(std::string_view text) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) kept += c;
  }
  return std::string(DropTrimmed(kept));
}

std::uint8_t DropNode(std::optional<std::int32_t> number) {
  const std::int32_t node = number.value_or(0);
  return node >= 1 && node <= 255 ? static_cast<std::uint8_t>(node) : 0;
}

int DropScreenSize(std::optional<std::int32_t> number) {
  return number && *number >= 1 && *number <= kLargestDropScreen ? *number : 0;
}

void TakeDropCaller(const DropCaller& caller, std::int32_t comPort) {
  DoorRecord& s = DoorState;
  s.ComPort = comPort;
  s.BaudRate = caller.baudRate;
  s.UserName = caller.userName;
  s.UserAlias = caller.userAlias;
  s.SecondsLeft = caller.secondsLeft;
  s.GraphicsMode = caller.graphicsMode;
  if (caller.node != 0) s.NodeNumber = caller.node;
  if (caller.screenWidth != 0) s.ScreenWidth = caller.screenWidth;
  if (caller.screenHeight != 0) s.ScreenHeight = caller.screenHeight;
}

#include "door/drop_files/door32_sys.h"

#include <cstddef>
#include <limits>

#include "door/door.h"
#include "door/drop_files/drop_text.h"
#include "door/seconds_left.h"

namespace {

constexpr char kEndOfFile = '\x1A';
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
// A socket or a tty with a speed of 0 is still a caller: the door must not
// take it for a local session, so it is given the fastest classic rate.
constexpr std::int32_t kSpeedWhenNotGiven = 115200;

enum Field : std::size_t {
  kCommType,
  kHandle,
  kSpeed,
  kBbsName,
  kUserRecord,
  kRealName,
  kAlias,
  kSecurity,
  kMinutesLeft,
  kEmulation,
  kNode,
  kFieldCount
};

std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole decimal number with blanks around it; larger values than the
// largest 32-bit one are held at it, since the digits of a huge count still
// say "a lot" rather than "nothing".
std::optional<std::int32_t> Number(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kLargest) value = kLargest;
  }
  return static_cast<std::int32_t>(value);
}

// A name as the caller's screen and the sysop's may show it: control
// characters would reach the terminal as commands, so they are left out.
std::string Name(std::string_view text) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) kept += c;
  }
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  std::size_t first = kept.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : kept.substr(first);
}

std::uint8_t Graphics(std::string_view text) {
  switch (Number(text).value_or(0)) {
    case 1:
    case 3:  // RIP terminals show ANSI text
    case 4:  // and so do those of Maximus's graphics
      return kAnsi;
    case 2:
      return kAvatar;
    default:
      return kPlainText;
  }
}

}  // namespace

void Door32SysParser::Feed(std::string_view bytes) {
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
    } else if (line_.size() < kLineLimit) {
      line_ += c;
    } else {
      overlong_ = true;
    }
  }
}

void Door32SysParser::EndLine() {
  if (lineNumber_ < static_cast<int>(kFieldCount)) {
    fields_[lineNumber_] = std::move(line_);
    overlongField_[lineNumber_] = overlong_;
  }
  ++lineNumber_;
  line_.clear();
  overlong_ = false;
}

platform::Result<Door32Sys> Door32SysParser::Finish() {
  // The last line may end without a line end.
  if (!line_.empty() || overlong_) EndLine();
  auto given = [&](Field field) { return lineNumber_ > static_cast<int>(field); };
  auto number = [&](Field field) -> std::optional<std::int32_t> {
    if (!given(field) || overlongField_[field]) return std::nullopt;
    return Number(fields_[field]);
  };

  Door32Sys file;
  std::optional<std::int32_t> comm = number(kCommType);
  if (!comm || *comm > 2) {
    return platform::Failure{"line 1, the comm type, must be 0 (local), 1 (serial) or 2 (telnet)"};
  }
  file.commType = static_cast<CommType>(*comm);
  std::optional<std::int32_t> handle = number(kHandle);
  // A BBS that leaves the caller on standard input and output writes -1.
  const bool noHandle =
      given(kHandle) && !overlongField_[kHandle] && Trimmed(fields_[kHandle]) == "-1";
  if (noHandle) handle = kNoHandle;
  // The largest number stands for every larger one, and no descriptor is that high.
  if (!handle || *handle == kLargest) {
    return platform::Failure{"line 2, the comm handle, must be a descriptor number (or -1)"};
  }
  // Signed, as the other drop files take it: below zero is no time left.
  std::optional<std::int32_t> minutes;
  if (given(kMinutesLeft) && !overlongField_[kMinutesLeft]) {
    std::string_view text = Trimmed(fields_[kMinutesLeft]);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    // The digits follow the sign at once, as in DOOR.SYS.
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') minutes = Number(text);
    if (minutes && negative) *minutes = -*minutes;
  }
  if (!minutes) {
    return platform::Failure{"line 9, the minutes left, " + std::string(kTimeLeftRule)};
  }
  file.lineSpeed = number(kSpeed).value_or(0);
  if (file.commType != CommType::kLocal) {
    file.handle = *handle;
    file.baudRate = number(kSpeed).value_or(0);
    if (file.baudRate == 0) file.baudRate = kSpeedWhenNotGiven;
  }
  auto text = [&](Field field) { return given(field) ? Name(fields_[field]) : std::string(); };
  file.userName = text(kRealName);
  file.userAlias = text(kAlias);
  if (file.userAlias.empty()) file.userAlias = file.userName;
  file.secondsLeft = SecondsFromMinutes(*minutes);
  file.graphicsMode = given(kEmulation) ? Graphics(fields_[kEmulation]) : std::uint8_t{kPlainText};
  std::int32_t node = number(kNode).value_or(0);
  file.node = node >= 1 && node <= 255 ? static_cast<std::uint8_t>(node) : 0;
  return file;
}

platform::Result<Door32Sys> ParseDoor32Sys(std::string_view bytes) {
  Door32SysParser parser;
  parser.Feed(bytes);
  return parser.Finish();
}

platform::Result<Door32Sys> ReadDoor32Sys(std::string_view directory) {
  Door32SysParser parser;
  if (platform::Result<void> read =
          FeedDropText(std::string(directory) + "DOOR32.SYS", "DOOR32.SYS", parser);
      !read) {
    return platform::Failure{read.Why()};
  }
  platform::Result<Door32Sys> parsed = parser.Finish();
  if (!parsed) return platform::Failure{"DOOR32.SYS: " + parsed.Why()};
  return *parsed;
}

void TakeDoor32Sys(const Door32Sys& file) {
  DoorRecord& s = DoorState;
  s.ComPort = 1;
  s.BaudRate = file.baudRate;
  s.UserName = file.userName;
  s.UserAlias = file.userAlias;
  s.SecondsLeft = file.secondsLeft;
  s.GraphicsMode = file.graphicsMode;
  if (file.node != 0) s.NodeNumber = file.node;
}

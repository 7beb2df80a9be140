#include "door/drop_files/door_sys.h"

#include <algorithm>

#include "door/door.h"
#include "door/drop_files/drop_fields.h"
#include "door/drop_files/drop_text.h"
#include "door/seconds_left.h"

namespace {

constexpr char kEndOfFile = '\x1A';
// A caller on a port with a speed of 0 is still a caller: the door must not
// take it for a local session, so it is given the fastest classic rate.
constexpr std::int32_t kSpeedWhenNotGiven = 115200;

// Line numbers as the file counts them.
enum Line : int {
  kPort = 1,
  kSpeed = 2,
  kNode = 4,
  kName = 10,
  kSecondsLeft = 18,
  kMinutesLeft = 19,
  kScreen = 20,
  kPageLength = 21,
  kAlias = 36,
};

// "COM1:", "com2", "COM0:" for a local session.
std::optional<std::int32_t> Port(std::string_view text) {
  text = DropTrimmed(text);
  if (text.size() < 4) return std::nullopt;
  if (UpperCase(text.substr(0, 3)) != "COM") return std::nullopt;
  text.remove_prefix(3);
  if (text.ends_with(':')) text.remove_suffix(1);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  std::optional<std::int32_t> number = DropNumber(text);
  if (!number || *number > 255) return std::nullopt;
  return number;
}

std::uint8_t Graphics(std::string_view text) {
  const std::string screen = UpperCase(DropTrimmed(text));
  // RIP terminals show ANSI text too; NG and 7E are plain text.
  return screen == "GR" || screen == "RIP" ? kAnsi : kPlainText;
}

}  // namespace

void DoorSysParser::Feed(std::string_view bytes) {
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
    } else if (lineNumber_ >= kLinesRead) {
      // Lines past the last one read are passed over unkept.
    } else if (line_.size() < kLineLimit) {
      line_ += c;
    } else {
      overlong_ = true;
    }
  }
}

void DoorSysParser::EndLine() {
  if (lineNumber_ < kLinesRead) {
    lines_[lineNumber_] = std::move(line_);
    overlongLine_[lineNumber_] = overlong_;
    ++lineNumber_;
  }
  line_.clear();
  overlong_ = false;
}

platform::Result<DoorSys> DoorSysParser::Finish() {
  // The last line may end without a line end.
  if (!line_.empty() || overlong_) EndLine();
  auto text = [&](int line) -> std::string_view {
    return line <= lineNumber_ ? std::string_view(lines_[line - 1]) : std::string_view();
  };
  auto number = [&](int line) -> std::optional<std::int32_t> {
    if (line > lineNumber_ || overlongLine_[line - 1]) return std::nullopt;
    return DropNumber(lines_[line - 1]);
  };

  DoorSys file;
  std::optional<std::int32_t> port =
      lineNumber_ >= kPort && !overlongLine_[kPort - 1] ? Port(text(kPort)) : std::nullopt;
  if (!port) {
    return platform::Failure{
        "line 1, the port, must be COM0: (a local session) or COM1: to COM255:"};
  }
  std::optional<std::int32_t> seconds = number(kSecondsLeft);
  if (!seconds) {
    std::optional<std::int32_t> minutes = number(kMinutesLeft);
    if (!minutes) {
      return platform::Failure{"line 18, the seconds left, or line 19, the minutes left, " +
                               std::string(kTimeLeftRule)};
    }
    seconds = SecondsFromMinutes(*minutes);
  }
  file.comPort = *port;
  if (file.comPort != 0) {
    file.baudRate = std::max<std::int32_t>(number(kSpeed).value_or(0), 0);
    if (file.baudRate == 0) file.baudRate = kSpeedWhenNotGiven;
  }
  file.userName = DropName(text(kName));
  file.userAlias = DropName(text(kAlias));
  if (file.userAlias.empty()) file.userAlias = file.userName;
  file.secondsLeft = *seconds;
  file.graphicsMode = Graphics(text(kScreen));
  const std::int32_t node = number(kNode).value_or(0);
  file.node = node >= 1 && node <= 255 ? static_cast<std::uint8_t>(node) : 0;
  // The caller's screen length as the BBS has it; 0 or nonsense says nothing.
  const std::int32_t rows = number(kPageLength).value_or(0);
  file.screenHeight = rows >= 1 && rows <= DoorSys::kMostRows ? rows : 0;
  return file;
}

platform::Result<DoorSys> ParseDoorSys(std::string_view bytes) {
  DoorSysParser parser;
  parser.Feed(bytes);
  return parser.Finish();
}

platform::Result<DoorSys> ReadDoorSys(std::string_view directory) {
  DoorSysParser parser;
  if (platform::Result<void> read =
          FeedDropText(std::string(directory) + "DOOR.SYS", "DOOR.SYS", parser);
      !read) {
    return platform::Failure{read.Why()};
  }
  platform::Result<DoorSys> parsed = parser.Finish();
  if (!parsed) return platform::Failure{"DOOR.SYS: " + parsed.Why()};
  return *parsed;
}

void TakeDoorSys(const DoorSys& file) {
  DoorRecord& s = DoorState;
  s.ComPort = file.comPort < 1 ? 1 : file.comPort;
  s.BaudRate = file.baudRate;
  s.UserName = file.userName;
  s.UserAlias = file.userAlias;
  s.SecondsLeft = file.secondsLeft;
  s.GraphicsMode = file.graphicsMode;
  if (file.node != 0) s.NodeNumber = file.node;
  if (file.screenHeight != 0) s.ScreenHeight = file.screenHeight;
}

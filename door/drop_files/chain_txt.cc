#include "door/drop_files/chain_txt.h"

#include <algorithm>

#include "door/door.h"
#include "door/drop_files/drop_text.h"

namespace {

// A caller on a line with a speed of 0 is still a caller, as in DOOR.SYS.
constexpr std::int32_t kSpeedWhenNotGiven = 115200;
// A screen wider or taller than this is no screen's size but a slip.
constexpr int kLargestScreen = 1000;

// Line numbers as the file counts them.
enum Line : int {
  kAlias = 2,
  kRealName = 3,
  kColumns = 9,
  kRows = 10,
  kAnsiLine = 14,
  kSecondsLeft = 16,
  kSpeed = 21,
};

// "3600" or "   3600.00": the whole seconds before any decimals.
std::optional<std::int32_t> Seconds(std::string_view text) {
  text = DropTrimmed(text);
  if (std::size_t point = text.find('.'); point != std::string_view::npos) {
    std::string_view decimals = text.substr(point + 1);
    if (!std::all_of(decimals.begin(), decimals.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    text = text.substr(0, point);
  }
  return DropNumber(text);
}

int ScreenSize(std::optional<std::int32_t> value) {
  return value && *value >= 1 && *value <= kLargestScreen ? *value : 0;
}

}  // namespace

platform::Result<ChainTxt> ChainTxtParser::Finish() {
  lines_.Finish();
  std::optional<std::int32_t> seconds =
      lines_.Overlong(kSecondsLeft) ? std::nullopt : Seconds(lines_.Text(kSecondsLeft));
  if (!seconds) {
    return platform::Failure{"line 16, the seconds left, must be a number"};
  }
  const std::string_view speedText = DropTrimmed(lines_.Text(kSpeed));
  std::optional<std::int32_t> speed = lines_.Number(kSpeed);
  const bool local = UpperCase(speedText) == "KB";
  if (!local && (!speed || *speed < 0)) {
    return platform::Failure{
        "line 21, the speed, must be KB (a local session) or the caller's speed"};
  }
  ChainTxt file;
  if (!local) file.baudRate = *speed == 0 ? kSpeedWhenNotGiven : *speed;
  file.userName = DropName(lines_.Text(kRealName));
  file.userAlias = DropName(lines_.Text(kAlias));
  if (file.userName.empty()) file.userName = file.userAlias;
  if (file.userAlias.empty()) file.userAlias = file.userName;
  file.secondsLeft = std::max<std::int32_t>(*seconds, 0);
  file.graphicsMode = lines_.Number(kAnsiLine).value_or(0) == 1 ? kAnsi : kPlainText;
  file.screenWidth = ScreenSize(lines_.Number(kColumns));
  file.screenHeight = ScreenSize(lines_.Number(kRows));
  return file;
}

platform::Result<ChainTxt> ParseChainTxt(std::string_view bytes) {
  ChainTxtParser parser;
  parser.Feed(bytes);
  return parser.Finish();
}

platform::Result<ChainTxt> ReadChainTxt(std::string_view directory) {
  ChainTxtParser parser;
  if (platform::Result<void> read =
          FeedDropText(std::string(directory) + "CHAIN.TXT", "CHAIN.TXT", parser);
      !read) {
    return platform::Failure{read.Why()};
  }
  platform::Result<ChainTxt> parsed = parser.Finish();
  if (!parsed) return platform::Failure{"CHAIN.TXT: " + parsed.Why()};
  return *parsed;
}

void TakeChainTxt(const ChainTxt& file) {
  DoorRecord& s = DoorState;
  s.ComPort = 1;
  s.BaudRate = file.baudRate;
  s.UserName = file.userName;
  s.UserAlias = file.userAlias;
  s.SecondsLeft = file.secondsLeft;
  s.GraphicsMode = file.graphicsMode;
  if (file.screenWidth != 0) s.ScreenWidth = file.screenWidth;
  if (file.screenHeight != 0) s.ScreenHeight = file.screenHeight;
}

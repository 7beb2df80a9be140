/*
 * Picks the caller's details out of the lines of a CHAIN.TXT and hands them to the session. Only
 * the seconds left and the speed can refuse the file; the other values fall back to something
 * usable when they are missing or odd.
 */
#include "door/drop_files/chain_txt.h"

#include <algorithm>

#include "door/door.h"
#include "door/drop_files/drop_fields.h"

namespace {

// Line numbers as the file counts them.
constexpr int kAlias = 2, kRealName = 3, kColumns = 9, kRows = 10, kAnsiLine = 14,
              kSecondsLeft = 16, kSpeed = 21;
static_assert(ChainTxt::kLayout.linesKept >= kSpeed, "every line read is kept");

// "3600" or "   3600.00": the whole seconds before any decimals.
std::optional<std::int32_t> Seconds(std::string_view text) {
  text = DropTrimmed(text);
  if (std::size_t point = text.find('.'); point != std::string_view::npos) {
    // "3600.00" is cut to "3600", and "3600." passes too, as no decimals are no wrong ones.
    // "1.2.3" is refused, because its second point is not a digit.
    std::string_view decimals = text.substr(point + 1);
    if (!std::all_of(decimals.begin(), decimals.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    text = text.substr(0, point);
  }
  return DropNumber(text);
}

}  // namespace

platform::Result<ChainTxt> ChainTxt::FromLines(const DropLines& lines) {
  std::optional<std::int32_t> seconds =
      lines.Overlong(kSecondsLeft) ? std::nullopt : Seconds(lines.Text(kSecondsLeft));
  if (!seconds) {
    return platform::Failure{"line 16, the seconds left, must be a number"};
  }
  const std::string_view speedText = DropTrimmed(lines.Text(kSpeed));
  std::optional<std::int32_t> speed = lines.Number(kSpeed);
  const bool local = UpperCase(speedText) == "KB";
  // Zero passes this check and is replaced by kSpeedWhenNotGiven below; only a negative or
  // unreadable speed is an error.
  if (!local && (!speed || *speed < 0)) {
    return platform::Failure{
        "line 21, the speed, must be KB (a local session) or the caller's speed"};
  }
  ChainTxt file;
  if (!local) file.baudRate = *speed == 0 ? kSpeedWhenNotGiven : *speed;
  file.userName = DropName(lines.Text(kRealName));
  file.userAlias = DropName(lines.Text(kAlias));
  // Each name stands in for the other, so one filled line is enough. With both empty the file is
  // still accepted, without a name.
  if (file.userName.empty()) file.userName = file.userAlias;
  if (file.userAlias.empty()) file.userAlias = file.userName;
  // A caller whose time is overdrawn, such as -120, has 0 seconds left.
  file.secondsLeft = std::max<std::int32_t>(*seconds, 0);
  file.graphicsMode = lines.Number(kAnsiLine).value_or(0) == 1 ? kAnsi : kPlainText;
  file.screenWidth = DropScreenSize(lines.Number(kColumns));
  file.screenHeight = DropScreenSize(lines.Number(kRows));
  return file;
}

void TakeChainTxt(const ChainTxt& file) {
  TakeDropCaller(file);
}

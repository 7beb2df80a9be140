#include "door/drop_files/door32_sys.h"

#include <limits>

#include "door/door.h"
#include "door/drop_files/drop_fields.h"
#include "door/seconds_left.h"

namespace {

// Line numbers as the file counts them.
constexpr int kCommType = 1, kHandle = 2, kSpeed = 3, kRealName = 6, kAlias = 7, kMinutesLeft = 9,
              kEmulation = 10, kNode = 11;
static_assert(Door32Sys::kLayout.linesKept >= kNode, "every line read is kept");

std::uint8_t Graphics(std::string_view text) {
  switch (DropDigits(text).value_or(0)) {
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

platform::Result<Door32Sys> Door32Sys::FromLines(const DropLines& lines) {
  Door32Sys file;
  std::optional<std::int32_t> comm = lines.Digits(kCommType);
  if (!comm || *comm > 2) {
    return platform::Failure{"line 1, the comm type, must be 0 (local), 1 (serial) or 2 (telnet)"};
  }
  file.commType = static_cast<CommType>(*comm);
  std::optional<std::int32_t> handle = lines.Digits(kHandle);
  // A BBS that leaves the caller on standard input and output writes -1.
  if (!lines.Overlong(kHandle) && DropTrimmed(lines.Text(kHandle)) == "-1") handle = kNoHandle;
  // The largest number stands for every larger one, and no descriptor is that high.
  if (!handle || *handle == std::numeric_limits<std::int32_t>::max()) {
    return platform::Failure{"line 2, the comm handle, must be a descriptor number (or -1)"};
  }
  // Signed, as the other drop files take it: below zero is no time left.
  std::optional<std::int32_t> minutes = lines.Number(kMinutesLeft);
  if (!minutes) {
    return platform::Failure{"line 9, the minutes left, " + std::string(kTimeLeftRule)};
  }
  file.lineSpeed = lines.Digits(kSpeed).value_or(0);
  if (file.commType != CommType::kLocal) {
    file.handle = *handle;
    file.baudRate = file.lineSpeed == 0 ? kSpeedWhenNotGiven : file.lineSpeed;
  }
  file.userName = DropName(lines.Text(kRealName));
  file.userAlias = DropName(lines.Text(kAlias));
  if (file.userAlias.empty()) file.userAlias = file.userName;
  file.secondsLeft = SecondsFromMinutes(*minutes);
  // An overlong emulation line is still read from the bytes kept of it.
  file.graphicsMode = Graphics(lines.Text(kEmulation));
  file.node = DropNode(lines.Digits(kNode));
  return file;
}

void TakeDoor32Sys(const Door32Sys& file) {
  TakeDropCaller(file);
}

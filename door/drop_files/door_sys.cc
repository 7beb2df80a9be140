/*
 * Reads a DOOR.SYS into a record and passes it to the session. A usable port and one of the two
 * time lines are required; any other value that cannot be used gets a default instead of refusing
 * the file. Port 0 marks a local session, and that decides whether the speed line is read at all.
 */
#include "door/drop_files/door_sys.h"

#include <algorithm>

#include "door/door.h"
#include "door/drop_files/drop_fields.h"
#include "door/seconds_left.h"

namespace {

// Line numbers as the file counts them.
constexpr int kPort = 1, kSpeed = 2, kNode = 4, kName = 10, kSecondsLeft = 18, kMinutesLeft = 19,
              kScreen = 20, kPageLength = 21, kAlias = 36;
static_assert(DoorSys::kLayout.linesKept >= kAlias, "every line read is kept");

// "COM1:", "com2", "COM0:" for a local session.
std::optional<std::int32_t> Port(std::string_view text) {
  text = DropTrimmed(text);
  if (text.size() < 4) return std::nullopt;
  if (UpperCase(text.substr(0, 3)) != "COM") return std::nullopt;
  text.remove_prefix(3);
  // The colon is optional, so "COM2" and "COM2:" are the same port. "COM:" passes the length check
  // but is empty after this and is refused below.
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

platform::Result<DoorSys> DoorSys::FromLines(const DropLines& lines) {
  std::optional<std::int32_t> port = lines.Overlong(kPort) ? std::nullopt : Port(lines.Text(kPort));
  if (!port) {
    return platform::Failure{
        "line 1, the port, must be COM0: (a local session) or COM1: to COM255:"};
  }
  std::optional<std::int32_t> seconds = lines.Number(kSecondsLeft);
  if (!seconds) {
    std::optional<std::int32_t> minutes = lines.Number(kMinutesLeft);
    if (!minutes) {
      return platform::Failure{"line 18, the seconds left, or line 19, the minutes left, " +
                               std::string(kTimeLeftRule)};
    }
    seconds = SecondsFromMinutes(*minutes);
  }
  DoorSys file;
  file.comPort = *port;
  if (file.comPort != 0) {
    // A missing, unreadable or negative speed becomes 0 first, and 0 then becomes
    // kSpeedWhenNotGiven, so a remote caller never has speed 0 from a line such as "-300".
    file.baudRate = std::max<std::int32_t>(lines.Number(kSpeed).value_or(0), 0);
    if (file.baudRate == 0) file.baudRate = kSpeedWhenNotGiven;
  }
  file.userName = DropName(lines.Text(kName));
  file.userAlias = DropName(lines.Text(kAlias));
  if (file.userAlias.empty()) file.userAlias = file.userName;
  file.secondsLeft = *seconds;
  file.graphicsMode = Graphics(lines.Text(kScreen));
  file.node = DropNode(lines.Number(kNode));
  // The caller's screen length as the BBS has it; 0 or nonsense says nothing.
  const std::int32_t rows = lines.Number(kPageLength).value_or(0);
  file.screenHeight = rows >= 1 && rows <= DoorSys::kMostRows ? rows : 0;
  return file;
}

void TakeDoorSys(const DoorSys& file) {
  // Port 0 of a local session is handed on as port 1; COM1: to COM255: keep their numbers.
  TakeDropCaller(file, file.comPort < 1 ? 1 : file.comPort);
}

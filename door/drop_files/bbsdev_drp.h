#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/drop_files/drop_fields.h"
#include "door/text.h"
#include "platform/base/result.h"

// BBSDEV.DRP, the drop file whose path a BBS gives in the environment
// variable BBSDEV_DRP: 19 lines of UTF-8, one value a line, in this order:
// format version (1.x), communications type, its parameter, the caller's
// alias, the caller's key, screen width, screen height, ANSI (Y/N), RIP
// (Y/N), CTerm version, the time of logoff (RFC 3339, empty for none), the
// caller's character set (an IANA name), language, BBS software, BBS name,
// sysop, access level, node, local display (Y/N). Lines end in CR LF or LF.

inline constexpr std::string_view kBbsdevVariable = "BBSDEV_DRP";

enum class BbsdevComm : std::uint8_t {
  kLocal,   // the door's own console: a local session
  kStdio,   // the caller on standard input and output
  kSocket,  // the caller's socket on the descriptor of line 3
  kSerial,  // a serial line on the descriptor of line 3
};

struct BbsdevDrp {
  BbsdevComm comm = BbsdevComm::kLocal;
  // The descriptor of a socket or serial line; -1 for the others.
  int descriptor = -1;
  // The alias, in code page 437 as the door's screens show names.
  BoundedText<35> userName;
  int screenWidth = 0;
  int screenHeight = 0;
  std::uint8_t graphicsMode = 0;
  std::int32_t secondsLeft = 0;
  // Line 12 as the BBS wrote it; which the door can speak is the kit's to say.
  std::string charset;
  // 1 to 255 as given; 0 when the file does not say.
  std::uint8_t node = 0;
};

// The reader, fed the file a piece at a time so that no file, however long,
// is ever held whole. Lines are kept only up to what a field can use.
class BbsdevDrpParser {
 public:
  void Feed(std::string_view bytes) { lines_.Feed(bytes); }
  // The record once every piece is in, or why it cannot be read; the time
  // left is counted to the logoff from `nowUnixSeconds`.
  platform::Result<BbsdevDrp> Finish(std::int64_t nowUnixSeconds);

  static constexpr std::size_t kLineLimit = 160;
  static constexpr int kLines = 19;
  // The time left when the file gives no time of logoff: the most a session
  // counts, 999:59 on the status bar.
  static constexpr std::int32_t kSecondsWithoutLogoff = 59999;

 private:
  DropLines lines_{kLines, kLineLimit};
};

platform::Result<BbsdevDrp> ParseBbsdevDrp(std::string_view bytes, std::int64_t nowUnixSeconds);

// An RFC 3339 time (2026-08-29T20:00:00Z, 2026-08-29T12:00:00.5-08:00) as
// seconds since 1970 in UTC.
std::optional<std::int64_t> UnixSecondsOf(std::string_view text);

// Reads the file at a path (a DOS-style name, any case), or says why it is
// missing, unreadable or malformed.
platform::Result<BbsdevDrp> ReadBbsdevDrp(const std::string& path, std::int64_t nowUnixSeconds);

// Puts the caller, the time, the emulation, the screen and the node in the
// session record, as ReadDropFile does for DORINFO1.DEF; a session that is
// not local gets the speed given.
void TakeBbsdevDrp(const BbsdevDrp& file, std::int32_t remoteSpeed);

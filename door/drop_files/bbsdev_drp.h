#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/drop_files/drop_fields.h"
#include "door/drop_files/drop_text.h"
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

// The name is the alias, in code page 437 as the door's screens show names,
// and the alias the same; the speed is the one TakeBbsdevDrp is given.
struct BbsdevDrp : DropCaller {
  static constexpr DropTextLayout kLayout{"BBSDEV.DRP", 19, 160};
  // The time left is counted to the logoff from `nowUnixSeconds`.
  static platform::Result<BbsdevDrp> FromLines(const DropLines& lines, std::int64_t nowUnixSeconds);
  // The time left when the file gives no time of logoff: the most a session
  // counts, 999:59 on the status bar.
  static constexpr std::int32_t kSecondsWithoutLogoff = 59999;

  BbsdevComm comm = BbsdevComm::kLocal;
  // The descriptor of a socket or serial line; -1 for the others.
  int descriptor = -1;
  // Line 12 as the BBS wrote it; which the door can speak is the kit's to say.
  std::string charset;
};

// Finish(nowUnixSeconds) gives the record.
using BbsdevDrpParser = DropTextParser<BbsdevDrp>;

inline constexpr auto ParseBbsdevDrp = ParseDropText<BbsdevDrp, std::int64_t>;

// An RFC 3339 time (2026-08-29T20:00:00Z, 2026-08-29T12:00:00.5-08:00) as
// seconds since 1970 in UTC.
std::optional<std::int64_t> UnixSecondsOf(std::string_view text);

// Reads the file at a path (a DOS-style name, any case), or says why it is
// missing, unreadable or malformed.
inline constexpr auto ReadBbsdevDrp = ReadDropText<BbsdevDrp, std::int64_t>;

// Puts the caller, the time, the emulation, the screen and the node in the
// session record, as ReadDropFile does for DORINFO1.DEF; a session that is
// not local gets the speed given.
void TakeBbsdevDrp(const BbsdevDrp& file, std::int32_t remoteSpeed);

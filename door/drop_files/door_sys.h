#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/drop_files/drop_fields.h"
#include "door/drop_files/drop_text.h"
#include "platform/base/result.h"

// DOOR.SYS, the 52-line drop file nearly every BBS writes: one value a line.
// The lines read are 1 (the port, COM0: for a local session), 2 (the speed),
// 4 (the node), 10 (the caller's name), 18 (seconds left), 19 (minutes left,
// when line 18 says nothing), 20 (the screen: GR for ANSI), 21 (the page
// length, the caller's screen height) and 36 (the alias); every other line
// is passed over. Lines end in CR LF, LF or CR; 1Ah ends the file.

struct DoorSys : DropCaller {
  static constexpr DropTextLayout kLayout{"DOOR.SYS", 36, 80};
  static platform::Result<DoorSys> FromLines(const DropLines& lines);

  // 0 for a local session, else the COM port's number.
  std::int32_t comPort = 0;
  // The page length (screenHeight) is at most this.
  static constexpr std::int32_t kMostRows = 255;
};

using DoorSysParser = DropTextParser<DoorSys>;

inline constexpr auto ParseDoorSys = ParseDropText<DoorSys>;

// Reads DOOR.SYS from a drop directory (a DOS-style name, any case), or says
// why it is missing, unreadable or malformed.
inline constexpr auto ReadDoorSys = ReadDropTextIn<DoorSys>;

// Puts the caller, the port, the speed, the time, the emulation and the
// screen height (when given) in the session record, as ReadDropFile does for
// DORINFO1.DEF.
void TakeDoorSys(const DoorSys& file);

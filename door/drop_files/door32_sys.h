#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/drop_files/drop_fields.h"
#include "door/drop_files/drop_text.h"
#include "platform/base/result.h"

// DOOR32.SYS, the drop file a BBS writes for a door that is handed the
// caller's connection: one value a line, in this order: comm type, comm
// handle, speed, BBS name, user record, real name, alias, security level,
// minutes left, emulation, node. Lines end in CR LF or LF alone.

enum class CommType : std::uint8_t { kLocal = 0, kSerial = 1, kTelnet = 2 };

inline constexpr int kNoHandle = -1;

struct Door32Sys : DropCaller {
  static constexpr DropTextLayout kLayout{"DOOR32.SYS", 11, 80};
  static platform::Result<Door32Sys> FromLines(const DropLines& lines);

  CommType commType = CommType::kLocal;
  // The descriptor the caller's line is open on in this process; kNoHandle
  // for a local session, and for a remote one when the BBS wrote -1: the
  // caller is then on standard input and output.
  int handle = kNoHandle;
  // Line 3 as written, also for a local session; 0 when it is no number.
  std::int32_t lineSpeed = 0;
};

using Door32SysParser = DropTextParser<Door32Sys>;

inline constexpr auto ParseDoor32Sys = ParseDropText<Door32Sys>;

// Reads DOOR32.SYS from a drop directory (a DOS-style name, any case), or
// says why it is missing, unreadable or malformed.
inline constexpr auto ReadDoor32Sys = ReadDropTextIn<Door32Sys>;

// Puts the caller, the speed, the time and the emulation in the session
// record, as ReadDropFile does for DORINFO1.DEF.
void TakeDoor32Sys(const Door32Sys& file);

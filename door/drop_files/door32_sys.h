#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/text.h"
#include "platform/base/result.h"

// DOOR32.SYS, the drop file a BBS writes for a door that is handed the
// caller's connection: one value a line, in this order: comm type, comm
// handle, speed, BBS name, user record, real name, alias, security level,
// minutes left, emulation, node. Lines end in CR LF or LF alone.

enum class CommType : std::uint8_t { kLocal = 0, kSerial = 1, kTelnet = 2 };

inline constexpr int kNoHandle = -1;

struct Door32Sys {
  CommType commType = CommType::kLocal;
  // The descriptor the caller's line is open on in this process; kNoHandle
  // for a local session, and for a remote one when the BBS wrote -1: the
  // caller is then on standard input and output.
  int handle = kNoHandle;
  std::int32_t baudRate = 0;
  // Line 3 as written, also for a local session; 0 when it is no number.
  std::int32_t lineSpeed = 0;
  BoundedText<35> userName;
  BoundedText<35> userAlias;
  std::int32_t secondsLeft = 0;
  std::uint8_t graphicsMode = 0;
  // 1 to 255 as given; 0 when the file does not say.
  std::uint8_t node = 0;
};

// The reader, fed the file a piece at a time so that no file, however long,
// is ever held whole. Lines are kept only up to what a field can use.
class Door32SysParser {
 public:
  void Feed(std::string_view bytes);
  // The record once every piece is in, or why it cannot be read.
  platform::Result<Door32Sys> Finish();

  static constexpr std::size_t kLineLimit = 80;

 private:
  void EndLine();

  std::string line_;
  bool overlong_ = false;
  bool afterCarriageReturn_ = false;
  bool ended_ = false;
  int lineNumber_ = 0;
  std::string fields_[11];
  bool overlongField_[11] = {};
};

platform::Result<Door32Sys> ParseDoor32Sys(std::string_view bytes);

// Reads DOOR32.SYS from a drop directory (a DOS-style name, any case), or
// says why it is missing, unreadable or malformed.
platform::Result<Door32Sys> ReadDoor32Sys(std::string_view directory);

// Puts the caller, the speed, the time and the emulation in the session
// record, as ReadDropFile does for DORINFO1.DEF.
void TakeDoor32Sys(const Door32Sys& file);

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/text.h"
#include "platform/base/result.h"

// DOOR.SYS, the 52-line drop file nearly every BBS writes: one value a line.
// The lines read are 1 (the port, COM0: for a local session), 2 (the speed),
// 4 (the node), 10 (the caller's name), 18 (seconds left), 19 (minutes left,
// when line 18 says nothing), 20 (the screen: GR for ANSI), 21 (the page
// length, the caller's screen height) and 36 (the alias); every other line
// is passed over. Lines end in CR LF, LF or CR; 1Ah ends the file.

struct DoorSys {
  // 0 for a local session, else the COM port's number.
  std::int32_t comPort = 0;
  std::int32_t baudRate = 0;
  BoundedText<35> userName;
  BoundedText<35> userAlias;
  std::int32_t secondsLeft = 0;
  std::uint8_t graphicsMode = 0;
  // 1 to 255 as given; 0 when the file does not say.
  std::uint8_t node = 0;
  // The page length, 1 to kMostRows; 0 when the file does not say.
  std::int32_t screenHeight = 0;
  static constexpr std::int32_t kMostRows = 255;
};

// The reader, fed the file a piece at a time so that no file, however long,
// is ever held whole. Each line is kept only up to what a field can use.
class DoorSysParser {
 public:
  void Feed(std::string_view bytes);
  // The record once every piece is in, or why it cannot be read.
  platform::Result<DoorSys> Finish();

  static constexpr std::size_t kLineLimit = 80;
  static constexpr int kLinesRead = 36;

 private:
  void EndLine();

  std::string line_;
  bool overlong_ = false;
  bool afterCarriageReturn_ = false;
  bool ended_ = false;
  int lineNumber_ = 0;  // lines ended so far
  std::string lines_[kLinesRead];
  bool overlongLine_[kLinesRead] = {};
};

platform::Result<DoorSys> ParseDoorSys(std::string_view bytes);

// Reads DOOR.SYS from a drop directory (a DOS-style name, any case), or says
// why it is missing, unreadable or malformed.
platform::Result<DoorSys> ReadDoorSys(std::string_view directory);

// Puts the caller, the port, the speed, the time, the emulation and the
// screen height (when given) in the session record, as ReadDropFile does for
// DORINFO1.DEF.
void TakeDoorSys(const DoorSys& file);

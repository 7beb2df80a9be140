#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/drop_files/drop_fields.h"
#include "door/text.h"
#include "platform/base/result.h"

// CHAIN.TXT, the drop file of WWIV's chains, which Synchronet and several
// Linux BBSes write too: one value a line. The lines read are 2 (the alias),
// 3 (the real name), 9 and 10 (the screen's columns and rows), 14 (1 for
// ANSI), 16 (the seconds left, which some BBSes write with decimals) and 21
// (the speed, or KB for a local session); every other line is passed over.
// The file names no node. Lines end in CR LF, LF or CR; 1Ah ends the file.

struct ChainTxt {
  // 0 for a local session.
  std::int32_t baudRate = 0;
  BoundedText<35> userName;
  BoundedText<35> userAlias;
  std::int32_t secondsLeft = 0;
  std::uint8_t graphicsMode = 0;
  // The caller's screen; 0 when the file does not say.
  int screenWidth = 0;
  int screenHeight = 0;
};

// The reader, fed the file a piece at a time; it keeps only the lines it
// reads, each up to what a field can use.
class ChainTxtParser {
 public:
  void Feed(std::string_view bytes) { lines_.Feed(bytes); }
  // The record once every piece is in, or why it cannot be read.
  platform::Result<ChainTxt> Finish();

  static constexpr std::size_t kLineLimit = 80;
  static constexpr int kLinesRead = 21;

 private:
  DropLines lines_{kLinesRead, kLineLimit};
};

platform::Result<ChainTxt> ParseChainTxt(std::string_view bytes);

// Reads CHAIN.TXT from a drop directory (a DOS-style name, any case), or
// says why it is missing, unreadable or malformed.
platform::Result<ChainTxt> ReadChainTxt(std::string_view directory);

// Puts the caller, the speed, the time, the emulation and the screen in the
// session record, as ReadDropFile does for DORINFO1.DEF.
void TakeChainTxt(const ChainTxt& file);

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/drop_files/drop_fields.h"
#include "door/drop_files/drop_text.h"
#include "platform/base/result.h"

// CHAIN.TXT, the drop file of WWIV's chains, which Synchronet and several
// Linux BBSes write too: one value a line. The lines read are 2 (the alias),
// 3 (the real name), 9 and 10 (the screen's columns and rows), 14 (1 for
// ANSI), 16 (the seconds left, which some BBSes write with decimals) and 21
// (the speed, or KB for a local session); every other line is passed over.
// The file names no node. Lines end in CR LF, LF or CR; 1Ah ends the file.

struct ChainTxt : DropCaller {
  static constexpr DropTextLayout kLayout{"CHAIN.TXT", 21, 80};
  static platform::Result<ChainTxt> FromLines(const DropLines& lines);
};

using ChainTxtParser = DropTextParser<ChainTxt>;

inline constexpr auto ParseChainTxt = ParseDropText<ChainTxt>;

// Reads CHAIN.TXT from a drop directory (a DOS-style name, any case), or
// says why it is missing, unreadable or malformed.
inline constexpr auto ReadChainTxt = ReadDropTextIn<ChainTxt>;

// Puts the caller, the speed, the time, the emulation and the screen in the
// session record, as ReadDropFile does for DORINFO1.DEF.
void TakeChainTxt(const ChainTxt& file);

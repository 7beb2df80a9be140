#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codec {

// Text from outside (an argument, a file name, a field of a file) quoted in a
// message for a terminal, made harmless: a control character there would act
// on the terminal instead of showing what was typed. Control bytes become
// C escapes (\e, \a, \b, \t, \n, \v, \f, \r) or \xNN, DEL and the C1
// controls too; a byte that is no part of well-formed UTF-8 becomes \xNN.
// Everything else, accented letters included, stays as it is. Backslashes are
// left alone, so a DOS path reads as it was written.
std::string EscapeControls(std::string_view text);

// The escape of one control byte (below 20h, or 7Fh), as EscapeControls
// writes it.
void AppendControlEscape(std::string& out, std::uint8_t byte);

// Code page 437 text (a line of the sysop's screen, a name from a BBS file)
// for the same terminal: UTF-8, each control byte escaped as above instead of
// shown as the PC's glyph for it.
std::string EscapeControlsCp437(std::string_view cp437);

inline bool IsControlByte(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace codec

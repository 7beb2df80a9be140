#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

// The Unicode character that code page 437 shows for a byte (the glyph set of
// the PC text screen, control codes included; 00h shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);
std::string Cp437ToUtf8(std::string_view bytes);
// For writing screen texts in readable source: ASCII stays, and every other
// character that code page 437 has from 80h up becomes its byte; the rest
// become '?'. The glyphs of the control bytes are never produced, so a text
// written this way cannot carry a control code.
std::string Cp437(std::string_view utf8);
// A door's UTF-8 text in code page 437, by one stated rule: ASCII, control
// codes included, stays as it is; a character the code page shows from 80h up
// becomes its byte; a character it lacks becomes its stand-in (a Latin letter
// its letter without the accent, typographic quotes and dashes their ASCII
// forms, the ellipsis "...") or, with none, '?'; and each piece of malformed
// UTF-8 becomes one '?'. The glyphs of the control bytes are never produced.
std::string Utf8ToCp437(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t code);

}  // namespace codepage

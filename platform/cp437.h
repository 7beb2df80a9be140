#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character that code page 437 shows for a byte (the glyph set of
// the PC text screen, control codes included; 00h shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);
std::string Cp437ToUtf8(std::string_view bytes);
// For writing screen texts in readable source: every character of the UTF-8
// text that code page 437 has becomes its byte; others become '?'.
std::string Cp437(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t code);

}  // namespace platform

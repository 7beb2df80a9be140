#include <cstdint>
#include <string>
#include <string_view>

#include "codepage/cp437.h"
#include "door/door.h"
#include "kit/sysop_notes.h"
#include "platform/seam/system_log.h"

namespace {

// The length of the well-formed UTF-8 character at the start of text, or 0.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t length = static_cast<std::uint8_t>(text.front()) < 0x80 ? 1 : Utf8Length(text);
    if (length == 0) {
      out += codepage::Cp437ToUtf8(text.substr(0, 1));
      length = 1;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace

void DoorLog(std::string_view text) {
  std::string line = codepage::Cp437ToUtf8(DoorState.ProgramName.str());
  line += ": ";
  line += AsUtf8(text);
  platform::LogForSysop(line);
}

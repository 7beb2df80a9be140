/*
 * Turns raw text into UTF-8 that shows control bytes as visible escapes. Both entry points walk
 * their input once and append to a fresh string, sharing AppendControlEscape for control bytes;
 * one maps the remaining bytes from code page 437, the other checks them as UTF-8 and copies whole
 * characters through. Since a backslash in the input is not doubled, the result is for reading and
 * cannot be decoded back.
 */
#include "codec/escape.h"

#include "codepage/cp437.h"

namespace codec {
namespace {

void AppendHex(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

// The length of the well-formed UTF-8 character at `at`, or 0 when the bytes
// there are not one (overlong forms, surrogates and codes past 10FFFFh
// included).
std::size_t CharacterLength(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t length;
  // The smallest code that needs this length; C0 AF decodes to 2Fh, below 80h, and so is refused
  // as overlong.
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    least = 0x80;
    code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    least = 0x800;
    code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    least = 0x10000;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // `at` must lie inside the text, or this unsigned subtraction would wrap.
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 2h, 82h, 20ACh. On a 0 return `code` may
    // hold a partial value.
    code = (code << 6) | (next & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void AppendControlEscape(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case 0x07:
      out += "\\a";
      return;
    case 0x08:
      out += "\\b";
      return;
    case 0x09:
      out += "\\t";
      return;
    case 0x0A:
      out += "\\n";
      return;
    case 0x0B:
      out += "\\v";
      return;
    case 0x0C:
      out += "\\f";
      return;
    case 0x0D:
      out += "\\r";
      return;
    case 0x1B:
      out += "\\e";
      return;
    default:
      AppendHex(out, byte);
  }
}

std::string EscapeControlsCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (IsControlByte(byte)) {
      AppendControlEscape(out, byte);
    } else {
      codepage::AppendUtf8(out, codepage::Cp437ToUnicode(byte));
    }
  }
  return out;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte < 0x80) {
      if (IsControlByte(byte)) {
        AppendControlEscape(out, byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++at;
      continue;
    }
    char32_t code = 0;
    std::size_t length = CharacterLength(text, at, code);
    if (length == 0) {
      // Only one byte is consumed, so a valid character right after a broken lead survives: E2 41
      // gives \xE2 and then A.
      AppendHex(out, byte);
      ++at;
      continue;
    }
    // A C1 control (such as 9Bh, a one-byte CSI) acts on some terminals.
    const bool control = code >= 0x80 && code <= 0x9F;
    // The escape shows the encoded bytes, not the code: U+009B comes out as \xC2\x9B.
    for (std::size_t k = 0; k < length; ++k) {
      const auto part = static_cast<std::uint8_t>(text[at + k]);
      if (control) {
        AppendHex(out, part);
      } else {
        out.push_back(static_cast<char>(part));
      }
    }
    at += length;
  }
  return out;
}

}  // namespace codec

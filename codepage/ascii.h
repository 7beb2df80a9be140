#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

// Letter case as the BBS compares names: only the 26 ASCII letters have a
// case; code page 437's own letters (80h up) and every other byte stay as
// they are, whatever the locale says.
constexpr bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
// A key's byte, as the kit's prompts and menus take a letter in either case.
constexpr std::uint8_t AsciiUpper(std::uint8_t c) {
  return static_cast<std::uint8_t>(AsciiUpper(static_cast<char>(c)));
}
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool SameLettersIgnoringCase(std::string_view a, std::string_view b);

}  // namespace codepage

// A door's UTF-8 text as code page 437, by the rule the kit states.

#include "codepage/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::string utf8;
  std::string cp437;
};

TEST(Utf8ToCp437, KeepsWhatTheCodePageHasAndReplacesTheRestByOneRule) {
  const std::vector<Case> cases = {
      {"ASCII", "Hello, World!", "Hello, World!"},
      {"control codes stay the door's own", "a\r\n\a\x1B[0m\t", "a\r\n\a\x1B[0m\t"},
      {"accents the PC has", "Café Müller ÿ", "Caf\x82 M\x81ller \x98"},
      {"box drawing and shades", "┌─┐│└┘ ░▒▓█ ═║╔",
       "\xDA\xC4\xBF\xB3\xC0\xD9 \xB0\xB1\xB2\xDB \xCD\xBA\xC9"},
      {"Greek and symbols it has", "αßπΣ ±≥≤÷≈°·√ⁿ²■",
       "\xE0\xE1\xE3\xE4 \xF1\xF2\xF3\xF6\xF7\xF8\xFA\xFB\xFC\xFD\xFE"},
      {"the no-break space", "a\u00A0b",
       "a\xFF"
       "b"},
      {"letters it lacks lose their accent", "ÀÁÂÃÈÊËÌÍÎÏÒÓÔÕØÙÚÛÝ ãõøýðÐ",
       "AAAAEEEIIIIOOOOOUUUY aoo"
       "ydD"},
      {"Latin Extended-A", "Łódź Šťastný Ğ ő ž ſ",
       "L\xA2"
       "dz St"
       "astn"
       "y G o z s"},
      {"typographic punctuation", "‘a’ “b” – — … •", "'a' \"b\" - - ... \xF9"},
      {"stand-ins of more than one letter", "© ® ™ € Œ", "(C) (R) TM EUR OE"},
      {"a character with no stand-in", "日本 ☃ 😀", "?? ? ?"},
      {"the PC's glyphs for control bytes are never made", "☺♥♦♣♠→←", "???????"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"a lead byte cut short by ASCII",
       "a\xE2\x94"
       "b",
       "a?b"},
      {"a lead byte at the end", "a\xC3", "a?"},
      {"an overlong form of '/'", "\xC0\xAF", "??"},
      {"an overlong three-byte form is one piece", "\xE0\x80\xAF", "?"},
      {"a surrogate", "\xED\xA0\x80", "?"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
      {"invalid lead bytes", "\xF8\xFF\xFE", "???"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codepage::Utf8ToCp437(c.utf8), c.cp437) << c.what;
  }
}

TEST(Utf8ToCp437, EveryCharacterTheCodePageShowsFrom80hUpComesBackAsItsByte) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(codepage::Utf8ToCp437(codepage::Cp437ToUtf8(one)), one) << byte;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/door.h"

namespace {

TEST(TextToInt, ReadsSignedDecimalAndHexadecimalNumbers) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {"123", 123},
      {"0", 0},
      {"007", 7},
      {"+7", 7},
      {"-45", -45},
      {"  12", 12},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"00000000000000000002147483647", INT32_MAX},
      {"$ff", 255},
      {"$FF", 255},
      {"$7fffffff", INT32_MAX},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$00000001", 1},
      {"+$10", 16},
      // A sign before a hexadecimal pattern negates the pattern, wrapping.
      {"-$10", -16},
      {"-$80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(TextToInt, GivesZeroForWhatIsNotAWholeNumber) {
  const std::vector<std::string> texts = {
      "",     " ",   "-",   "+",   "12x",  "12 ",        "1.5",         "5-",
      "--5",  "+-5", "- 5", "\t5", "0x10", "2147483648", "-2147483649", "99999999999999999999",
      "$",    "-$",  "$ 5", "$-5", "$G",   "$1G",        "$123456789",  "$000000001",
      "$FF ",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(TextToInt(text), 0) << '"' << text << '"';
  }
}

TEST(ProperCase, CapitalisesTheFirstLetterOfEachWord) {
  struct Case {
    std::string text;
    std::string proper;
  };
  const std::vector<Case> cases = {
      {"3RD AVE", "3rd Ave"},
      {"MCDONALD", "Mcdonald"},
      {"o'brien", "O'Brien"},
      {"mary-ann", "Mary-Ann"},
      {"  two  ", "  Two  "},
      {"", ""},
      {"x", "X"},
      {"J.R.R. TOLKIEN", "J.R.R. Tolkien"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProperCase(c.text), c.proper) << '"' << c.text << '"';
  }
}

TEST(ProperCase, StartsAWordAfterEachSeparatorOnly) {
  struct Case {
    char character;
    bool separates;
  };
  // Both ends of every separator range, and the characters just outside them.
  const std::vector<Case> cases = {
      {'\x1F', false}, {' ', true},     {'/', true},     {'0', false},    {'9', false},
      {':', true},     {'@', true},     {'A', false},    {'Z', false},    {'[', true},
      {'`', true},     {'a', false},    {'z', false},    {'{', true},     {'}', true},
      {'~', false},    {'\x7F', false}, {'\x80', false}, {'\xFF', false},
  };
  for (const Case& c : cases) {
    std::string text = std::string(1, c.character) + "x";
    EXPECT_EQ(ProperCase(text)[1], c.separates ? 'X' : 'x')
        << "after character " << static_cast<int>(static_cast<unsigned char>(c.character));
  }
}

}  // namespace

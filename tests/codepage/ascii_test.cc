// Letter case as the BBS compares names: the ASCII letters alone.

#include "codepage/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct ByteCase {
  const char* what;
  char byte;
  char upper;
  char lower;
  bool letter;
};

TEST(AsciiCase, ChangesTheTwentySixLettersAndNoOtherByte) {
  const std::vector<ByteCase> cases = {
      {"the first capital", 'A', 'A', 'a', true},
      {"the last capital", 'Z', 'Z', 'z', true},
      {"the first small letter", 'a', 'A', 'a', true},
      {"the last small letter", 'z', 'Z', 'z', true},
      {"the byte before A", '@', '@', '@', false},
      {"the byte after Z", '[', '[', '[', false},
      {"the byte before a", '`', '`', '`', false},
      {"the byte after z", '{', '{', '{', false},
      {"a digit, which a bit mask would turn into a control", '1', '1', '1', false},
      {"the zero byte", '\0', '\0', '\0', false},
      {"code page 437's small u with diaeresis", '\x81', '\x81', '\x81', false},
      {"code page 437's capital U with diaeresis", '\x9A', '\x9A', '\x9A', false},
      {"Latin-1's small a with acute, which a locale might fold", '\xE1', '\xE1', '\xE1', false},
      {"Latin-1's capital A with acute", '\xC1', '\xC1', '\xC1', false},
      {"the last byte", '\xFF', '\xFF', '\xFF', false},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codepage::AsciiUpper(c.byte), c.upper);
    EXPECT_EQ(codepage::AsciiLower(c.byte), c.lower);
    EXPECT_EQ(codepage::IsAsciiLetter(c.byte), c.letter);
    EXPECT_EQ(codepage::AsciiUpper(static_cast<std::uint8_t>(c.byte)),
              static_cast<std::uint8_t>(c.upper));
  }
}

TEST(AsciiCase, FoldsWholeTextsByteByByte) {
  const std::string mixed = "Jamie O'Neil \x81\x9A [x] {Y} @`\x00z";
  EXPECT_EQ(codepage::AsciiUpper(std::string_view(mixed.data(), mixed.size())),
            std::string("JAMIE O'NEIL \x81\x9A [X] {Y} @`\x00Z", mixed.size()));
  EXPECT_EQ(codepage::AsciiLower(std::string_view(mixed.data(), mixed.size())),
            std::string("jamie o'neil \x81\x9A [x] {y} @`\x00z", mixed.size()));
  EXPECT_EQ(codepage::AsciiUpper(""), "");
}

struct NameCase {
  const char* what;
  const char* a;
  const char* b;
  bool same;
};

TEST(AsciiCase, NamesAreTheSameWhenOnlyTheLettersCaseDiffers) {
  const std::vector<NameCase> cases = {
      {"letters in either case", "ExitInfo.BBS", "EXITINFO.bbs", true},
      {"the same bytes", "node1", "node1", true},
      {"two empty names", "", "", true},
      {"one name longer", "LASTCALL.BBS", "LASTCALL.BBS~", false},
      {"a prefix only", "DORINFO1", "DORINFO1.DEF", false},
      {"brackets a bit mask would fold into braces", "[1]", "{1}", false},
      {"the at sign and the backtick", "@", "`", false},
      {"code page 437's small and capital u with diaeresis", "M\x81LLER", "M\x9ALLER", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codepage::SameLettersIgnoringCase(c.a, c.b), c.same);
    EXPECT_EQ(codepage::SameLettersIgnoringCase(c.b, c.a), c.same);
  }
}

}  // namespace

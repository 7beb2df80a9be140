/*
 * Checks the escaping that makes control bytes visible before text is shown: they become backslash
 * escapes, while printable ASCII and well-formed UTF-8 stay. A table covers the kinds of input, a
 * sweep takes in all 256 byte values, and the last test holds EscapeControls and
 * AppendControlEscape to the same result for single bytes.
 */
#include "codec/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EscapeControls, ShowsEveryControlByteAndLeavesTextAsItWas) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The malformed rows are an overlong slash (C0 AF), a surrogate (ED A0 80) and a code point past
  // U+10FFFF (F4 90 80 80). Some literals are split because a hex escape would otherwise swallow
  // the digits that follow it.
  const std::vector<Case> cases = {
      {"HeaderTitle=Today", "HeaderTitle=Today"},
      {"HeaderTitle=\x1B]2;INJECTED\a", "HeaderTitle=\\e]2;INJECTED\\a"},
      {"\b\t\n\v\f\r", "\\b\\t\\n\\v\\f\\r"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x01\x1A\x1F", "\\x01\\x1A\\x1F"},
      {"del\x7F", "del\\x7F"},
      // Backslashes stay, so a DOS path reads as written.
      {"C:\\RA\\LASTCALL.BBS", "C:\\RA\\LASTCALL.BBS"},
      {"\\e is typed, \x1B is not", "\\e is typed, \\e is not"},
      // Well-formed UTF-8 stays; C1 controls, encoded or bare, do not.
      {"Caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"\xC2\x85 \xC2\xA0", "\\xC2\\x85 \xC2\xA0"},
      {"\x9B"
       "2J",
       "\\x9B2J"},
      // Bytes that are no part of a well-formed character, one by one.
      {"\xC3", "\\xC3"},
      {"\xC3(", "\\xC3("},
      {"\xE2\x94", "\\xE2\\x94"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codec::EscapeControls(c.text), c.shown) << c.shown;
  }
}

TEST(EscapeControls, LeavesNoByteATerminalWouldActOn) {
  std::string every;
  // In rising order no lead byte is followed by a continuation byte, so nothing from 0x80 up forms
  // a character and the whole result must be printable ASCII.
  for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
  for (char c : codec::EscapeControls(every)) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte} << " passed";
  }
}

TEST(EscapeControls, EscapesOneByteOfOtherCodePagesTheSameWay) {
  struct Case {
    unsigned char byte;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {0x1B, "\\e"}, {0x07, "\\a"}, {0x00, "\\x00"}, {0x7F, "\\x7F"}, {0x0A, "\\n"}};
  for (const Case& c : cases) {
    // The x already there shows that the escape is appended and replaces nothing.
    std::string out = "x";
    codec::AppendControlEscape(out, c.byte);
    EXPECT_EQ(out, "x" + c.shown);
    EXPECT_EQ(codec::EscapeControls(std::string(1, static_cast<char>(c.byte))), c.shown);
  }
}

}  // namespace

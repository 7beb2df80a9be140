// Where a caller's terminal stands in its escape codes after some bytes.

#include "page/escape_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EscapeReader, KnowsWhenTheBytesEndInsideAnEscapeCode) {
  struct Case {
    const char* what;
    std::string bytes;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"text", "plain text\r\n", false},
      {"an escape alone", "text\x1B", true},
      {"a sequence begun", "\x1B[", true},
      {"a sequence with parameters", "\x1B[1;3", true},
      {"a sequence with a thousand", "\x1B[" + std::string(2000, ';'), true},
      {"a sequence ended", "\x1B[1;31m", false},
      {"a control inside a sequence", "\x1B[1\r\n", true},
      {"an intermediate", "\x1B(", true},
      {"an intermediate ended", "\x1B(B", false},
      {"a title begun", "\x1B]0;Title", true},
      {"a title with the first half of ST", "\x1B]0;Title\x1B", true},
      {"a title ended by BEL", "\x1B]0;Title\x07", false},
      {"a title ended by ST", "\x1B]0;Title\x1B\\", false},
      {"a title ended by a new sequence", "\x1B]0;Title\x1B[1", true},
      {"a DCS begun", "\x1BPq", true},
      {"a sequence cancelled", "\x1B[1;3\x18", false},
      {"a sequence with a rubout and a high byte ended", "\x1B[1\x7F\xC4m", false},
      {"a private sequence ended", "\x1B[?7h", false},
      {"a sequence ended and another begun", "\x1B[0m\x1B[1;3", true},
      {"a control before the final byte", "\x1B[1;3\x07m", false},
      {"a string substituted", "\x1B_apc\x1A", false},
      {"a two-byte escape",
       "\x1B"
       "7",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page::EscapeReader reader;
    for (char b : c.bytes) reader.Take(static_cast<std::uint8_t>(b));
    EXPECT_EQ(reader.Inside(), c.inside);
    // Following the bytes without their meaning ends in the same place,
    // whole or cut anywhere.
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      SCOPED_TRACE(piece);
      page::EscapeReader follower;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        follower.Follow(std::string_view(c.bytes).substr(at, piece));
      }
      EXPECT_EQ(follower.Inside(), c.inside);
    }
  }
}

TEST(EscapeReader, KeepsSixteenParametersWithTheirDefaults) {
  page::EscapeReader reader;
  const std::string sequence =
      "\x1B[;2;;" + std::string(20, '9') + ";5;6;7;8;9;10;11;12;13;14;15;16;17;18H";
  page::EscapeReader::Step last = page::EscapeReader::Step::kText;
  for (char b : sequence) last = reader.Take(static_cast<std::uint8_t>(b));
  EXPECT_EQ(last, page::EscapeReader::Step::kSequence);
  EXPECT_EQ(reader.Final(), 'H');
  EXPECT_FALSE(reader.Private());
  EXPECT_EQ(reader.Count(), 16u);
  EXPECT_EQ(reader.Parameter(0, -7), -7) << "left out: the default";
  EXPECT_EQ(reader.Parameter(1, -7), 2);
  EXPECT_EQ(reader.Parameter(2, -7), -7);
  EXPECT_EQ(reader.Parameter(3, -7), 9999) << "a huge number stops at the largest";
  EXPECT_EQ(reader.Parameter(15, -7), 16);
  EXPECT_EQ(reader.Parameter(16, -7), -7) << "the seventeenth was dropped";
}

TEST(EscapeReader, PrivateAndIntermediateSequencesAreMarked) {
  for (const std::string sequence : {"\x1B[?25h", "\x1B[>c", "\x1B[1 q", "\x1B[=1h"}) {
    SCOPED_TRACE(sequence.substr(1));
    page::EscapeReader reader;
    for (char b : sequence) reader.Take(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(reader.Private());
    EXPECT_FALSE(reader.Inside());
  }
}

}  // namespace

/*
 * Checks how drop-file bytes are split into lines. DropLineEnds sorts one byte at a time into
 * text, line end, file end or a swallowed LF, remembering a CR between calls; DropLines keeps a
 * limited number of lines of limited length and still counts the rest. The bytes may arrive in
 * pieces of any size, and Finish closes a last line that has no line end.
 */
#include "door/drop_files/drop_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The lines the bytes make, fed in pieces of `cut` bytes.
std::vector<std::string> LinesOf(std::string_view bytes, bool lineFeedEndsALine, std::size_t cut) {
  // Starts with one empty line, so bytes that stop right after a line end give an empty last
  // entry.
  std::vector<std::string> lines(1);
  // Lives across the pieces, so an LF that opens one piece is still swallowed after a CR that
  // closed the piece before.
  DropLineEnds ends(lineFeedEndsALine);
  for (std::size_t at = 0; at < bytes.size(); at += cut) {
    for (char c : bytes.substr(at, cut)) {
      switch (ends.Take(c)) {
        case DropLineEnds::Byte::kText:
          lines.back() += c;
          break;
        case DropLineEnds::Byte::kLineEnd:
          lines.emplace_back();
          break;
        // The loop does not stop here, so Take itself must give no more text or line ends after
        // the 1Ah.
        case DropLineEnds::Byte::kFileEnd:
        case DropLineEnds::Byte::kSwallowed:
          break;
      }
    }
  }
  return lines;
}

TEST(DropLineEnds, EndLinesOnCarriageReturnsAndOnLineFeedsWhereTheFormatDoes) {
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<std::string> withLineFeeds;
    std::vector<std::string> carriageReturnsOnly;
  };
  // Where an LF does not end lines, it is dropped right after a CR and is text anywhere else: the
  // second LF of CR LF LF becomes the first character of "b"'s line.
  const std::vector<Case> cases = {
      {"CR LF", "a\r\nb", {"a", "b"}, {"a", "b"}},
      {"LF alone", "a\nb", {"a", "b"}, {"a\nb"}},
      {"CR alone", "a\rb", {"a", "b"}, {"a", "b"}},
      {"only one LF after a CR is swallowed", "a\r\n\nb", {"a", "", "b"}, {"a", "\nb"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"LF CR", "a\n\rb", {"a", "", "b"}, {"a\n", "b"}},
      {"1Ah ends the file", "a\r\nb\x1A\r\nc", {"a", "b"}, {"a", "b"}},
      {"1Ah right after a CR", "a\r\x1A\nc", {"a", ""}, {"a", ""}},
  };
  for (const Case& c : cases) {
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, c.bytes.size()}) {
      SCOPED_TRACE(c.what + ", in pieces of " + std::to_string(cut));
      EXPECT_EQ(LinesOf(c.bytes, true, cut), c.withLineFeeds);
      EXPECT_EQ(LinesOf(c.bytes, false, cut), c.carriageReturnsOnly);
    }
  }
}

TEST(DropLines, KeepTheFirstLinesUpToTheLimitAndCountTheRest) {
  DropLines lines(2, 4);
  lines.Feed("12345\r\n 42 \r\nthird\r\nfourth");
  lines.Finish();
  EXPECT_EQ(lines.Count(), 4) << "the last line has no line end";
  EXPECT_EQ(lines.Text(1), "1234");
  EXPECT_TRUE(lines.Overlong(1));
  EXPECT_EQ(lines.Number(1), std::nullopt) << "a number cut short is no number";
  EXPECT_EQ(lines.Text(2), " 42 ");
  EXPECT_FALSE(lines.Overlong(2));
  EXPECT_EQ(lines.Number(2), 42);
  EXPECT_EQ(lines.Digits(2), 42);
  // Given tells a line that was there but not kept from one the file never had; Text gives "" for
  // the former.
  EXPECT_TRUE(lines.Given(3));
  EXPECT_EQ(lines.Text(3), "") << "a line past those kept is empty";
  EXPECT_FALSE(lines.Given(5));
  EXPECT_EQ(lines.Number(5), std::nullopt);
}

TEST(DropLines, TakeNothingAfterTheFileHasEnded) {
  DropLines ended(3, 80);
  ended.Feed("1\r\n2\x1A");
  ended.Feed("\r\n3\r\n");
  ended.Finish();
  EXPECT_EQ(ended.Count(), 2);
  EXPECT_EQ(ended.Number(2), 2);

  DropLines finished(3, 80);
  finished.Feed("-7");
  finished.Finish();
  // After Finish a later Feed is ignored too, so the count stays 1.
  finished.Feed("\r\n8\r\n");
  EXPECT_EQ(finished.Count(), 1);
  EXPECT_EQ(finished.Number(1), -7);
  EXPECT_EQ(finished.Digits(1), std::nullopt);
}

}  // namespace

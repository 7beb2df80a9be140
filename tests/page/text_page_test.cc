#include "page/text_page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using page::TextPage;

constexpr std::uint8_t kGrey = 0x07;
constexpr std::uint8_t kYellowOnBlue = 0x1E;
constexpr std::uint8_t kBlinkingLightRedOnBlack = 0x8C;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr char kHorizontalLine = '\xC4';
constexpr char kVerticalLine = '\xB3';

// A page whose every row starts with its own number, so a moved row shows.
TextPage NumberedPage() {
  TextPage page;
  for (int row = 1; row <= TextPage::kRows; ++row) {
    page.PutText(1, row, "row " + std::to_string(row), kGrey);
  }
  return page;
}

// ---------------------------------------------------------------------------
// Writing at the cursor

TEST(TextPageWrite, StoresEachByteAtTheCursorInTheCurrentAttributeAndMovesOn) {
  TextPage page;
  page.GotoXY(10, 3);
  page.SetAttribute(kYellowOnBlue);
  page.Write("Hi");

  EXPECT_EQ(page.At(10, 3).character, 'H');
  EXPECT_EQ(page.At(11, 3).character, 'i');
  EXPECT_EQ(page.At(10, 3).attribute, kYellowOnBlue);
  EXPECT_EQ(page.At(12, 3).attribute, kGrey) << "the cell after the text is untouched";
  EXPECT_EQ(page.WhereX(), 12);
  EXPECT_EQ(page.WhereY(), 3);
}

TEST(TextPageWrite, WrapsToTheNextRowAfterColumn80) {
  TextPage page;
  page.GotoXY(79, 2);
  page.Write("abc");

  EXPECT_EQ(page.At(79, 2).character, 'a');
  EXPECT_EQ(page.At(80, 2).character, 'b');
  EXPECT_EQ(page.At(1, 3).character, 'c');
  EXPECT_EQ(page.WhereX(), 2);
  EXPECT_EQ(page.WhereY(), 3);
}

// A long text written at once stores the same cells, bells and cursor as its
// bytes written one by one: glyphs below 20h that are no controls, bytes above
// 7Fh, controls at every place within eight bytes and runs over the right edge.
TEST(TextPageWrite, ATextAtOnceLeavesThePageAsItsBytesOneByOne) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  std::vector<std::string> texts = {
      "abcdefghijklmnopqrstuvwxyz0123456789",
      std::string("\x01\x02\x03\x04\x05\x06\x0B\x0C\x0E\x0F\x10\x00\x7F\x80\x8D\xFF", 16),
      std::string(200, kHorizontalLine),
      "abcd",
      "ab\ncd",
      "abc\a",
      "\bxyz",
      "abcdefg",
      everyByte,
  };
  for (std::size_t at = 0; at < 9; ++at) {
    for (std::uint8_t control : {kBell, kBackspace, kLineFeed, kCarriageReturn}) {
      std::string text(19, 'x');
      text[at] = static_cast<char>(control);
      text[at + 9] = static_cast<char>(control);
      texts.push_back(text);
    }
  }
  for (const std::string& text : texts) {
    for (int column : {1, 5, 73, 76, 80}) {
      SCOPED_TRACE(testing::Message() << "column " << column << ", text of " << text.size());
      TextPage atOnce = NumberedPage(), oneByOne = NumberedPage();
      for (TextPage* page : {&atOnce, &oneByOne}) {
        page->SetWindow(2, 24);
        page->GotoXY(column, 22);
        page->SetAttribute(kBlinkingLightRedOnBlack);
      }
      atOnce.Write(text);
      for (char byte : text) oneByOne.Write(static_cast<std::uint8_t>(byte));
      for (int row = 1; row <= TextPage::kRows; ++row) {
        for (int cell = 1; cell <= TextPage::kColumns; ++cell) {
          ASSERT_EQ(atOnce.At(cell, row).character, oneByOne.At(cell, row).character)
              << cell << "," << row;
          ASSERT_EQ(atOnce.At(cell, row).attribute, oneByOne.At(cell, row).attribute)
              << cell << "," << row;
        }
      }
      EXPECT_EQ(atOnce.WhereX(), oneByOne.WhereX());
      EXPECT_EQ(atOnce.WhereY(), oneByOne.WhereY());
      EXPECT_EQ(atOnce.Bells(), oneByOne.Bells());
    }
  }
}

TEST(TextPageWrite, ScrollsOnlyTheWindowWhenALineFeedLeavesItsBottom) {
  TextPage page = NumberedPage();
  page.SetWindow(1, 23);
  page.SetAttribute(kYellowOnBlue);
  page.GotoXY(5, 23);
  page.Write(kLineFeed);

  EXPECT_EQ(page.RowText(1), "row 2");
  EXPECT_EQ(page.RowText(22), "row 23");
  EXPECT_EQ(page.RowText(23), "") << "the new bottom row is blank";
  EXPECT_EQ(page.At(1, 23).attribute, kYellowOnBlue) << "and in the current attribute";
  EXPECT_EQ(page.RowText(24), "row 24") << "rows below the window stay put";
  EXPECT_EQ(page.RowText(25), "row 25");
  EXPECT_EQ(page.WhereX(), 5);
  EXPECT_EQ(page.WhereY(), 23);
}

TEST(TextPageWrite, ScrollsAWindowBelowTheTopWithoutTouchingTheRowsAbove) {
  TextPage page = NumberedPage();
  page.SetWindow(5, 10);
  page.GotoXY(80, 6);  // the last cell of the window: the wrap scrolls
  page.Write("xy");

  EXPECT_EQ(page.RowText(4), "row 4");
  EXPECT_EQ(page.RowText(5), "row 6");
  EXPECT_EQ(page.At(80, 9).character, 'x');
  EXPECT_EQ(page.RowText(10), "y");
  EXPECT_EQ(page.RowText(11), "row 11");
  EXPECT_EQ(page.WhereY(), 6);
}

TEST(TextPageWrite, ManyScrollsLeaveEveryRowInItsPlaceForLaterStoresAndClears) {
  struct Case {
    int top;
    int bottom;
    int scrolls;
  };
  for (const Case& c : std::vector<Case>{
           {1, 25, 30}, {1, 23, 7}, {5, 10, 3}, {5, 10, 40}, {25, 25, 2}, {2, 24, 100}}) {
    SCOPED_TRACE(::testing::Message() << c.top << "-" << c.bottom << " by " << c.scrolls);
    TextPage page = NumberedPage();
    page.SetWindow(c.top, c.bottom);
    page.GotoXY(1, c.bottom - c.top + 1);
    for (int i = 0; i < c.scrolls; ++i) page.Write(kLineFeed);
    for (int row = 1; row <= TextPage::kRows; ++row) {
      const bool inWindow = row >= c.top && row <= c.bottom;
      const int shows = inWindow ? row + c.scrolls : row;
      EXPECT_EQ(page.RowText(row),
                !inWindow || shows <= c.bottom ? "row " + std::to_string(shows) : std::string())
          << "row " << row;
    }
    // Stores running past column 80 go on in the row below on the screen.
    page.PutText(76, c.top, "abcdefgh", kYellowOnBlue);
    EXPECT_EQ(page.RowBytes(c.top).substr(75), "abcde");
    if (c.top < TextPage::kRows) {
      EXPECT_EQ(page.RowBytes(c.top + 1).substr(0, 3), "fgh");
      EXPECT_EQ(page.At(3, c.top + 1).attribute, kYellowOnBlue);
    }
    // A window set after the scrolls clears the rows the screen shows there.
    std::vector<std::string> before;
    for (int row = 1; row <= TextPage::kRows; ++row) before.push_back(page.RowText(row));
    page.SetWindow(3, 7);
    page.SetAttribute(kBlinkingLightRedOnBlack);
    page.ClearWindow();
    for (int row = 1; row <= TextPage::kRows; ++row) {
      const bool cleared = row >= 3 && row <= 7;
      EXPECT_EQ(page.RowText(row), cleared ? "" : before[static_cast<std::size_t>(row - 1)])
          << "row " << row;
      if (cleared) {
        EXPECT_EQ(page.At(80, row).attribute, kBlinkingLightRedOnBlack);
      }
    }
  }
}

TEST(TextPageWrite, CountsTheBellWithoutShowingItOrMoving) {
  TextPage page;
  page.Write("a");
  page.Write(kBell);
  page.Write(kBell);

  EXPECT_EQ(page.Bells(), 2);
  EXPECT_EQ(page.RowText(1), "a");
  EXPECT_EQ(page.WhereX(), 2);
}

TEST(TextPageWrite, WithoutBellsShowsTheSameTextButLeavesTheCountAsItWas) {
  TextPage page;
  page.Write(kBell);
  page.WriteWithoutBells("a\ab\r\nc\a");

  EXPECT_EQ(page.Bells(), 1);
  EXPECT_EQ(page.RowText(1), "ab");
  EXPECT_EQ(page.RowText(2), "c");
  EXPECT_EQ(page.WhereX(), 2);
}

struct ControlCase {
  const char* name;
  int startColumn;
  int startRow;
  std::uint8_t control;
  int column;
  int row;
};

void PrintTo(const ControlCase& c, std::ostream* out) {
  *out << c.name;
}

class TextPageControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(TextPageControl, MovesTheCursorWithinTheWindowAndStoresNothing) {
  const ControlCase& c = GetParam();
  TextPage page;
  page.SetWindow(3, 20);
  page.GotoXY(c.startColumn, c.startRow);
  page.Write(c.control);

  EXPECT_EQ(page.WhereX(), c.column);
  EXPECT_EQ(page.WhereY(), c.row);
  EXPECT_EQ(page.Dump(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, TextPageControl,
    ::testing::Values(ControlCase{"BackspaceGoesOneColumnBack", 10, 4, kBackspace, 9, 4},
                      ControlCase{"BackspaceStopsAtColumn1", 1, 4, kBackspace, 1, 4},
                      ControlCase{"CarriageReturnGoesToColumn1", 42, 7, kCarriageReturn, 1, 7},
                      ControlCase{"LineFeedGoesDownAndKeepsTheColumn", 42, 7, kLineFeed, 42, 8}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TextPageWrite, WriteLineEndsWithCarriageReturnAndLineFeed) {
  TextPage page;
  page.GotoXY(5, 1);
  page.WriteLine("one");
  page.WriteLine();

  EXPECT_EQ(page.RowText(1), "    one");
  EXPECT_EQ(page.WhereX(), 1);
  EXPECT_EQ(page.WhereY(), 3);
}

// ---------------------------------------------------------------------------
// Window and cursor

TEST(TextPageWindow, CursorPositionsCountFromTheWindowTop) {
  TextPage page;
  page.SetWindow(5, 10);
  page.GotoXY(3, 2);
  page.Write("*");

  EXPECT_EQ(page.At(3, 6).character, '*');
  EXPECT_EQ(page.WhereX(), 4);
  EXPECT_EQ(page.WhereY(), 2);
}

struct Position {
  const char* name;
  int column;
  int row;
};

void PrintTo(const Position& p, std::ostream* out) {
  *out << p.name;
}

class TextPageMoveOutsideWindow : public ::testing::TestWithParam<Position> {};

TEST_P(TextPageMoveOutsideWindow, IsIgnored) {
  TextPage page;
  page.SetWindow(1, 23);
  page.GotoXY(7, 9);
  page.GotoXY(GetParam().column, GetParam().row);

  EXPECT_EQ(page.WhereX(), 7);
  EXPECT_EQ(page.WhereY(), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TextPageMoveOutsideWindow,
    ::testing::Values(Position{"ColumnZero", 0, 1}, Position{"ColumnPastTheRight", 81, 1},
                      Position{"RowZero", 1, 0}, Position{"RowBelowTheWindow", 1, 24},
                      Position{"RowOfTheStatusBar", 1, 25}, Position{"BothNegative", -1, -1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TextPageWindow, SettingAWindowPutsTheCursorInItsTopLeftCorner) {
  TextPage page;
  page.GotoXY(40, 12);
  page.SetWindow(4, 23);

  EXPECT_EQ(page.WindowTop(), 4);
  EXPECT_EQ(page.WindowBottom(), 23);
  EXPECT_EQ(page.WhereX(), 1);
  EXPECT_EQ(page.WhereY(), 1);
  page.Write("+");
  EXPECT_EQ(page.At(1, 4).character, '+');
}

struct Window {
  const char* name;
  int top;
  int bottom;
};

void PrintTo(const Window& w, std::ostream* out) {
  *out << w.name;
}

class TextPageImpossibleWindow : public ::testing::TestWithParam<Window> {};

TEST_P(TextPageImpossibleWindow, IsIgnoredAndLeavesTheCursor) {
  TextPage page;
  page.SetWindow(2, 23);
  page.GotoXY(7, 9);
  page.SetWindow(GetParam().top, GetParam().bottom);

  EXPECT_EQ(page.WindowTop(), 2);
  EXPECT_EQ(page.WindowBottom(), 23);
  EXPECT_EQ(page.WhereX(), 7);
  EXPECT_EQ(page.WhereY(), 9);
}

INSTANTIATE_TEST_SUITE_P(Windows, TextPageImpossibleWindow,
                         ::testing::Values(Window{"TopAboveThePage", 0, 10},
                                           Window{"BottomBelowThePage", 5, 26},
                                           Window{"BottomAboveTheTop", 10, 9},
                                           Window{"BothBelowThePage", 26, 26}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TextPageWindow, ClearingFillsOnlyTheWindowInTheCurrentAttributeAndHomesTheCursor) {
  TextPage page = NumberedPage();
  page.SetWindow(3, 5);
  page.GotoXY(9, 2);
  page.SetAttribute(kYellowOnBlue);
  page.ClearWindow();

  EXPECT_EQ(page.RowText(2), "row 2");
  EXPECT_EQ(page.RowText(6), "row 6");
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(page.RowText(row), "") << "row " << row;
    EXPECT_EQ(page.At(1, row).attribute, kYellowOnBlue) << "row " << row;
    EXPECT_EQ(page.At(80, row).attribute, kYellowOnBlue) << "row " << row;
  }
  EXPECT_EQ(page.At(1, 6).attribute, kGrey);
  EXPECT_EQ(page.WhereX(), 1);
  EXPECT_EQ(page.WhereY(), 1);
}

// ---------------------------------------------------------------------------
// Attribute

struct ForegroundCase {
  const char* name;
  std::uint8_t before;
  std::uint8_t colour;
  std::uint8_t after;
};

void PrintTo(const ForegroundCase& c, std::ostream* out) {
  *out << c.name;
}

class TextPageForeground : public ::testing::TestWithParam<ForegroundCase> {};

TEST_P(TextPageForeground, KeepsTheBackgroundAndDropsBlink) {
  TextPage page;
  page.SetAttribute(GetParam().before);
  page.SetForeground(GetParam().colour);
  EXPECT_EQ(page.Attribute(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Colours, TextPageForeground,
                         ::testing::Values(ForegroundCase{"YellowOnBlue", 0x17, 0x0E, 0x1E},
                                           ForegroundCase{"BlinkingDropsItsBlink", 0x9C, 0x0A,
                                                          0x1A},
                                           ForegroundCase{"WhiteOnGreyBlinking", 0xF0, 0x0F, 0x7F},
                                           ForegroundCase{"BlinkingColourGiven", 0x07, 0x8C, 0x0C}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Direct stores

TEST(TextPagePutText, LeavesCursorWindowAndAttributeAlone) {
  TextPage page;
  page.SetWindow(2, 23);
  page.GotoXY(4, 5);
  page.SetAttribute(kYellowOnBlue);
  page.PutText(1, 25, "Status", kBlinkingLightRedOnBlack);

  EXPECT_EQ(page.RowText(25), "Status");
  EXPECT_EQ(page.At(1, 25).attribute, kBlinkingLightRedOnBlack);
  EXPECT_EQ(page.WhereX(), 4);
  EXPECT_EQ(page.WhereY(), 5);
  EXPECT_EQ(page.WindowTop(), 2);
  EXPECT_EQ(page.WindowBottom(), 23);
  EXPECT_EQ(page.Attribute(), kYellowOnBlue);
}

TEST(TextPagePutText, RunsOnIntoTheNextRowAndStopsAfterRow25) {
  TextPage page;
  page.PutText(79, 24, "abcd", kYellowOnBlue);
  page.PutText(80, 25, "xyz", kYellowOnBlue);

  EXPECT_EQ(page.At(79, 24).character, 'a');
  EXPECT_EQ(page.At(80, 24).character, 'b');
  EXPECT_EQ(page.RowText(25), std::string("cd") + std::string(77, ' ') + "x");
  EXPECT_EQ(page.At(3, 25).attribute, kGrey);
}

TEST(TextPagePutText, StoresNothingOutsideThePage) {
  TextPage page;
  page.PutText(0, 1, "zero column", kYellowOnBlue);
  page.PutText(1, 0, "zero row", kYellowOnBlue);
  page.PutText(81, 1, "past the edge", kYellowOnBlue);
  page.PutText(1, 26, "below", kYellowOnBlue);

  EXPECT_EQ(page.Dump(), "");
  EXPECT_EQ(page.At(1, 1).attribute, kGrey);
}

// ---------------------------------------------------------------------------
// Reading the page back

TEST(TextPageDump, GivesUtf8RowsWithoutTrailingBlanksOrTrailingBlankRows) {
  TextPage page;
  page.PutText(1, 1, std::string(3, kHorizontalLine) + "  ", kGrey);
  page.PutText(2, 3, std::string(1, kVerticalLine) + "x", kGrey);

  EXPECT_EQ(page.RowText(1), "\u2500\u2500\u2500");
  EXPECT_EQ(page.RowBytes(3).size(), 80u);
  EXPECT_EQ(page.Dump(), "\u2500\u2500\u2500\n\n \u2502x\n");
}

}  // namespace

namespace {

// A page with its window below a top row, each row written in its own text.
TextPage PageOfRows(char first, std::uint8_t attribute, int top, int bottom) {
  TextPage page;
  page.SetAttribute(attribute);
  for (int row = 1; row <= TextPage::kRows; ++row) {
    page.PutText(1, row, std::string(TextPage::kColumns, static_cast<char>(first + row)),
                 attribute);
  }
  page.SetWindow(top, bottom);
  return page;
}

TEST(TextPageCopyWindowOf, TakesTheWindowsRowsCursorAndAttributeAndLeavesTheRest) {
  const TextPage from = [] {
    TextPage page = PageOfRows('a', kYellowOnBlue, 2, 24);
    page.GotoXY(7, 3);
    return page;
  }();
  TextPage to = PageOfRows('A', kGrey, 2, 24);
  to.CopyWindowOf(from);
  for (int row = 1; row <= TextPage::kRows; ++row) {
    const bool inWindow = row >= 2 && row <= 24;
    const TextPage& expected = inWindow ? from : PageOfRows('A', kGrey, 2, 24);
    for (int column : {1, 80}) {
      EXPECT_EQ(to.At(column, row).character, expected.At(column, row).character)
          << column << "," << row;
      EXPECT_EQ(to.At(column, row).attribute, expected.At(column, row).attribute)
          << column << "," << row;
    }
  }
  EXPECT_EQ(to.WhereX(), 7);
  EXPECT_EQ(to.WhereY(), 3);
  EXPECT_EQ(to.Attribute(), kYellowOnBlue);
}

// A page that has scrolled keeps its rows in another order than one that has
// not: the copy still lands each row where it shows, whichever has scrolled.
TEST(TextPageCopyWindowOf, TakesEachRowToWhereItShowsAfterEitherPageScrolled) {
  const auto scrolled = [](char first, std::uint8_t attribute, int times) {
    TextPage page = PageOfRows(first, attribute, 2, 24);
    page.GotoXY(1, 23);  // the window's last row
    for (int i = 0; i < times; ++i) page.Write('\n');
    return page;
  };
  for (const auto& [fromScrolls, toScrolls] : {std::pair{3, 0}, {0, 5}, {7, 2}}) {
    SCOPED_TRACE(std::to_string(fromScrolls) + " scrolls into " + std::to_string(toScrolls));
    const TextPage from = scrolled('a', kYellowOnBlue, fromScrolls);
    TextPage to = scrolled('A', kGrey, toScrolls);
    const TextPage before = to;
    to.CopyWindowOf(from);
    for (int row = 1; row <= TextPage::kRows; ++row) {
      const TextPage& expected = row >= 2 && row <= 24 ? from : before;
      for (int column : {1, 80}) {
        EXPECT_EQ(to.At(column, row).character, expected.At(column, row).character)
            << column << "," << row;
        EXPECT_EQ(to.At(column, row).attribute, expected.At(column, row).attribute)
            << column << "," << row;
      }
    }
  }
}

TEST(TextPageCopyWindowOf, LeavesAPageWithAnotherWindowAsItWas) {
  const TextPage from = PageOfRows('a', kYellowOnBlue, 1, 25);
  TextPage to = PageOfRows('A', kGrey, 2, 24);
  to.CopyWindowOf(from);
  EXPECT_EQ(to.At(1, 10).character, 'A' + 10);
  EXPECT_EQ(to.Attribute(), kGrey);
  EXPECT_EQ(to.WhereY(), 1);
}

}  // namespace

#include "tests/support/vterm_screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page/text_page.h"

// The terminal the tests compare with behaves as a caller's BBS terminal.
namespace {

using page::TextPage;

constexpr std::uint8_t kGrey = 0x07;
constexpr std::uint8_t kYellowOnBlue = 0x1E;
constexpr std::uint8_t kBlinkingLightRedOnBlack = 0x8C;
constexpr char kHorizontalLine = '\xC4';

const std::string kCsi = "\x1B[";
const std::string kClearScreen = kCsi + "2J";
const std::string kYellowOnBlueSgr = kCsi + "1;33;44m";
const std::string kGreyOnBlackSgr = kCsi + "0;40m";
const std::string kBlinkingLightRedSgr = kCsi + "1;31;40;5m";

TEST(VtermScreen, ClearingTheScreenHomesTheCursorEvenWhenTheSequenceIsSplit) {
  for (std::size_t split = 0; split <= kClearScreen.size(); ++split) {
    TerminalScreen terminal;
    terminal.Feed(kCsi + "10;20Hold");
    terminal.Feed(kClearScreen.substr(0, split));
    terminal.Feed(kClearScreen.substr(split) + "Hello");

    EXPECT_EQ(terminal.RowText(1), "Hello") << "split after " << split;
    EXPECT_EQ(terminal.RowText(10), "") << "split after " << split;
    EXPECT_EQ(terminal.CursorColumn(), 6) << "split after " << split;
    EXPECT_EQ(terminal.CursorRow(), 1) << "split after " << split;
  }
}

TEST(VtermScreen, ATerminalThatStaysOnAClearKeepsTheCursorWhereItWas) {
  struct Case {
    const char* name;
    TerminalScreen::Encoding encoding;
  };
  for (const Case& c : {Case{"code page 437", TerminalScreen::Encoding::kCp437},
                        Case{"UTF-8", TerminalScreen::Encoding::kUtf8}}) {
    SCOPED_TRACE(c.name);
    TerminalScreen terminal(c.encoding, TerminalScreen::Clear::kStays);
    terminal.Feed(kCsi + "10;20Hold" + kClearScreen + "Hello");
    EXPECT_EQ(terminal.RowText(1), "");
    EXPECT_EQ(terminal.RowText(10), std::string(22, ' ') + "Hello");
    EXPECT_EQ(terminal.CursorRow(), 10);
  }
  TerminalScreen utf8(TerminalScreen::Encoding::kUtf8, TerminalScreen::Clear::kHomes);
  utf8.Feed(kCsi + "10;20H" + kClearScreen + "\xE2\x94\x80");
  EXPECT_EQ(utf8.RowText(1), "\xE2\x94\x80") << "a UTF-8 terminal may home too";
}

TEST(VtermScreen, AnEscapeThatIsNotAClearLeavesTheCursorWhereItWas) {
  TerminalScreen terminal;
  terminal.Feed(kCsi + "5;5H" + kCsi + "2K" + kCsi + "2Jx");
  EXPECT_EQ(terminal.RowText(1), "x");

  terminal.Feed(kCsi + "5;5H" + kCsi + "2K");
  EXPECT_EQ(terminal.CursorColumn(), 5);
  EXPECT_EQ(terminal.CursorRow(), 5);
}

struct ColourCase {
  const char* name;
  std::string sequence;
  std::uint8_t attribute;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalScreenColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalScreenColour, ReadsBackAsThePcAttribute) {
  TerminalScreen terminal;
  terminal.Feed(GetParam().sequence + "A");
  EXPECT_EQ(terminal.Attribute(1, 1), GetParam().attribute) << terminal.Dump();
  EXPECT_EQ(terminal.Attribute(2, 1), kGrey) << "an untouched cell reads as default";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalScreenColour,
    ::testing::Values(
        ColourCase{"YellowOnBlue", kYellowOnBlueSgr, kYellowOnBlue},
        ColourCase{"GreyOnBlackAfterYellowOnBlue", kYellowOnBlueSgr + kGreyOnBlackSgr, kGrey},
        ColourCase{"BlinkingLightRed", kBlinkingLightRedSgr, kBlinkingLightRedOnBlack},
        ColourCase{"Blue", kCsi + "34m", 0x01}, ColourCase{"CyanOnRed", kCsi + "36;41m", 0x43},
        ColourCase{"BoldBlackOnGreyIsDarkGrey", kCsi + "1;30;47m", 0x78},
        ColourCase{"BoldWhite", kCsi + "1;37m", 0x0F},
        ColourCase{"BrightMagentaIsLightMagenta", kCsi + "95m", 0x0D},
        ColourCase{"NoSequenceIsGrey", "", kGrey}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VtermScreen, CursorPositioningIsRowThenColumn) {
  TerminalScreen terminal;
  terminal.Feed(kCsi + "4;8H");
  EXPECT_EQ(terminal.CursorColumn(), 8);
  EXPECT_EQ(terminal.CursorRow(), 4);
}

TEST(VtermScreen, ShowsUpperHalfBytesAsCodePage437AndKeepsControlsAsControls) {
  TerminalScreen terminal;
  terminal.Feed(std::string(2, kHorizontalLine) + "\x07" + "a\x08" + "b\r\nc\xB3");

  EXPECT_EQ(terminal.Character(1, 1), U'\u2500');
  EXPECT_EQ(terminal.RowText(1), "\u2500\u2500b");
  EXPECT_EQ(terminal.RowText(2), "c\u2502");
  EXPECT_EQ(terminal.CursorColumn(), 3);
  EXPECT_EQ(terminal.CursorRow(), 2);
}

TEST(VtermScreen, FindsNoDifferenceFromAPageShowingTheSameAndNamesTheFirstOnesThatDiffer) {
  TextPage page;
  page.SetAttribute(kYellowOnBlue);
  page.Write(std::string("Box ") + kHorizontalLine);
  TerminalScreen terminal;
  terminal.Feed(kYellowOnBlueSgr + "Box " + kHorizontalLine);

  EXPECT_EQ(terminal.DifferencesFrom(page, 1, 25), "");

  page.GotoXY(2, 1);
  page.Write("a");
  page.GotoXY(1, 3);
  page.SetAttribute(kBlinkingLightRedOnBlack);
  page.Write(" ");
  std::string differences = terminal.DifferencesFrom(page, 1, 25);
  EXPECT_NE(differences.find("column 2 row 1"), std::string::npos) << differences;
  EXPECT_NE(differences.find("column 1 row 3"), std::string::npos) << differences;
  EXPECT_NE(differences.find("8Ch"), std::string::npos) << differences;
  EXPECT_EQ(terminal.DifferencesFrom(page, 2, 2), "")
      << "rows outside the region are not looked at";
}

}  // namespace

TEST(VtermScreen, ASequenceOfManyParametersKeepsTheFirstSixteenWhateverThePieces) {
  // The seventeenth and later (here the blue background and 32 for green)
  // are dropped; the sixteenth is red.
  const std::string sequence = "\x1B[" + std::string(15, ';') + "31;44;" + std::string(3000, '9') +
                               std::string(1000, ';') + "32mX";
  for (std::size_t piece : {sequence.size(), std::size_t{1}, std::size_t{5}}) {
    SCOPED_TRACE(piece);
    TerminalScreen screen;
    for (std::size_t at = 0; at < sequence.size(); at += piece) {
      screen.Feed(std::string_view(sequence).substr(at, piece));
    }
    EXPECT_EQ(screen.RowText(1), "X");
    EXPECT_EQ(screen.Attribute(1, 1), 0x04);
  }
}

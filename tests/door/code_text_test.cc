#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_text.h"
#include "tests/support/fakes.h"

namespace {

class CodeText : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    OpenRemote();
    page().GotoXY(1, 1);
  }
};

TEST_F(CodeText, CodesSwitchTheColourBetweenPieces) {
  CodeWrite("`3Name `!x");
  EXPECT_EQ(line.sent, kCsi + "0;36;40m" + "Name " + kCsi + "1;36;40m" + "x");
  EXPECT_EQ(page().RowText(1), "Name x");
  EXPECT_EQ(page().At(1, 1).attribute, 3);
  EXPECT_EQ(page().At(6, 1).attribute, 11);
}

TEST_F(CodeText, DoorWritersKnowSixteenCodeCharacters) {
  const std::string codes = "0123456789^!@#$%";
  for (std::size_t colour = 0; colour < codes.size(); ++colour) {
    CodeWrite(std::string("`") + codes[colour] + "x");
    EXPECT_EQ(page().Attribute(), colour) << codes[colour];
  }
}

TEST_F(CodeText, EachColourHasTheCodeTheWritersRead) {
  for (int colour = 0; colour < 16; ++colour) {
    const char code = ColourCode(colour);
    ASSERT_NE(code, '\0') << colour;
    CodeWrite(std::string("`") + code + "x");
    EXPECT_EQ(page().Attribute(), colour) << code;
  }
  for (int notAColour : {-1, 16, 255, 1000}) EXPECT_EQ(ColourCode(notAColour), '\0') << notAColour;
}

TEST_F(CodeText, TextWithoutCodesKeepsTheCurrentColour) {
  DoorSetColour(0x1E);
  line.sent.clear();
  CodeWrite("plain");
  EXPECT_EQ(line.sent, "plain");
  EXPECT_EQ(page().At(1, 1).attribute, 0x1E);
}

TEST_F(CodeText, EmptyTextWritesABareLineEndOrNothing) {
  CodeWrite("");
  EXPECT_EQ(line.sent, "");
  CodeWriteLn("");
  EXPECT_EQ(line.sent, "\r\n");
}

TEST_F(CodeText, TwoCodesSideBySideSetBothColoursWithNothingBetween) {
  CodeWrite("`1`2x");
  EXPECT_EQ(line.sent, kCsi + "0;34;40m" + kCsi + "0;32;40m" + "x");
}

TEST_F(CodeText, ANumberAboveFifteenSelectsItsFirstDigitAndShowsTheRest) {
  CodeWrite("`16");
  EXPECT_EQ(page().RowText(1), "6");
  EXPECT_EQ(page().At(1, 1).attribute, 1);
}

TEST_F(CodeText, BacktickWithoutACodeCharacterIsShownAsText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a`-1b", "a`-1b"}, {"end`", "end`"}, {"`x`3y", "`xy"}};
  for (const auto& [text, shown] : cases) {
    page().ClearWindow();
    CodeWriteLn(text);
    EXPECT_EQ(page().RowText(1), shown) << text;
  }
}

TEST_F(CodeText, LocalWriterUsesItsOwnCodesAndOnlyTheLocalScreen) {
  page().SetAttribute(0x10);
  LocalCodeWriteLn("`0a`^b`%c");
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(page().RowText(1), "a`^bc");
  EXPECT_EQ(page().At(1, 1).attribute, 0x1A) << "0 is light green, background kept";
  EXPECT_EQ(page().At(2, 1).attribute, 0x1A) << "^ is no code here";
  EXPECT_EQ(page().At(5, 1).attribute, 0x1F);
  EXPECT_EQ(page().WhereY(), 2);
}

TEST_F(CodeText, DoorWritersGoOnWhileTheDoorIsClosed) {
  DoorState.DoorIsOpen = false;
  CodeWriteLn("`3x");
  EXPECT_EQ(DoorState.DoorError, kDoorNotOpen);
  EXPECT_EQ(line.sent, "");
}

TEST_F(CodeText, Utf8WritersTakeTheDoorsSourceTextWithItsCodes) {
  CodeWriteUtf8("`$Café `!│");
  EXPECT_EQ(line.sent, kCsi + "1;33;40m" + "Caf\x82 " + kCsi + "1;36;40m" + "\xB3");
  EXPECT_EQ(page().RowText(1), "Café │");
  line.sent.clear();
  CodeWriteLnUtf8("`7Ende");
  EXPECT_EQ(line.sent, kCsi + "0;40m" + "Ende\r\n");
}

TEST(StripCodes, RemovesEveryBacktickWithTheCharacterAfterIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"`3Name`7", "Name"}, {"abc`", "abc"}, {"``3x", "3x"}, {"", ""}, {"plain", "plain"}};
  for (const auto& [text, stripped] : cases) EXPECT_EQ(StripCodes(text), stripped) << text;
}

}  // namespace

// A display file's screen codes as the sysop's page shows them.

#include "page/screen_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = page::ScreenCodes::Kind;

struct ScreenCodesOnThePage : ::testing::Test {
  page::TextPage screen;

  void Show(Kind kind, const std::string& bytes, std::size_t pieceSize = 0) {
    page::ScreenCodes codes(screen, kind);
    if (pieceSize == 0) {
      codes.Write(bytes);
      return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
      codes.Write(std::string_view(bytes).substr(at, pieceSize));
    }
  }
};

TEST_F(ScreenCodesOnThePage, AnsiColoursAndMovesLandOnThePageWhateverThePieces) {
  const std::string art =
      "\x1B[2J\x1B[1;33;44mHi\x1B[0m there\x1B[3;11HX\x1B[2AY\x1B[5CZ\x1B[0;31;5mR\x1B[25;22mr";
  for (std::size_t piece : {0u, 1u, 3u}) {
    SCOPED_TRACE(piece);
    screen = page::TextPage{};
    screen.Write("junk on the page");
    Show(Kind::kAnsi, art, piece);
    EXPECT_EQ(screen.RowText(1), "Hi there   Y     ZRr");
    EXPECT_EQ(screen.RowText(3), "          X");
    EXPECT_EQ(screen.At(1, 1).attribute, 0x1E);  // yellow on blue
    EXPECT_EQ(screen.At(4, 1).attribute, 0x07);  // reset
    EXPECT_EQ(screen.At(11, 3).attribute, 0x07);
    EXPECT_EQ(screen.At(19, 1).attribute, 0x84);  // red, blinking
    EXPECT_EQ(screen.At(20, 1).attribute, 0x04);  // blink and bold off
  }
}

TEST_F(ScreenCodesOnThePage, AnsiClearsPartsOfLinesAndTheScreen) {
  screen.Write("abcdefgh\r\nijklmnop\r\nqrstuvwx");
  Show(Kind::kAnsi, "\x1B[1;4H\x1B[K\x1B[2;4H\x1B[1K\x1B[3;4H\x1B[2K");
  EXPECT_EQ(screen.RowText(1), "abc");
  EXPECT_EQ(screen.RowText(2), "    mnop");
  EXPECT_EQ(screen.RowText(3), "");
  Show(Kind::kAnsi, "\x1B[1;2H\x1B[J");
  EXPECT_EQ(screen.RowText(1), "a");
  EXPECT_EQ(screen.RowText(2), "");
}

TEST_F(ScreenCodesOnThePage, SavedCursorPrivateSequencesAndOverlongOnesLeaveNoJunk) {
  Show(Kind::kAnsi,
       "A\x1B[s\x1B[5;5HB\x1B[u"
       "C\x1B[?7hD\x1B[" +
           std::string(100, '1') + "mE");
  // The overlong sequence is dropped at its limit and the rest shows as text.
  EXPECT_TRUE(screen.RowText(1).starts_with("ACD")) << screen.RowText(1);
  EXPECT_TRUE(screen.RowText(1).ends_with("mE")) << screen.RowText(1);
  EXPECT_EQ(screen.RowText(5), "    B");
}

TEST_F(ScreenCodesOnThePage, MovesStayInsideTheWindow) {
  screen.SetWindow(1, 23);
  Show(Kind::kAnsi, "\x1B[99;99H");
  EXPECT_EQ(screen.WhereX(), 80);
  EXPECT_EQ(screen.WhereY(), 23);
  Show(Kind::kAnsi, "\x1B[99A\x1B[99DZ");
  EXPECT_EQ(screen.RowText(1), "Z");
  EXPECT_EQ(screen.RowText(24), "");
}

TEST_F(ScreenCodesOnThePage, AvatarCommandsAndRepeats) {
  const std::string art = std::string("\x0C\x16\x01\x1E") + "Hi" + "\x16\x08\x03\x05" + "X" +
                          "\x16\x03" + "U" + "\x16\x02" + "B" + "\x19=\x04" + "\x16\x05\x16\x05" +
                          "L";
  for (std::size_t piece : {0u, 1u}) {
    SCOPED_TRACE(piece);
    screen = page::TextPage{};
    screen.Write("junk");
    Show(Kind::kAvatar, art, piece);
    EXPECT_EQ(screen.RowText(1), "Hi");
    EXPECT_EQ(screen.RowText(2), "     UB==L=");
    EXPECT_EQ(screen.RowText(3), "    X");
    EXPECT_EQ(screen.At(1, 1).attribute, 0x1E);
    EXPECT_EQ(screen.At(7, 2).attribute, 0x9E);
  }
  Show(Kind::kAvatar, "\x16\x08\x02\x07\x16\x07");
  EXPECT_EQ(screen.RowText(2), "     U");
  Show(Kind::kAvatar, "\x1B[1;1H\x1B[32mG");
  EXPECT_EQ(screen.At(1, 1).attribute & 0x07, 2) << "AVATAR files may carry ANSI too";
}

TEST_F(ScreenCodesOnThePage, PlainTextShowsEveryByteButAFormFeedClears) {
  screen.Write("junk");
  Show(Kind::kPlain,
       "\x0C"
       "a\x1B[2Jb\x16\x01"
       "c");
  EXPECT_EQ(screen.At(1, 1).character, 'a');
  EXPECT_EQ(screen.At(2, 1).character, 0x1B);
  EXPECT_EQ(screen.At(7, 1).character, 0x16);
  Show(Kind::kAnsi, "\x16\x01\x19");
  EXPECT_EQ(screen.At(10, 1).character, 0x16) << "AVATAR codes are text to ANSI";
}

}  // namespace

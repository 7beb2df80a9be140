// A display file's screen codes as the sysop's page shows them.

#include "page/screen_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // However long its parameters, a sequence runs to its final byte.
  EXPECT_EQ(screen.RowText(1), "ACDE");
  EXPECT_EQ(screen.RowText(5), "    B");
}

std::string Parameters(int last) {
  std::string text;
  for (int i = 1; i <= last; ++i) text += (i > 1 ? ";" : "") + std::to_string(i);
  return text;
}

TEST_F(ScreenCodesOnThePage, EachGraphicsCodeChangesTheAttributeAsAPcConsoleWould) {
  struct Case {
    const char* codes;
    std::uint8_t attribute;  // from blinking light yellow on blue, 9Eh
  };
  const std::vector<Case> cases = {
      {"0", 0x07},           {"", 0x07},       {"1", 0x9E},        {"5", 0x9E},
      {"22", 0x96},          {"25", 0x1E},     {"31", 0x9C},       {"36", 0x9B},
      {"39", 0x9F},          {"42", 0xAE},     {"47", 0xFE},       {"49", 0x8E},
      {"94", 0x99},          {"103", 0xEE},    {"7", 0x9E},        {"38", 0x9E},
      {"38;5;12", 0x99},     {"48;5;3", 0xEE}, {"38;5;200", 0x9E}, {"38;2;1;2;3;31", 0x9C},
      {"0;1;5;34;47", 0xF9}, {"108", 0x9E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    screen.SetAttribute(0x9E);
    Show(Kind::kAnsi, std::string("\x1B[") + c.codes + "m");
    EXPECT_EQ(screen.Attribute(), c.attribute);
  }
}

// Whole sequences and runs of text are read in one go when a piece holds
// them; the page must end as when the same bytes come one at a time.
TEST(ScreenCodes, APieceAtOnceLeavesThePageAsItsBytesOneByOne) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"colours", "\x1B[1;33;44mHi\x1B[0m there\x1B[5;31mR\x1B[25;22mr\x1B[mx\x1B[;1my"},
      {"colours by number", "\x1B[38;5;12ma\x1B[48;5;3mb\x1B[38;2;1;2;3;1mc\x1B[38;5;200md"},
      {"more parameters than kept", "\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;31;44mz"},
      {"a parameter too large", "\x1B[99999999999;2Hq\x1B[3;99999Hw"},
      {"moves and clears",
       "abcdef\x1B[1;3H\x1B[K\x1B[2;5fX\x1B[2A\x1B[3C\x1B[1DY\x1B[s\x1B[9;9H\x1B[uZ"},
      {"clears of the screen", "abc\r\ndef\x1B[1;2H\x1B[1Jg\x1B[2;2H\x1B[0J\x1B[2J!"},
      {"private and intermediate sequences", "\x1B[?1mA\x1B[1 mB\x1B[>1;2cC\x1B[=5mD"},
      {"a rubout and a high byte inside", "\x1B[1\x7F;31mA\x1B[1\xC4mB"},
      {"controls inside a sequence", "\x1B[1\r\n;31mA\x1B[2\x18mB\x1B[3\x1A;1mC"},
      {"an escape restarting a sequence", "\x1B[1;\x1B[32mA\x1B\x1B[33mB"},
      {"strings and two-byte escapes",
       "\x1B]0;title\x07A\x1B(BB\x1B"
       "7C\x1B_x\x1B\\D"},
      {"a form feed and bells", "ab\x0C\x07c\x1B[31m\x07d"},
      {"text past the bottom", std::string(30 * 81, 'x') + "\x1B[1;44m" + std::string(30, 'y')},
  };
  for (Kind kind : {Kind::kAnsi, Kind::kAvatar}) {
    for (const Case& c : cases) {
      for (std::size_t piece : {c.bytes.size(), std::size_t{2}, std::size_t{5}, std::size_t{9}}) {
        SCOPED_TRACE(::testing::Message() << c.what << ", pieces of " << piece);
        for (bool window : {false, true}) {
          const bool bells = !window;
          page::TextPage atOnce;
          page::TextPage oneByOne;
          if (window) {
            atOnce.SetWindow(3, 20);
            oneByOne.SetWindow(3, 20);
          }
          page::ScreenCodes whole(atOnce, kind);
          for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
            whole.Write(std::string_view(c.bytes).substr(at, piece), bells);
          }
          page::ScreenCodes bytes(oneByOne, kind);
          for (char b : c.bytes) bytes.Write(std::string_view(&b, 1), bells);
          for (int row = 1; row <= page::TextPage::kRows; ++row) {
            SCOPED_TRACE(row);
            ASSERT_EQ(atOnce.RowBytes(row), oneByOne.RowBytes(row));
            for (int column = 1; column <= page::TextPage::kColumns; ++column) {
              ASSERT_EQ(atOnce.At(column, row).attribute, oneByOne.At(column, row).attribute)
                  << "column " << column;
            }
          }
          EXPECT_EQ(atOnce.WhereX(), oneByOne.WhereX());
          EXPECT_EQ(atOnce.WhereY(), oneByOne.WhereY());
          EXPECT_EQ(atOnce.Attribute(), oneByOne.Attribute());
          EXPECT_EQ(atOnce.Bells(), oneByOne.Bells());
        }
      }
    }
  }
}

TEST_F(ScreenCodesOnThePage, EscapeCodesOfAnyLengthShowNothingWhateverThePieces) {
  struct Case {
    const char* what;
    std::string code;        // between "A" and "B"
    std::uint8_t attribute;  // of the B
  };
  const std::string title(100'000, 't');
  const std::vector<Case> cases = {
      {"a thousand parameters", "\x1B[" + Parameters(1000) + "m", 0x8F},
      {"parameters past the sixteenth are dropped", "\x1B[" + std::string(15, ';') + "1;31m", 0x0F},
      {"an OSC title ended by BEL", "\x1B]0;My BBS\x07", 0x07},
      {"an OSC title ended by ST", "\x1B]2;My BBS\x1B\\", 0x07},
      {"a long OSC title", "\x1B]0;" + title + "\x07", 0x07},
      {"a DCS string", "\x1BPq#0;2;0;0;0#1!20~-\x1B\\", 0x07},
      {"an APC string", "\x1B_SyncTERM:C;S;x\x1B\\", 0x07},
      {"a PM string", "\x1B^private\x07", 0x07},
      {"an SOS string", "\x1BXstart of string\x1B\\", 0x07},
      {"a string cut short by another escape", "\x1B]0;title\x1B[31m", 0x04},
      {"a character set chosen", "\x1B(B\x1B)0", 0x07},
      {"a line of double width", "\x1B#6", 0x07},
      {"a sequence cancelled", "\x1B[31\x18", 0x07},
      {"a string cancelled", "\x1B]0;ti\x18", 0x07},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {0u, 1u, 7u}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      screen = page::TextPage{};
      Show(Kind::kAnsi, "A" + c.code + "B", piece);
      EXPECT_EQ(screen.RowText(1), "AB");
      EXPECT_EQ(screen.RowText(2), "");
      EXPECT_EQ(screen.At(2, 1).attribute, c.attribute);
    }
  }
}

TEST_F(ScreenCodesOnThePage, ControlsInsideASequenceAreCarriedOutThere) {
  // A carriage return and a line feed in the middle of ESC [ 2 C.
  Show(Kind::kAnsi, "abc\x1B[\r\n2CX");
  EXPECT_EQ(screen.RowText(1), "abc");
  EXPECT_EQ(screen.RowText(2), "  X");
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

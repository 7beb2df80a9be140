// UTF-8 and Enter folding as the caller's line applies them.

#include "codec/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using codec::EnterFolder;
using codec::Utf8Decoder;
using codec::Utf8Encoder;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct EncodeCase {
  const char* name;
  std::string cp437;
  std::string utf8;
};

TEST(Utf8Encoder, TurnsCodePage437IntoUtf8AndLeavesControlsAndSequences) {
  const std::vector<EncodeCase> cases = {
      {"ASCII", "Hello", "Hello"},
      {"box drawing", "\xDA\xC4\xBF", "┌─┐"},
      {"shades and bullet", "\xB0\xB1\xB2\xFE", "░▒▓■"},
      {"accents", "\x82\x9A", "éÜ"},
      {"FF is a no-break space", "\xFF", "\xC2\xA0"},
      {"control bytes stay bytes", Bytes({7, 8, 13, 10, 1, 0x7F, 0}),
       Bytes({7, 8, 13, 10, 1, 0x7F, 0})},
      {"colour sequence untouched", "\x1B[1;31mA", "\x1B[1;31mA"},
      {"a clear passes as the door sent it", "\x1B[2J\x1B[H\xC4", "\x1B[2J\x1B[H─"},
      {"a clear alone gains nothing", "\x1B[2J", "\x1B[2J"},
      {"erase to end is not a clear", "\x1B[J\x1B[0J", "\x1B[J\x1B[0J"},
      {"two-byte escape",
       "\x1B"
       "7\xC4",
       "\x1B"
       "7─"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Encoder encoder;
    std::string out;
    for (char byte : c.cp437) encoder.Feed(static_cast<std::uint8_t>(byte), out);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(Utf8Decoder, TakesWhatCodePage437HasAndDropsTheRest) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
  };
  const std::vector<Case> table = {
      {"ASCII and controls", "ab\r\x1B", "ab\r\x1B"},
      {"accents and box drawing", "é─Ü", "\x82\xC4\x9A"},
      {"no-break space", "\xC2\xA0", "\xFF"},
      {"not in the code page", "a€中😀b", "ab"},
      {"a control glyph is not a control key", "☺♥", ""},
      {"stray continuation",
       "a\x80\xBF"
       "b",
       "ab"},
      {"cut-short sequence then ASCII",
       "\xC3"
       "a",
       "a"},
      {"overlong encoding of a slash",
       "\xC0\xAF"
       "x",
       "x"},
      {"invalid lead bytes",
       "\xF8\xFF"
       "x",
       "x"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Utf8Decoder decoder;
    std::string out;
    for (char byte : c.utf8) decoder.Feed(static_cast<std::uint8_t>(byte), out);
    EXPECT_EQ(out, c.cp437);
  }
}

TEST(Utf8Decoder, EveryCharacterOfTheUpperHalfComesBackAsItsByte) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    Utf8Encoder encoder;
    std::string utf8;
    encoder.Feed(static_cast<std::uint8_t>(byte), utf8);
    Utf8Decoder decoder;
    std::string back;
    for (char b : utf8) decoder.Feed(static_cast<std::uint8_t>(b), back);
    EXPECT_EQ(back, std::string(1, static_cast<char>(byte))) << byte;
  }
}

TEST(EnterFolder, DropsOnlyTheLineFeedRightAfterACarriageReturn) {
  struct Case {
    const char* name;
    std::string in;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"CR LF is one Enter", "\r\n", "\r"},
      {"two Enters as CR LF", "\r\n\r\n", "\r\r"},
      {"bare CR", "\r\r", "\r\r"},
      {"bare LF is a key", "\n\n", "\n\n"},
      {"LF CR", "\n\r", "\n\r"},
      {"LF not directly after CR", "\rx\n", "\rx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnterFolder folder;
    std::string kept;
    for (char byte : c.in) {
      if (folder.Keep(static_cast<std::uint8_t>(byte))) kept.push_back(byte);
    }
    EXPECT_EQ(kept, c.kept);
  }
}

}  // namespace

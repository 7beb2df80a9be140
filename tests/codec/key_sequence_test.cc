// Keys as callers' terminals send them: each escape sequence of a cursor,
// editing or function key is the one key the sysop's keyboard gives for it,
// and a lone ESC is still a key of its own.

#include "codec/key_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using codec::KeySequenceDecoder;
namespace scan = codec::scan;

constexpr std::int64_t kStart = 5'000'000;

std::string Key(std::uint8_t code) {
  return std::string(1, static_cast<char>(code));
}

// All the bytes at one moment, as a terminal sends a key.
std::string DecodeAtOnce(std::string_view bytes) {
  KeySequenceDecoder decoder;
  std::string keys;
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), kStart, keys);
  EXPECT_FALSE(decoder.Holding()) << "nothing is left waiting after a whole key";
  return keys;
}

struct SequenceCase {
  const char* terminal;
  std::string bytes;
  std::string keys;
};

TEST(KeySequenceDecoder, EachTerminalsKeyIsThePcKeysScanCode) {
  const std::vector<SequenceCase> cases = {
      {"xterm Up", "\x1b[A", Key(scan::kUp)},
      {"xterm Down", "\x1b[B", Key(scan::kDown)},
      {"xterm Right", "\x1b[C", Key(scan::kRight)},
      {"xterm Left", "\x1b[D", Key(scan::kLeft)},
      {"xterm Home", "\x1b[H", Key(scan::kHome)},
      {"xterm End", "\x1b[F", Key(scan::kEnd)},
      {"xterm Insert", "\x1b[2~", Key(scan::kInsert)},
      {"xterm Delete", "\x1b[3~", Key(scan::kDelete)},
      {"xterm Page Up", "\x1b[5~", Key(scan::kPageUp)},
      {"xterm Page Down", "\x1b[6~", Key(scan::kPageDown)},
      {"xterm F1", "\x1bOP", Key(59)},
      {"xterm F2", "\x1bOQ", Key(60)},
      {"xterm F3", "\x1bOR", Key(61)},
      {"xterm F4", "\x1bOS", Key(62)},
      {"xterm F5", "\x1b[15~", Key(63)},
      {"xterm F6", "\x1b[17~", Key(64)},
      {"xterm F7", "\x1b[18~", Key(65)},
      {"xterm F8", "\x1b[19~", Key(66)},
      {"xterm F9", "\x1b[20~", Key(67)},
      {"xterm F10", "\x1b[21~", Key(68)},
      {"xterm F11", "\x1b[23~", Key(133)},
      {"xterm F12", "\x1b[24~", Key(134)},
      {"xterm Shift-Tab", "\x1b[Z", Key(15)},
      {"application cursor Up", "\x1bOA", Key(scan::kUp)},
      {"application cursor Down", "\x1bOB", Key(scan::kDown)},
      {"application cursor Right", "\x1bOC", Key(scan::kRight)},
      {"application cursor Left", "\x1bOD", Key(scan::kLeft)},
      {"application Home", "\x1bOH", Key(scan::kHome)},
      {"application End", "\x1bOF", Key(scan::kEnd)},
      {"VT220 Home", "\x1b[1~", Key(scan::kHome)},
      {"VT220 End", "\x1b[4~", Key(scan::kEnd)},
      {"rxvt Home", "\x1b[7~", Key(scan::kHome)},
      {"rxvt End", "\x1b[8~", Key(scan::kEnd)},
      {"rxvt F1", "\x1b[11~", Key(59)},
      {"rxvt F2", "\x1b[12~", Key(60)},
      {"rxvt F3", "\x1b[13~", Key(61)},
      {"rxvt F4", "\x1b[14~", Key(62)},
      {"linux console F1", "\x1b[[A", Key(59)},
      {"linux console F2", "\x1b[[B", Key(60)},
      {"linux console F3", "\x1b[[C", Key(61)},
      {"linux console F4", "\x1b[[D", Key(62)},
      {"linux console F5", "\x1b[[E", Key(63)},
      {"SyncTERM End", "\x1b[K", Key(scan::kEnd)},
      {"SyncTERM Insert", "\x1b[@", Key(scan::kInsert)},
      {"SyncTERM Page Up", "\x1b[V", Key(scan::kPageUp)},
      {"SyncTERM Page Down", "\x1b[U", Key(scan::kPageDown)},
      {"SyncTERM F5", "\x1bOt", Key(63)},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
  }
}

TEST(KeySequenceDecoder, SequencesThatNameNoPcKeyAreNoKeys) {
  const std::vector<SequenceCase> cases = {
      {"Ctrl-Up", "\x1b[1;5A", ""},
      {"Shift-Page Up", "\x1b[5;2~", ""},
      {"Shift-F1 in the old form", "\x1bO2P", ""},
      {"keypad centre", "\x1b[G", ""},
      {"start of a bracketed paste", "\x1b[200~", ""},
      {"a cursor position report", "\x1b[12;40R", ""},
      {"an unused function number", "\x1b[16~", ""},
      {"a linux console sequence past F5", "\x1b[[Z", ""},
      {"keys around it stay", "a\x1b[1;5Cb", "ab"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
  }
}

TEST(KeySequenceDecoder, EveryByteButEscPassesUnchanged) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    if (byte == 0x1B) continue;
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(DecodeAtOnce(one), one) << "byte " << byte;
  }
  EXPECT_EQ(DecodeAtOnce("Hello\r\n[A OP~"), "Hello\r\n[A OP~");
}

TEST(KeySequenceDecoder, EscFollowedByWhatBeginsNoSequenceIsEscAndThatKey) {
  const std::vector<SequenceCase> cases = {
      {"ESC then a letter", "\x1bx", "\x1bx"},
      {"ESC then Enter", "\x1b\r", "\x1b\r"},
      {"two ESCs then Up", "\x1b\x1b[A", "\x1b" + Key(scan::kUp)},
      {"a sequence broken by Enter", "\x1b[\r", "\x1b[\r"},
      {"a sequence broken by another ESC", "\x1b[5\x1b[B", "\x1b[5" + Key(scan::kDown)},
      {"a linux console sequence broken by a digit", "\x1b[[1", "\x1b[[1"},
      {"a sequence with a NUL in it", std::string("\x1bO\0A", 4), std::string("\x1bO\0A", 4)},
      {"text on both sides of a key", "ab\x1b[6~cd", "ab" + Key(scan::kPageDown) + "cd"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
  }
}

TEST(KeySequenceDecoder, ASequenceTooLongForAnyKeyGoesOnAsTyped) {
  std::string endless = "\x1b[" + std::string(40, '1');
  std::string keys = DecodeAtOnce(endless + "x");
  EXPECT_EQ(keys, endless + "x");
}

TEST(KeySequenceDecoder, ALoneEscIsAKeyOnceNothingFollowsWithinTheWait) {
  KeySequenceDecoder decoder;
  std::string keys;
  decoder.Feed(0x1B, kStart, keys);
  EXPECT_TRUE(decoder.Holding());
  EXPECT_EQ(decoder.DueAtMs(), kStart + KeySequenceDecoder::kWaitMs);
  decoder.Expire(kStart + KeySequenceDecoder::kWaitMs - 1, keys);
  EXPECT_EQ(keys, "") << "still waiting for the rest";
  decoder.Expire(kStart + KeySequenceDecoder::kWaitMs, keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_FALSE(decoder.Holding());
}

TEST(KeySequenceDecoder, ASequenceSplitAcrossReadsIsOneKeyWhileEachPieceComesInTime) {
  KeySequenceDecoder decoder;
  std::string keys;
  const std::int64_t gap = KeySequenceDecoder::kWaitMs - 1;
  std::int64_t now = kStart;
  for (char c : std::string("\x1b[24~")) {
    decoder.Feed(static_cast<std::uint8_t>(c), now, keys);
    now += gap;
  }
  EXPECT_EQ(keys, Key(scan::kF12));
}

TEST(KeySequenceDecoder, BytesThatComeTooLateAreKeysOfTheirOwn) {
  struct Case {
    const char* name;
    std::string first;
    std::string later;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"ESC, then [A", "\x1b", "[A", "\x1b[A"},
      {"ESC [, then A", "\x1b[", "A", "\x1b[A"},
      {"ESC [ 5, then ~", "\x1b[5", "~", "\x1b[5~"},
      {"ESC O, then P", "\x1bO", "P", "\x1bOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySequenceDecoder decoder;
    std::string keys;
    for (char b : c.first) decoder.Feed(static_cast<std::uint8_t>(b), kStart, keys);
    EXPECT_EQ(keys, "");
    for (char b : c.later) {
      decoder.Feed(static_cast<std::uint8_t>(b), kStart + KeySequenceDecoder::kWaitMs, keys);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.Holding());
  }
}

}  // namespace

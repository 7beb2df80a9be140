// Keys as callers' terminals send them: each escape sequence of a cursor,
// editing or function key is one key press, with the code the PC keyboard
// gives for that key and its modifiers, and a lone ESC is still a key of its
// own.

#include "codec/key_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using codec::CharacterKey;
using codec::KeyName;
using codec::KeyPress;
using codec::KeySequenceDecoder;
using codec::NamedKey;
using codec::ScanCodeKey;
namespace scan = codec::scan;
constexpr std::uint8_t kShift = codec::kShiftModifier;
constexpr std::uint8_t kAlt = codec::kAltModifier;
constexpr std::uint8_t kCtrl = codec::kCtrlModifier;

constexpr std::int64_t kStart = 5'000'000;

std::string Key(std::uint8_t code) {
  return std::string(1, static_cast<char>(code));
}

// The byte the door's key read gives for each key.
std::string Codes(const std::vector<KeyPress>& keys) {
  std::string codes;
  for (const KeyPress& key : keys) codes.push_back(static_cast<char>(key.code));
  return codes;
}

// All the bytes at one moment, as a terminal sends a key.
std::vector<KeyPress> PressesAtOnce(std::string_view bytes) {
  KeySequenceDecoder decoder;
  std::vector<KeyPress> keys;
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), kStart, keys);
  EXPECT_FALSE(decoder.Holding()) << "nothing is left waiting after a whole key";
  return keys;
}

std::string DecodeAtOnce(std::string_view bytes) {
  return Codes(PressesAtOnce(bytes));
}

// The bytes, then nothing more within the wait.
std::vector<KeyPress> PressesThenQuiet(std::string_view bytes) {
  KeySequenceDecoder decoder;
  std::vector<KeyPress> keys;
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), kStart, keys);
  decoder.Expire(kStart + KeySequenceDecoder::kWaitMs, keys);
  EXPECT_FALSE(decoder.Holding());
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

TEST(KeySequenceDecoder, ASequenceThatNamesNoPcKeyIsStillOneKey) {
  const std::string unknown = Key(0x1B);  // reads as the Escape it began with
  const std::vector<SequenceCase> cases = {
      {"Ctrl-Up", "\x1b[1;5A", Key(scan::kCtrlUp)},
      {"Shift-Page Up, which the PC gives as Page Up", "\x1b[5;2~", Key(scan::kPageUp)},
      {"Shift-F1 in the old form", "\x1bO2P", Key(scan::kShiftF1)},
      {"keypad centre", "\x1b[G", unknown},
      {"xterm keypad centre", "\x1b[E", unknown},
      {"start of a bracketed paste", "\x1b[200~", unknown},
      {"a report nobody asked for, read as xterm's F3", "\x1b[12;40R", Key(scan::kF1 + 2)},
      {"an unused function number", "\x1b[16~", unknown},
      {"a linux console sequence past F5", "\x1b[[Z", unknown},
      {"a private sequence that answers nothing", "\x1b[<0;12;5M", unknown},
      {"an intermediate byte", "\x1b[1 q", unknown},
      {"a final byte that names nothing", "\x1b[5x", unknown},
      {"SS3 with a final byte that names nothing", "\x1bOz", unknown},
      {"keys around it stay", "a\x1b[1;5Cb", "a" + Key(scan::kCtrlRight) + "b"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
  }
}

TEST(KeySequenceDecoder, ATerminalsAnswerIsNoKeyAndTheKeysAroundItStay) {
  const std::vector<SequenceCase> cases = {
      {"a status answer", "\x1b[0n", ""},
      {"a status answer of trouble", "\x1b[3n", ""},
      {"a printer status answer", "\x1b[?13n", ""},
      {"device attributes of a VT100", "\x1b[?1;2c", ""},
      {"device attributes of a VT102", "\x1b[?6c", ""},
      {"xterm's device attributes, longer than is kept", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       ""},
      {"secondary device attributes", "\x1b[>41;354;0c", ""},
      {"the text area in characters", "\x1b[8;25;80t", ""},
      {"the text area in pixels", "\x1b[4;400;640t", ""},
      {"the window's place", "\x1b[3;0;0t", ""},
      {"the window's state", "\x1b[1t", ""},
      {"a private mode report", "\x1b[?2004;2$y", ""},
      {"a mode report", "\x1b[4;2$y", ""},
      {"the terminal's parameters", "\x1b[2;1;1;112;112;1;0x", ""},
      {"an extended cursor report", "\x1b[?12;40;1R", ""},
      // Alike in form, but keys.
      {"rxvt Shift+Right", "\x1b[c", Key(scan::kRight)},
      {"SyncTERM F5 ends in t too", "\x1bOt", Key(scan::kF1 + 4)},
      {"xterm Shift+F3, as a cursor report reads", "\x1b[1;2R", Key(scan::kShiftF1 + 2)},
      {"a number and x", "\x1b[2x", Key(0x1B)},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
    EXPECT_EQ(DecodeAtOnce("a" + c.bytes + "b"), "a" + c.keys + "b");
    if (!c.keys.empty()) continue;
    // ESC before an answer was typed alone: an answer never comes with Alt.
    EXPECT_EQ(PressesAtOnce("\x1b" + c.bytes + "b"),
              (std::vector<KeyPress>{CharacterKey(0x1B), CharacterKey('b')}));
    // Read in pieces, each in time, it is still the answer.
    KeySequenceDecoder decoder;
    std::vector<KeyPress> keys;
    std::int64_t now = kStart;
    for (char b : c.bytes) {
      decoder.Feed(static_cast<std::uint8_t>(b), now, keys);
      now += KeySequenceDecoder::kWaitMs - 1;
    }
    decoder.Expire(now + KeySequenceDecoder::kWaitMs, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(decoder.Holding());
    EXPECT_EQ(decoder.AnswersDropped(), 1u);
  }
}

TEST(KeySequenceDecoder, EveryByteButEscPassesUnchanged) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    if (byte == 0x1B) continue;
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(DecodeAtOnce(one), one) << "byte " << byte;
    EXPECT_EQ(PressesAtOnce(one),
              std::vector<KeyPress>{CharacterKey(static_cast<std::uint8_t>(byte))})
        << "a character, not a named key: byte " << byte;
  }
  EXPECT_EQ(DecodeAtOnce("Hello\r\n[A OP~"), "Hello\r\n[A OP~");
}

TEST(KeySequenceDecoder, EscWithACharacterIsAltAndASequenceBrokenOffIsOneKey) {
  const std::vector<SequenceCase> cases = {
      {"ESC then a letter: Alt+X", "\x1bx", Key(0x2D)},
      {"ESC then Enter: Alt+Enter", "\x1b\r", Key(scan::kAltEnter)},
      {"two ESCs then Up: Alt+Up", "\x1b\x1b[A", Key(scan::kAltUp)},
      {"a sequence broken by Enter: Alt+[ then Enter", "\x1b[\r", Key(0x1A) + "\r"},
      {"a sequence broken by another ESC", "\x1b[5\x1b[B", Key(0x1B) + Key(scan::kDown)},
      {"a linux console sequence broken by a digit", "\x1b[[1", Key(0x1B) + "1"},
      {"a sequence with a NUL in it", std::string("\x1bO\0A", 4),
       Key(0x18) + std::string("\0A", 2)},
      {"ESC then a NUL: Escape, and the NUL", std::string("\x1b\0", 2), std::string("\x1b\0", 2)},
      {"text on both sides of a key", "ab\x1b[6~cd", "ab" + Key(scan::kPageDown) + "cd"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
  }
}

TEST(KeySequenceDecoder, ASequenceOfAnyLengthIsOneKey) {
  for (std::size_t digits : {1u, 15u, 16u, 17u, 40u, 5000u}) {
    SCOPED_TRACE(digits);
    const std::string parameters = "1;" + std::string(digits, '5');
    EXPECT_EQ(PressesAtOnce("\x1b[" + parameters + "x").size(), 1u) << "an unknown final byte";
    EXPECT_EQ(PressesAtOnce("\x1b[" + parameters + "C").size(), 1u);
    EXPECT_EQ(PressesAtOnce("\x1b[" + parameters + "C")[0].name, KeyName::kRight)
        << "a modifier past any terminal's is none";
    EXPECT_EQ(DecodeAtOnce("a\x1b[" + parameters + "~b").size(), 3u);
  }
}

TEST(KeySequenceDecoder, ALoneEscIsAKeyOnceNothingFollowsWithinTheWait) {
  KeySequenceDecoder decoder;
  std::vector<KeyPress> keys;
  decoder.Feed(0x1B, kStart, keys);
  EXPECT_TRUE(decoder.Holding());
  EXPECT_EQ(decoder.DueAtMs(), kStart + KeySequenceDecoder::kWaitMs);
  decoder.Expire(kStart + KeySequenceDecoder::kWaitMs - 1, keys);
  EXPECT_TRUE(keys.empty()) << "still waiting for the rest";
  decoder.Expire(kStart + KeySequenceDecoder::kWaitMs, keys);
  EXPECT_EQ(keys, std::vector<KeyPress>{CharacterKey(0x1B)});
  EXPECT_FALSE(decoder.Holding());
}

TEST(KeySequenceDecoder, ASequenceSplitAcrossReadsIsOneKeyWhileEachPieceComesInTime) {
  KeySequenceDecoder decoder;
  std::vector<KeyPress> keys;
  const std::int64_t gap = KeySequenceDecoder::kWaitMs - 1;
  std::int64_t now = kStart;
  for (char c : std::string("\x1b[24~")) {
    decoder.Feed(static_cast<std::uint8_t>(c), now, keys);
    now += gap;
  }
  EXPECT_EQ(Codes(keys), Key(scan::kF12));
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
      {"ESC [, then A: Alt+[ and A", "\x1b[", "A", Key(0x1A) + "A"},
      {"ESC [ 5, then ~: a key cut short and ~", "\x1b[5", "~", Key(0x1B) + "~"},
      {"ESC O, then P: Alt+O and P", "\x1bO", "P", Key(0x18) + "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySequenceDecoder decoder;
    std::vector<KeyPress> keys;
    for (char b : c.first) decoder.Feed(static_cast<std::uint8_t>(b), kStart, keys);
    EXPECT_TRUE(keys.empty());
    for (char b : c.later) {
      decoder.Feed(static_cast<std::uint8_t>(b), kStart + KeySequenceDecoder::kWaitMs, keys);
    }
    EXPECT_EQ(Codes(keys), c.keys);
    EXPECT_FALSE(decoder.Holding());
  }
}

struct PressCase {
  const char* what;
  std::string bytes;
  KeyName name;
  std::uint8_t modifiers;
  std::uint8_t code;  // the PC's code for the combination
};

TEST(KeySequenceDecoder, AModifiedKeyIsOneKeyWithThePcCodeOfItsCombination) {
  const std::vector<PressCase> cases = {
      {"Ctrl+Right", "\x1b[1;5C", KeyName::kRight, kCtrl, 0x74},
      {"Ctrl+Left", "\x1b[1;5D", KeyName::kLeft, kCtrl, 0x73},
      {"Ctrl+Up", "\x1b[1;5A", KeyName::kUp, kCtrl, 0x8D},
      {"Ctrl+Down", "\x1b[1;5B", KeyName::kDown, kCtrl, 0x91},
      {"Ctrl+Home", "\x1b[1;5H", KeyName::kHome, kCtrl, 0x77},
      {"Ctrl+End", "\x1b[1;5F", KeyName::kEnd, kCtrl, 0x75},
      {"Ctrl+PgUp", "\x1b[5;5~", KeyName::kPageUp, kCtrl, 0x84},
      {"Ctrl+PgDn", "\x1b[6;5~", KeyName::kPageDown, kCtrl, 0x76},
      {"Ctrl+Ins", "\x1b[2;5~", KeyName::kInsert, kCtrl, 0x92},
      {"Ctrl+Del", "\x1b[3;5~", KeyName::kDelete, kCtrl, 0x93},
      {"Shift+Up, which the PC gives as Up", "\x1b[1;2A", KeyName::kUp, kShift, 0x48},
      {"Shift+End", "\x1b[1;2F", KeyName::kEnd, kShift, 0x4F},
      {"Alt+Up", "\x1b[1;3A", KeyName::kUp, kAlt, 0x98},
      {"Alt+Down", "\x1b[1;3B", KeyName::kDown, kAlt, 0xA0},
      {"Alt+Left", "\x1b[1;3D", KeyName::kLeft, kAlt, 0x9B},
      {"Alt+Right", "\x1b[1;3C", KeyName::kRight, kAlt, 0x9D},
      {"Alt+Home", "\x1b[1;3H", KeyName::kHome, kAlt, 0x97},
      {"Alt+PgUp", "\x1b[5;3~", KeyName::kPageUp, kAlt, 0x99},
      {"Alt+Del", "\x1b[3;3~", KeyName::kDelete, kAlt, 0xA3},
      {"Shift+F1", "\x1b[1;2P", KeyName::kF1, kShift, 0x54},
      {"Ctrl+F1", "\x1b[1;5P", KeyName::kF1, kCtrl, 0x5E},
      {"Alt+F1", "\x1b[1;3P", KeyName::kF1, kAlt, 0x68},
      {"Shift+F4", "\x1b[1;2S", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 3), kShift,
       0x57},
      {"Shift+F5", "\x1b[15;2~", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 4), kShift,
       0x58},
      {"Ctrl+F10", "\x1b[21;5~", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 9), kCtrl,
       0x67},
      {"Alt+F10", "\x1b[21;3~", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 9), kAlt,
       0x71},
      {"Shift+F11", "\x1b[23;2~", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 10), kShift,
       0x87},
      {"Ctrl+F12", "\x1b[24;5~", KeyName::kF12, kCtrl, 0x8A},
      {"Alt+F12", "\x1b[24;3~", KeyName::kF12, kAlt, 0x8C},
      {"Ctrl+Shift+Right: Ctrl's code", "\x1b[1;6C", KeyName::kRight, kCtrl | kShift, 0x74},
      {"Ctrl+Alt+Del: Alt's code", "\x1b[3;7~", KeyName::kDelete, kCtrl | kAlt, 0xA3},
      {"Meta+Left, as Alt", "\x1b[1;9D", KeyName::kLeft, kAlt, 0x9B},
      {"Right with a count", "\x1b[2C", KeyName::kRight, 0, 0x4D},
      {"Up with a count", "\x1b[3A", KeyName::kUp, 0, 0x48},
      {"application-mode Ctrl+Up", "\x1bO5A", KeyName::kUp, kCtrl, 0x8D},
      {"older xterm Ctrl+F1", "\x1bO5P", KeyName::kF1, kCtrl, 0x5E},
      {"rxvt Shift+Up", "\x1b[a", KeyName::kUp, kShift, 0x48},
      {"rxvt Ctrl+Up", "\x1bOa", KeyName::kUp, kCtrl, 0x8D},
      {"rxvt Ctrl+PgUp", "\x1b[5^", KeyName::kPageUp, kCtrl, 0x84},
      {"rxvt Shift+PgUp", "\x1b[5$", KeyName::kPageUp, kShift, 0x49},
      {"linux console Shift+F1", "\x1b[25~", KeyName::kF1, kShift, 0x54},
      {"Meta before a sequence: Alt+Up", "\x1b\x1b[A", KeyName::kUp, kAlt, 0x98},
      {"Meta before F1", "\x1b\x1bOP", KeyName::kF1, kAlt, 0x68},
      {"a modifier past any terminal's is none", "\x1b[1;99C", KeyName::kRight, 0, 0x4D},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyPress> keys = PressesAtOnce(c.bytes);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, c.name);
    EXPECT_EQ(keys[0].modifiers, c.modifiers);
    EXPECT_EQ(keys[0].code, c.code);
    EXPECT_TRUE(keys[0].extended) << "the PC sends it after a 0";
  }
}

struct CharacterCase {
  const char* what;
  std::string bytes;
  std::uint8_t character;
  std::uint8_t modifiers;
  std::uint8_t code;
  bool extended;
};

TEST(KeySequenceDecoder, EscWithACharacterInOnePieceIsAltWithIt) {
  const std::vector<CharacterCase> cases = {
      {"Alt+x", "\x1bx", 'x', kAlt, 0x2D, true},
      {"Alt+X, the same key", "\x1bX", 'X', kAlt, 0x2D, true},
      {"Alt+q", "\x1bq", 'q', kAlt, 0x10, true},
      {"Alt+a",
       "\x1b"
       "a",
       'a', kAlt, 0x1E, true},
      {"Alt+m", "\x1bm", 'm', kAlt, 0x32, true},
      {"Alt+1",
       "\x1b"
       "1",
       '1', kAlt, 0x78, true},
      {"Alt+0",
       "\x1b"
       "0",
       '0', kAlt, 0x81, true},
      {"Alt+!, the key of 1", "\x1b!", '!', kAlt, 0x78, true},
      {"Alt+-", "\x1b-", '-', kAlt, 0x82, true},
      {"Alt+=", "\x1b=", '=', kAlt, 0x83, true},
      {"Alt+/", "\x1b/", '/', kAlt, 0x35, true},
      {"Alt+Enter", "\x1b\r", 13, kAlt, 0x1C, true},
      {"Alt+Backspace", "\x1b\x7f", 0x7F, kAlt, 0x0E, true},
      {"Alt+Tab", "\x1b\t", 9, kAlt, 0xA5, true},
      {"Alt+Space, which the PC gives as Space", "\x1b ", ' ', kAlt, ' ', false},
      {"Alt with a character the PC has no Alt code for", "\x1b\x82", 0x82, kAlt, 0x82, false},
      {"Shift+Tab", "\x1b[Z", 9, kShift, 0x0F, true},
      {"xterm's Ctrl+Tab", "\x1b[27;5;9~", 9, kCtrl, 0x94, true},
      {"xterm's Ctrl+a", "\x1b[27;5;97~", 1, kCtrl, 1, false},
      {"Alt+a in the fixterms form", "\x1b[97;3u", 'a', kAlt, 0x1E, true},
      {"keypad Enter in application mode", "\x1bOM", 13, 0, 13, false},
  };
  for (const CharacterCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyPress> keys = PressesAtOnce(c.bytes);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, KeyName::kNone);
    EXPECT_EQ(keys[0].character, c.character);
    EXPECT_EQ(keys[0].modifiers, c.modifiers);
    EXPECT_EQ(keys[0].code, c.code);
    EXPECT_EQ(keys[0].extended, c.extended);
  }
}

TEST(KeySequenceDecoder, EveryWellFormedSequenceIsExactlyOneKeyWhateverItsFinalByte) {
  const char* introducers[] = {"\x1b[", "\x1bO", "\x1b\x1b[", "\x1b\x1bO"};
  const char* parameters[] = {"",   "1",        "1;5",   "5;5", "27;5;9", "200",
                              "?1", "1;222222", "12;40", "1 ",  "3:2"};
  for (const char* introducer : introducers) {
    for (const char* parameter : parameters) {
      for (int final = 0x40; final <= 0x7E; ++final) {
        const std::string p = parameter;
        const bool csi = std::string_view(introducer).ends_with("[");
        if (csi && p.empty() && final == '[') continue;  // the linux console's prefix
        const std::string bytes = std::string(introducer) + p + static_cast<char>(final);
        SCOPED_TRACE(bytes.substr(1));
        // Among these, the answers: a private marker, a status report, a
        // window report, device attributes after parameters.
        const bool answer = csi && (p.starts_with('?') || final == 'n' || final == 't' ||
                                    (final == 'c' && !p.empty()));
        if (answer) {
          const bool escaped = std::string_view(introducer).starts_with("\x1b\x1b");
          EXPECT_EQ(DecodeAtOnce("a" + bytes + "b"), escaped ? "a\x1b"
                                                               "b"
                                                             : "ab");
          continue;
        }
        std::vector<KeyPress> keys = PressesAtOnce("a" + bytes + "b");
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_NE(keys[1].code, 0) << "a key, never none";
        EXPECT_EQ(keys[1].name == KeyName::kNone, keys[1].character != 0);
        EXPECT_EQ(keys[2], CharacterKey('b'));
      }
    }
  }
}

TEST(KeySequenceDecoder, WhatIsCutShortIsOneKey) {
  struct Case {
    const char* what;
    std::string bytes;
    KeyPress key;
  };
  const std::vector<Case> cases = {
      {"a lone ESC: Escape", "\x1b", CharacterKey(0x1B)},
      {"ESC [: Alt+[", "\x1b[", CharacterKey('[', kAlt)},
      {"ESC O: Alt+O", "\x1bO", CharacterKey('O', kAlt)},
      {"two ESCs: Alt+Escape", "\x1b\x1b", CharacterKey(0x1B, kAlt)},
      {"a sequence begun: one unknown key", "\x1b[1;5", NamedKey(KeyName::kUnknown)},
      {"the linux console's prefix", "\x1b[[", NamedKey(KeyName::kUnknown)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PressesThenQuiet(c.bytes), std::vector<KeyPress>{c.key});
  }
  EXPECT_EQ(CharacterKey(0x1B, kAlt).code, scan::kAltEscape);
  EXPECT_EQ(CharacterKey('[', kAlt).code, 0x1A);
}

TEST(KeySequenceDecoder, EachPcScanCodeNamesItsKey) {
  for (int n = static_cast<int>(KeyName::kUp); n <= static_cast<int>(KeyName::kF12); ++n) {
    for (std::uint8_t modifiers : {std::uint8_t{0}, kShift, kCtrl, kAlt}) {
      const KeyPress key = NamedKey(static_cast<KeyName>(n), modifiers);
      SCOPED_TRACE(std::to_string(n) + " with " + std::to_string(modifiers));
      const KeyPress back = ScanCodeKey(key.code);
      EXPECT_EQ(back.name, key.name);
      EXPECT_EQ(back.code, key.code);
      // The PC has no Shift code for the cursor keys: the code says only the key.
      const bool told = key.code != NamedKey(static_cast<KeyName>(n)).code;
      EXPECT_EQ(back.modifiers, told ? modifiers : 0);
    }
  }
  EXPECT_EQ(ScanCodeKey(0x2D), CharacterKey('x', kAlt));
  EXPECT_EQ(ScanCodeKey(0x78), CharacterKey('1', kAlt));
  EXPECT_EQ(ScanCodeKey(0x0F), CharacterKey(9, kShift));
  EXPECT_EQ(ScanCodeKey(0x1C), CharacterKey(13, kAlt));
  EXPECT_EQ(ScanCodeKey(0xFE).name, KeyName::kUnknown);
  EXPECT_EQ(ScanCodeKey(0xFE).code, 0xFE);
  EXPECT_EQ(codec::KeyPressBytes(NamedKey(KeyName::kUp, kCtrl)), std::string("\0\x8d", 2));
  EXPECT_EQ(codec::KeyPressBytes(CharacterKey('h')), "h");
}

}  // namespace

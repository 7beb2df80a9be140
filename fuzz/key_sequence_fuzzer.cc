// Any bytes from a caller's terminal, at any pace, through the key decoder.
// Input: a byte of gaps, then the bytes; each gap bit says whether the next
// byte comes after the wait for a sequence has run out. What the decoder must
// always hold: it keeps no more than one sequence back, it never gives more
// keys than bytes nor none for a sequence (each ESC, or ESC pair, makes at
// least one key), every key is whole (a named key has a PC code the scan code
// table names back), and text without ESC passes unchanged as characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/key_sequence.h"

using codec::KeyName;
using codec::KeyPress;
using codec::KeySequenceDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t gaps = data[0];
  ++data;
  --size;

  KeySequenceDecoder decoder;
  std::vector<KeyPress> keys;
  std::int64_t now = 0;
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (gaps & (1u << (i % 8))) now += KeySequenceDecoder::kWaitMs;
    if (data[i] == 0x1B) ++escapes;
    decoder.Feed(data[i], now, keys);
    if (decoder.Holding() && decoder.DueAtMs() != now + KeySequenceDecoder::kWaitMs) {
      __builtin_trap();
    }
  }
  decoder.Expire(now + KeySequenceDecoder::kWaitMs, keys);
  if (decoder.Holding()) __builtin_trap();
  if (keys.size() > size) __builtin_trap();
  // Never none: a sequence, cut short or whole, is a key, or an answer of the
  // terminal's that is none.
  if (keys.size() + decoder.AnswersDropped() < (escapes + 1) / 2) __builtin_trap();
  if (decoder.AnswersDropped() > escapes) __builtin_trap();
  for (const KeyPress& key : keys) {
    if (key.code == 0 && (key.extended || key.name != KeyName::kNone || key.character != 0)) {
      __builtin_trap();  // only a NUL typed is code 0
    }
    if (key.name != KeyName::kNone && key.character != 0) __builtin_trap();
    if (key.extended && codec::ScanCodeKey(key.code).code != key.code) __builtin_trap();
    if (key.name != KeyName::kNone && key.name != KeyName::kUnknown && !key.extended) {
      __builtin_trap();  // a named key has its PC code
    }
    if (codec::KeyPressBytes(key).size() != (key.code == 0 ? 0u : key.extended ? 2u : 1u)) {
      __builtin_trap();
    }
  }
  if (escapes == 0) {
    if (keys.size() != size) __builtin_trap();
    for (std::size_t i = 0; i < size; ++i) {
      if (keys[i] != codec::CharacterKey(data[i])) __builtin_trap();
    }
  }
  return 0;
}

// Any bytes from a caller's terminal, at any pace, through the key decoder.
// Input: a byte of gaps, then the bytes; each gap bit says whether the next
// byte comes after the wait for a sequence has run out. What the decoder must
// always hold: it keeps no more than one sequence back, every byte it hands on
// is one it was given unless it is a key's scan code, and text without ESC
// passes unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/key_sequence.h"

using codec::KeySequenceDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t gaps = data[0];
  ++data;
  --size;

  KeySequenceDecoder decoder;
  std::string keys;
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
  // Only a whole sequence is ever shortened, to one key or none.
  if (keys.size() > size) __builtin_trap();
  if (escapes == 0 && keys != std::string(reinterpret_cast<const char*>(data), size)) {
    __builtin_trap();
  }
  return 0;
}

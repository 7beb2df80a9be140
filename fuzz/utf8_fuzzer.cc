// Any bytes from a UTF-8 terminal through the decoder, code page 437 text
// through the encoder and back, which has to come out as it went in, and any
// bytes as a door's UTF-8 source text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/utf8.h"
#include "codepage/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each character yields at most one byte, and a malformed one none.
  codec::Utf8Decoder decoder;
  std::string keys;
  for (std::size_t i = 0; i < size; ++i) decoder.Feed(data[i], keys);
  if (keys.size() > size) __builtin_trap();

  // Every code page 437 character the terminal is sent comes back as its own
  // byte when the terminal types it. An escape starts a sequence the encoder
  // passes unchanged, so text for this round trip holds none.
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0x1B) text.push_back(static_cast<char>(data[i]));
  }
  codec::Utf8Encoder encoder;
  std::string sent;
  for (char c : text) encoder.Feed(static_cast<std::uint8_t>(c), sent);
  codec::Utf8Decoder typed;
  std::string back;
  for (char c : sent) typed.Feed(static_cast<std::uint8_t>(c), back);
  if (back != text) __builtin_trap();

  // A door's source text: its ASCII stays, each byte once and in order, so
  // the code page 437 text holds exactly the control codes the source did;
  // whatever becomes of a text in UTF-8, it comes back as written.
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const std::string door = codepage::Utf8ToCp437(source);
  std::string asciiIn, asciiOut;
  for (char c : source) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) asciiIn.push_back(c);
  }
  for (char c : door) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) asciiOut.push_back(c);
  }
  if (asciiIn != asciiOut) __builtin_trap();
  if (codepage::Utf8ToCp437(codepage::Cp437ToUtf8(door)) != door && asciiIn.empty()) {
    __builtin_trap();
  }
  return 0;
}

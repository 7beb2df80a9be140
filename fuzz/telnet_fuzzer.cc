// Any bytes from a raw telnet connection through the decoder, and the same
// bytes sent as data the way a client must send them, which has to come out
// as they went in.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "codec/telnet.h"

namespace telnet = codec::telnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  telnet::Decoder decoder;
  std::string out, replies;
  for (std::size_t i = 0; i < size; ++i) decoder.Feed(data[i], out, replies);
  if (out.size() > size) __builtin_trap();
  // Every answer is one three-byte refusal or agreement, and none is given
  // twice, so two peers that disagree cannot talk for ever.
  if (replies.size() % 3 != 0) __builtin_trap();
  std::set<std::string> answers;
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    const auto iac = static_cast<std::uint8_t>(replies[i]);
    const auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    if (iac != telnet::kIac) __builtin_trap();
    if (verb != telnet::kWont && verb != telnet::kDo && verb != telnet::kDont) __builtin_trap();
    if (!answers.insert(replies.substr(i, 3)).second) __builtin_trap();
  }

  // A door that asked for the terminal type sends at most one SEND besides,
  // and keeps only a short printable type.
  telnet::Decoder asking;
  asking.AskForTerminalType();
  std::string askedOut, askedReplies;
  for (std::size_t i = 0; i < size; ++i) asking.Feed(data[i], askedOut, askedReplies);
  if (askedOut != out) __builtin_trap();
  const std::string send{static_cast<char>(telnet::kIac),          static_cast<char>(telnet::kSb),
                         static_cast<char>(telnet::kTerminalType), static_cast<char>(telnet::kSend),
                         static_cast<char>(telnet::kIac),          static_cast<char>(telnet::kSe)};
  // The same answers, except that the one refusal of the type is the SEND.
  std::string expected;
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    const bool refusedType = static_cast<std::uint8_t>(replies[i + 1]) == telnet::kDont &&
                             static_cast<std::uint8_t>(replies[i + 2]) == telnet::kTerminalType;
    expected += refusedType ? send : replies.substr(i, 3);
  }
  if (askedReplies != expected) __builtin_trap();
  const std::string& type = asking.TerminalType();
  if (type.size() > telnet::Decoder::kLongestType) __builtin_trap();
  for (char c : type) {
    if (c <= ' ' || c >= 0x7F) __builtin_trap();
  }

  // A door that asked for the window size takes the client's yes without a
  // word and gives the same data; each dimension fits the protocol's 16 bits.
  telnet::Decoder sizing;
  sizing.AskForWindowSize();
  std::string sizedOut, sizedReplies;
  for (std::size_t i = 0; i < size; ++i) sizing.Feed(data[i], sizedOut, sizedReplies);
  if (sizedOut != out) __builtin_trap();
  std::string withoutRefusal;
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    const bool refusedSize = static_cast<std::uint8_t>(replies[i + 1]) == telnet::kDont &&
                             static_cast<std::uint8_t>(replies[i + 2]) == telnet::kWindowSize;
    if (!refusedSize) withoutRefusal += replies.substr(i, 3);
  }
  if (sizedReplies != withoutRefusal) __builtin_trap();
  if (sizing.WindowWidth() < 0 || sizing.WindowWidth() > 0xFFFF) __builtin_trap();
  if (sizing.WindowHeight() < 0 || sizing.WindowHeight() > 0xFFFF) __builtin_trap();
  if (decoder.WindowWidth() != 0 || decoder.WindowHeight() != 0) __builtin_trap();

  // The input as data: IAC doubled, and NUL after every CR as a client marks
  // a bare carriage return. Nothing may be lost, added or answered.
  std::string sent;
  for (std::size_t i = 0; i < size; ++i) {
    telnet::Escape(data[i], sent);
    if (data[i] == '\r') sent.push_back('\0');
  }
  telnet::Decoder clean;
  std::string back, none;
  for (char c : sent) clean.Feed(static_cast<std::uint8_t>(c), back, none);
  if (back != std::string(reinterpret_cast<const char*>(data), size) || !none.empty()) {
    __builtin_trap();
  }
  return 0;
}

#include "codec/utf8.h"

#include <array>

#include "codepage/cp437.h"

namespace codec {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

}  // namespace

std::uint8_t UnicodeToCp437(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<std::uint8_t>(code);
  if (code < 0x80) return 0;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (codepage::Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == code) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  return 0;
}

void Utf8Encoder::Feed(std::uint8_t byte, std::string& out) {
  switch (state_) {
    case State::kText:
      if (byte == kEsc) {
        state_ = State::kEscape;
        out.push_back(static_cast<char>(byte));
      } else if (byte < 0x80) {  // ASCII and the control bytes travel as they are
        out.push_back(static_cast<char>(byte));
      } else {
        codepage::AppendUtf8(out, codepage::Cp437ToUnicode(byte));
      }
      return;
    case State::kEscape:
      out.push_back(static_cast<char>(byte));
      if (byte == '[') {
        state_ = State::kSequence;
      } else {
        state_ = State::kText;  // a two-byte sequence
      }
      return;
    case State::kSequence:
      out.push_back(static_cast<char>(byte));
      if (byte >= 0x40 && byte <= 0x7E) state_ = State::kText;
      return;
  }
}

void Utf8Decoder::Feed(std::uint8_t byte, std::string& out) {
  auto emit = [&](char32_t code) {
    std::uint8_t mapped = code < 0x80 ? static_cast<std::uint8_t>(code) : UnicodeToCp437(code);
    if (code < 0x80 || mapped != 0) out.push_back(static_cast<char>(mapped));
  };
  if (missing_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_ = (code_ << 6) | (byte & 0x3Fu);
      if (--missing_ == 0 && code_ >= least_ && code_ <= 0x10FFFF) emit(code_);
      return;
    }
    missing_ = 0;  // a sequence cut short is dropped; this byte starts afresh
  }
  if (byte < 0x80) {
    emit(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    code_ = byte & 0x1Fu;
    missing_ = 1;
    least_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    code_ = byte & 0x0Fu;
    missing_ = 2;
    least_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    code_ = byte & 0x07u;
    missing_ = 3;
    least_ = 0x10000;
  }
  // A stray continuation byte or an invalid lead byte is dropped.
}

}  // namespace codec

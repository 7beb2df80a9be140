#pragma once

#include <cstdint>
#include <string>

namespace codec {

// The code page 437 byte that shows a Unicode character, or 0 when the code
// page has none. Only printable characters map: a glyph that the PC shows for
// a control byte (a smiley for 01h) never turns into that control code.
std::uint8_t UnicodeToCp437(char32_t code);

// Output for a caller whose terminal speaks UTF-8: the door's code page 437
// text becomes UTF-8, while control bytes and escape sequences pass as they
// are.
class Utf8Encoder {
 public:
  void Feed(std::uint8_t byte, std::string& out);

 private:
  enum class State { kText, kEscape, kSequence };
  State state_ = State::kText;
};

// Input from such a terminal: each character that code page 437 has becomes
// its byte; any other character, and malformed bytes, are dropped.
class Utf8Decoder {
 public:
  void Feed(std::uint8_t byte, std::string& out);

 private:
  char32_t code_ = 0;
  int missing_ = 0;     // continuation bytes still due
  char32_t least_ = 0;  // the smallest code the sequence may encode
};

// Telnet clients and some terminals send Enter as CR LF: the LF right after a
// CR belongs to the same key press and is dropped.
class EnterFolder {
 public:
  // True when the byte is a key of its own.
  bool Keep(std::uint8_t byte) {
    bool afterCr = after_cr_;
    after_cr_ = byte == '\r';
    return !(afterCr && byte == '\n');
  }

 private:
  bool after_cr_ = false;
};

}  // namespace codec

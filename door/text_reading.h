#pragma once

#include <cstdint>

// A number read one character at a time, as the DOS door read its numbers, so
// that a line of any length can be judged without holding it: leading blanks
// and leading zeros cost nothing.
class NumberReader {
 public:
  void Take(char c) {
    switch (stage_) {
      case Stage::kBlanks:
        if (c == ' ') return;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          stage_ = Stage::kSign;
          return;
        }
        [[fallthrough]];
      case Stage::kSign:
        if (c == '$') {
          stage_ = Stage::kHexMark;
        } else if (IsDigit(c)) {
          stage_ = Stage::kDecimal;
          TakeDecimal(c);
        } else {
          stage_ = Stage::kInvalid;
        }
        return;
      case Stage::kDecimal:
        if (IsDigit(c)) {
          TakeDecimal(c);
        } else {
          stage_ = Stage::kInvalid;
        }
        return;
      case Stage::kHexMark:
      case Stage::kHex:
        TakeHex(c);
        return;
      case Stage::kInvalid:
        return;
    }
  }

  std::int32_t Value() const {
    switch (stage_) {
      case Stage::kDecimal:
        if (negative_) return Negated(static_cast<std::uint32_t>(magnitude_));
        if (magnitude_ > kLargest) return 0;
        return static_cast<std::int32_t>(magnitude_);
      case Stage::kHex:
        return negative_ ? Negated(pattern_) : static_cast<std::int32_t>(pattern_);
      default:
        return 0;
    }
  }

 private:
  enum class Stage { kBlanks, kSign, kDecimal, kHexMark, kHex, kInvalid };

  static constexpr std::uint64_t kLargest = 2147483647;
  // The magnitude of the smallest signed 32-bit number; a larger one can never
  // become valid again, so the count stops there.
  static constexpr std::uint64_t kLargestMagnitude = kLargest + 1;
  static constexpr int kHexDigits = 8;

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Two's complement negation done on the unsigned pattern: it wraps instead
  // of overflowing, which "-2147483648" and "-$80000000" both need.
  static std::int32_t Negated(std::uint32_t value) { return static_cast<std::int32_t>(0u - value); }

  void TakeDecimal(char c) {
    magnitude_ = magnitude_ * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude_ > kLargestMagnitude) stage_ = Stage::kInvalid;
  }

  void TakeHex(char c) {
    std::uint32_t digit = 0;
    if (IsDigit(c)) {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      stage_ = Stage::kInvalid;
      return;
    }
    if (hexDigits_ == kHexDigits) {
      stage_ = Stage::kInvalid;
      return;
    }
    pattern_ = (pattern_ << 4) | digit;
    ++hexDigits_;
    stage_ = Stage::kHex;
  }

  Stage stage_ = Stage::kBlanks;
  bool negative_ = false;
  std::uint64_t magnitude_ = 0;
  std::uint32_t pattern_ = 0;
  int hexDigits_ = 0;
};

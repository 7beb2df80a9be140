#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "codepage/ascii.h"
#include "door/door.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kNameWidth = BoundedText<35>::kMaximum;

// A number read one character at a time, so that a line of any length can be
// judged without holding it: leading blanks and leading zeros cost nothing.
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

// The drop file's lines, one at a time, read through a small buffer. A CR ends
// a line and swallows one LF right behind it, even when the LF comes with the
// next read; 1Ah and the physical end both end the file, after which every
// line is empty.
class LineReader {
 public:
  explicit LineReader(platform::InputFile& file) : file_(file) {}

  // Hands every character of the next line to take, in order.
  template <typename Take>
  void ReadLine(Take&& take) {
    std::uint8_t byte = 0;
    while (NextByte(byte)) {
      if (afterCarriageReturn_) {
        afterCarriageReturn_ = false;
        if (byte == kLineFeed) continue;
      }
      if (byte == kCarriageReturn) {
        afterCarriageReturn_ = true;
        return;
      }
      take(static_cast<char>(byte));
    }
  }

  void SkipLine() {
    ReadLine([](char) {});
  }

  // The line's first characters, as many as a field of that width can use;
  // whether the line was empty is still known from what is kept.
  std::string LinePrefix(std::size_t width) {
    std::string kept;
    ReadLine([&](char c) {
      if (kept.size() < width) kept += c;
    });
    return kept;
  }

  std::int32_t LineNumber() {
    NumberReader number;
    ReadLine([&](char c) { number.Take(c); });
    return number.Value();
  }

 private:
  bool NextByte(std::uint8_t& byte) {
    if (ended_) return false;
    if (next_ == filled_) {
      platform::Result<std::size_t> read = file_.Read(buffer_.data(), buffer_.size());
      if (!read) platform::RunError(read.Code());
      filled_ = *read;
      next_ = 0;
      if (filled_ == 0) {
        ended_ = true;
        return false;
      }
    }
    byte = buffer_[next_++];
    if (byte == kEndOfFile) {
      ended_ = true;
      return false;
    }
    return true;
  }

  platform::InputFile& file_;
  std::array<std::uint8_t, 512> buffer_{};
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
  bool afterCarriageReturn_ = false;
};

bool IsSeparator(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
         (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7D);
}

}  // namespace

void ReadDropFile(std::string_view directory) {
  std::string name(directory);
  if (DoorState.NodeDropFile) {
    name += "DORINFO" + IntToText(DoorState.NodeNumber) + ".DEF";
  } else {
    name += "DORINFO1.DEF";
  }

  // There is no deny-write sharing mode to ask for here, so ShareLoaded makes
  // no difference: the file is always opened for reading only.
  platform::InputFile file;
  if (!file.Open(name)) {
    DoorState.DoorError = kDropFileNotOpened;
    return;
  }
  LineReader lines(file);

  for (int skipped = 1; skipped <= 3; ++skipped) lines.SkipLine();

  // Only the digit after "COM" counts: COM10 is port 1.
  NumberReader port;
  std::size_t position = 0;
  lines.ReadLine([&](char c) {
    if (position++ == 3) port.Take(c);
  });
  DoorState.ComPort = port.Value();

  // "2400 BAUD,N,8,1": the number is what comes before the first blank.
  NumberReader speed;
  bool blankSeen = false;
  lines.ReadLine([&](char c) {
    if (c == ' ') blankSeen = true;
    if (!blankSeen) speed.Take(c);
  });
  DoorState.BaudRate = speed.Value();

  lines.SkipLine();

  std::string userName = lines.LinePrefix(kNameWidth);
  std::string lastName = lines.LinePrefix(kNameWidth);
  if (!lastName.empty()) userName += " " + lastName;
  DoorState.UserName = ProperCase(std::string_view(userName).substr(0, kNameWidth));
  DoorState.UserAlias = DoorState.UserName;

  lines.SkipLine();

  DoorState.GraphicsMode = static_cast<std::uint8_t>(lines.LineNumber() & 0xFF);

  lines.SkipLine();

  // Minutes to seconds as 32-bit arithmetic does it: a huge count wraps.
  auto minutes = static_cast<std::uint32_t>(lines.LineNumber());
  DoorState.SecondsLeft = static_cast<std::int32_t>(minutes * 60u);

  file.Close();
}

std::int32_t TextToInt(std::string_view text) {
  NumberReader number;
  for (char c : text) number.Take(c);
  return number.Value();
}

std::string ProperCase(std::string_view text) {
  std::string result = LowerText(text);
  bool wordStart = true;
  for (char& c : result) {
    if (wordStart) c = codepage::AsciiUpper(c);
    wordStart = IsSeparator(c);
  }
  return result;
}

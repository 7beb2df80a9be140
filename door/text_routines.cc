#include <string>

#include "codepage/ascii.h"
#include "door/door.h"

namespace {

constexpr std::size_t kTextMaximum = 255;

}  // namespace

std::string Replicate(std::int16_t count, std::string_view text) {
  std::string result;
  for (int i = 0; i < count && result.size() < kTextMaximum; ++i) result += text;
  if (result.size() > kTextMaximum) result.resize(kTextMaximum);
  return result;
}

std::string PadRight(std::string_view text, std::int16_t width) {
  std::string result(text);
  if (width > 0 && result.size() < static_cast<std::size_t>(width)) {
    result.append(static_cast<std::size_t>(width) - result.size(), ' ');
  }
  return result;
}

std::string UpperCase(std::string_view text) {
  return codepage::AsciiUpper(text);
}

std::string LowerText(std::string_view text) {
  return codepage::AsciiLower(text);
}

std::string IntToText(std::int32_t value) {
  return std::to_string(value);
}

std::string TwoDigits(std::int32_t value) {
  std::string text = IntToText(value);
  return text.size() == 1 ? "0" + text : text;
}

#include "door/text_reading.h"

#include <string>
#include <string_view>

#include "codepage/ascii.h"
#include "door/door.h"

namespace {

bool IsSeparator(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
         (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7D);
}

}  // namespace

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

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/door_text.h"
#include "platform/seam/seam.h"

namespace {

constexpr char kCodeMark = '`';
// The code character of each colour, 0 to 15.
constexpr std::string_view kColourCodes = "0123456789^!@#$%";

int DoorColourOf(char code) {
  const std::size_t colour = kColourCodes.find(code);
  return colour == kColourCodes.npos ? -1 : static_cast<int>(colour);
}

// The sysop's banners were written for a writer in which "0" is light green
// and "^" means nothing.
int LocalColourOf(char code) {
  if (code == '0') return 10;
  if (code == '^') return -1;
  return DoorColourOf(code);
}

// Splits the text at its colour codes, handing each piece and each colour on.
// A backtick that is not followed by a code character is shown as text along
// with the character after it, so nothing the sysop configured disappears.
template <typename ColourOf, typename WritePiece, typename ApplyColour>
std::string WriteCoded(std::string_view text, ColourOf colourOf, WritePiece writePiece,
                       ApplyColour applyColour) {
  std::string pending;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == kCodeMark && i + 1 < text.size() && colourOf(text[i + 1]) >= 0) {
      writePiece(pending);
      pending.clear();
      applyColour(static_cast<std::uint8_t>(colourOf(text[i + 1])));
      i += 2;
      continue;
    }
    pending.push_back(c);
    if (c == kCodeMark && i + 1 < text.size()) pending.push_back(text[++i]);
    ++i;
  }
  return pending;
}

}  // namespace

char ColourCode(int colour) {
  if (colour < 0 || colour >= static_cast<int>(kColourCodes.size())) return '\0';
  return kColourCodes[static_cast<std::size_t>(colour)];
}

void CodeWrite(std::string_view text) {
  std::string rest = WriteCoded(
      text, DoorColourOf, [](const std::string& piece) { DoorWrite(piece); },
      [](std::uint8_t colour) { DoorSetColour(colour); });
  DoorWrite(rest);
}

void CodeWriteLn(std::string_view text) {
  std::string rest = WriteCoded(
      text, DoorColourOf, [](const std::string& piece) { DoorWrite(piece); },
      [](std::uint8_t colour) { DoorSetColour(colour); });
  DoorWriteLn(rest, 1);
}

void LocalCodeWriteLn(std::string_view text) {
  page::TextPage& page = platform::Page();
  std::string rest = WriteCoded(
      text, LocalColourOf, [&](const std::string& piece) { page.Write(piece); },
      [&](std::uint8_t colour) { page.SetForeground(colour); });
  page.WriteLine(rest);
}

std::string StripCodes(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kCodeMark) {
      ++i;  // the mark and whatever follows it are invisible
      continue;
    }
    result.push_back(text[i]);
  }
  return result;
}

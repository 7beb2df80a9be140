// Any bytes as a display file on the sysop's page, in each emulation: the
// picture never depends on how the file was cut into pieces, the cursor stays
// on the page, and a CAN always leaves the terminal's escape reading done.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page/escape_reader.h"
#include "page/screen_codes.h"
#include "page/text_page.h"

namespace {

bool Same(const page::TextPage& a, const page::TextPage& b) {
  if (a.WhereX() != b.WhereX() || a.WhereY() != b.WhereY() || a.Attribute() != b.Attribute()) {
    return false;
  }
  for (int row = 1; row <= page::TextPage::kRows; ++row) {
    for (int column = 1; column <= page::TextPage::kColumns; ++column) {
      if (a.At(column, row).character != b.At(column, row).character ||
          a.At(column, row).attribute != b.At(column, row).attribute) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says how long the pieces are and whether the page has
  // the status bar's window.
  const std::size_t piece = (data[0] & 0x3F) + 1;
  const bool window = (data[0] & 0x40) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  using Kind = page::ScreenCodes::Kind;
  for (Kind kind : {Kind::kPlain, Kind::kAnsi, Kind::kAvatar}) {
    page::TextPage whole;
    page::TextPage cut;
    if (window) {
      whole.SetWindow(1, 23);
      cut.SetWindow(1, 23);
    }
    page::ScreenCodes(whole, kind).Write(bytes);
    page::ScreenCodes pieces(cut, kind);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      pieces.Write(bytes.substr(at, piece), (data[0] & 0x80) == 0);
    }
    if (!Same(whole, cut)) __builtin_trap();
    const int rows = cut.WindowBottom() - cut.WindowTop() + 1;
    if (cut.WhereX() < 1 || cut.WhereX() > page::TextPage::kColumns || cut.WhereY() < 1 ||
        cut.WhereY() > rows) {
      __builtin_trap();
    }
  }
  page::EscapeReader reader;
  for (char c : bytes) reader.Take(static_cast<std::uint8_t>(c));
  reader.Take(0x18);
  if (reader.Inside()) __builtin_trap();
  return 0;
}

#include "page/text_page.h"

#include <algorithm>
#include <cstring>

#include "codepage/cp437.h"

namespace page {
namespace {

// The bytes that act instead of showing a glyph: bell, backspace, line feed
// and carriage return, as one test of a bit.
constexpr bool IsControl(std::uint8_t byte) {
  constexpr unsigned kControls = (1u << 0x07) | (1u << 0x08) | (1u << 0x0A) | (1u << 0x0D);
  return byte < 0x0E && ((kControls >> byte) & 1u) != 0;
}

// Cells hold bytes, which may alias any member: the loops below keep what
// they need in locals so that each store is only a store.
void Fill(TextPage::Cell* cells, std::size_t count, std::uint8_t attribute) {
  const TextPage::Cell blank{' ', attribute};
  for (std::size_t i = 0; i < count; ++i) cells[i] = blank;
}

}  // namespace

void TextPage::SetWindow(int top, int bottom) {
  if (top < 1 || bottom > kRows || top > bottom) return;
  top_ = top;
  bottom_ = bottom;
  column_ = 1;
  row_ = top_;
}

void TextPage::GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > bottom_ - top_ + 1) return;
  column_ = column;
  row_ = top_ + row - 1;
}

void TextPage::ClearWindow() {
  // The window's rows lie one after another.
  Fill(cells_[top_ - 1], static_cast<std::size_t>(bottom_ - top_ + 1) * kColumns, attribute_);
  column_ = 1;
  row_ = top_;
}

void TextPage::SetForeground(std::uint8_t colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
}

void TextPage::LineFeed() {
  if (row_ < bottom_) {
    ++row_;
    return;
  }
  std::memmove(cells_[top_ - 1], cells_[top_],
               sizeof cells_[0] * static_cast<std::size_t>(bottom_ - top_));
  Fill(cells_[bottom_ - 1], kColumns, attribute_);
}

void TextPage::Write(std::uint8_t byte) {
  switch (byte) {
    case 0x07:
      ++bells_;
      return;
    case 0x08:
      if (column_ > 1) --column_;
      return;
    case 0x0D:
      column_ = 1;
      return;
    case 0x0A:
      LineFeed();
      return;
    default:
      cells_[row_ - 1][column_ - 1] = Cell{byte, attribute_};
      if (++column_ > kColumns) {
        column_ = 1;
        LineFeed();
      }
  }
}

void TextPage::Write(std::string_view bytes) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = at + bytes.size();
  while (at != end) {
    if (IsControl(*at)) {
      Write(*at++);
      continue;
    }
    // A run of glyphs goes straight into the row, up to its right edge.
    Cell* const row = cells_[row_ - 1];
    Cell* cell = row + (column_ - 1);
    const std::uint8_t attribute = attribute_;
    const auto room = static_cast<std::size_t>(kColumns - column_ + 1);
    const auto* const stop = at + std::min(room, static_cast<std::size_t>(end - at));
    while (at != stop && !IsControl(*at)) *cell++ = Cell{*at++, attribute};
    column_ = static_cast<int>(cell - row) + 1;
    if (column_ > kColumns) {
      column_ = 1;
      LineFeed();
    }
  }
}

void TextPage::WriteWithoutBells(std::string_view bytes) {
  // A bell does nothing on the page but count, so the count is put back.
  const int bells = bells_;
  Write(bytes);
  bells_ = bells;
}

void TextPage::WriteLine(std::string_view bytes) {
  Write(bytes);
  Write(0x0D);
  Write(0x0A);
}

void TextPage::PutText(int column, int row, std::string_view bytes, std::uint8_t attribute) {
  if (column < 1 || row < 1 || column > kColumns) return;
  for (char c : bytes) {
    if (row > kRows) return;
    cells_[row - 1][column - 1] = Cell{static_cast<std::uint8_t>(c), attribute};
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
}

std::string TextPage::RowBytes(int row) const {
  std::string bytes;
  for (const auto& cell : cells_[row - 1]) bytes.push_back(static_cast<char>(cell.character));
  return bytes;
}

std::string TextPage::RowText(int row) const {
  std::string bytes = RowBytes(row);
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
  return codepage::Cp437ToUtf8(bytes);
}

std::string TextPage::Dump() const {
  int last = kRows;
  while (last > 0 && RowText(last).empty()) --last;
  std::string out;
  for (int r = 1; r <= last; ++r) {
    out += RowText(r);
    out += '\n';
  }
  return out;
}

}  // namespace page

#include "page/text_page.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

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
  // As one 16-bit pattern, so the compiler fills a row in a few wide stores.
  static_assert(sizeof(TextPage::Cell) == sizeof(std::uint16_t));
  const TextPage::Cell blank{' ', attribute};
  std::uint16_t pattern;
  std::memcpy(&pattern, &blank, sizeof pattern);
  auto* const bytes = reinterpret_cast<unsigned char*>(cells);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(bytes + 2 * i, &pattern, sizeof pattern);
}

// Four bytes, each into the low half of a 16-bit lane: a cell's character,
// its attribute still to be put in the high half.
constexpr std::uint64_t Spread(std::uint64_t bytes) {
  bytes = (bytes | (bytes << 16)) & 0x0000FFFF0000FFFFull;
  return (bytes | (bytes << 8)) & 0x00FF00FF00FF00FFull;
}
static_assert(Spread(0x44332211) == 0x0044003300220011ull);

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
  for (int row = top_; row <= bottom_; ++row) Fill(Row(row), kColumns, attribute_);
  column_ = 1;
  row_ = top_;
}

void TextPage::CopyWindowOf(const TextPage& other) {
  if (other.top_ != top_ || other.bottom_ != bottom_) return;
  // Each page keeps its rows in its own order, so they are copied row by row.
  for (int row = top_; row <= bottom_; ++row)
    std::memcpy(Row(row), other.Row(row), sizeof cells_[0]);
  column_ = other.column_;
  row_ = other.row_;
  attribute_ = other.attribute_;
}

void TextPage::SetForeground(std::uint8_t colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
}

void TextPage::LineFeed() {
  if (row_ < bottom_) {
    ++row_;
    return;
  }
  const std::uint8_t leaving = rows_[top_ - 1];
  std::memmove(rows_ + top_ - 1, rows_ + top_, static_cast<std::size_t>(bottom_ - top_));
  rows_[bottom_ - 1] = leaving;
  Fill(cells_[leaving], kColumns, attribute_);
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
      Row(row_)[column_ - 1] = Cell{byte, attribute_};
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
    Cell* const row = Row(row_);
    Cell* cell = row + (column_ - 1);
    const std::uint8_t attribute = attribute_;
    const auto room = static_cast<std::size_t>(kColumns - column_ + 1);
    const auto* const stop = at + std::min(room, static_cast<std::size_t>(end - at));
    // Eight bytes with no byte below 0Eh are eight glyphs, tested and stored
    // a word at a time; a word that may hold a control goes byte by byte.
    if constexpr (std::endian::native == std::endian::little) {
      const std::uint64_t attributes = 0x0100010001000100ull * attribute;
      while (stop - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if (((word - 0x0E0E0E0E0E0E0E0Eull) & ~word & 0x8080808080808080ull) != 0) break;
        const std::uint64_t low = Spread(word & 0xFFFFFFFFull) | attributes;
        const std::uint64_t high = Spread(word >> 32) | attributes;
        auto* const cells = reinterpret_cast<unsigned char*>(cell);
        std::memcpy(cells, &low, sizeof low);
        std::memcpy(cells + sizeof low, &high, sizeof high);
        at += 8;
        cell += 8;
      }
      // Most texts are a few bytes: four of them go the same way.
      if (stop - at >= 4) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        if (((word - 0x0E0E0E0Eu) & ~word & 0x80808080u) == 0) {
          const std::uint64_t cells = Spread(word) | attributes;
          std::memcpy(reinterpret_cast<unsigned char*>(cell), &cells, sizeof cells);
          at += 4;
          cell += 4;
        }
      }
    }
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
    Row(row)[column - 1] = Cell{static_cast<std::uint8_t>(c), attribute};
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
}

void TextPage::StoreRow(int row, const Cell (&cells)[kColumns]) {
  if (row < 1 || row > kRows) return;
  std::memcpy(Row(row), cells, sizeof cells_[0]);
}

std::string TextPage::RowBytes(int row) const {
  std::string bytes;
  for (const auto& cell : std::span(Row(row), kColumns))
    bytes.push_back(static_cast<char>(cell.character));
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

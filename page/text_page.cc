#include "page/text_page.h"

#include "codepage/cp437.h"

namespace page {
namespace {

// The bytes that act instead of showing a glyph.
constexpr bool IsControl(std::uint8_t byte) {
  return byte == 0x07 || byte == 0x08 || byte == 0x0D || byte == 0x0A;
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
  for (int r = top_; r <= bottom_; ++r) {
    for (auto& cell : cells_[r - 1]) cell = Cell{' ', attribute_};
  }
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
  for (int r = top_; r < bottom_; ++r) {
    for (int c = 0; c < kColumns; ++c) cells_[r - 1][c] = cells_[r][c];
  }
  for (auto& cell : cells_[bottom_ - 1]) cell = Cell{' ', attribute_};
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
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    if (IsControl(static_cast<std::uint8_t>(bytes[i]))) {
      Write(static_cast<std::uint8_t>(bytes[i++]));
      continue;
    }
    // A run of glyphs goes straight into the row, up to its right edge.
    Cell* cells = cells_[row_ - 1];
    int column = column_;
    while (i < size && column <= kColumns && !IsControl(static_cast<std::uint8_t>(bytes[i]))) {
      cells[column - 1] = Cell{static_cast<std::uint8_t>(bytes[i]), attribute_};
      ++column;
      ++i;
    }
    if (column > kColumns) {
      column_ = 1;
      LineFeed();
    } else {
      column_ = column;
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

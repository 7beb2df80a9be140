#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

// The local screen: an 80x25 page of code page 437 cells with a text window of
// whole rows. Pure: bytes in, cells out. It is the single truth of what the
// sysop sees; a display only ever copies it.
class TextPage {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
  };

  // Rows top to bottom, 1-based, inclusive; an impossible window is ignored.
  // Setting a window puts the cursor in its top-left corner.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // Cursor within the window, 1-based. A move outside the window is ignored.
  int WhereX() const { return column_; }
  int WhereY() const { return row_ - top_ + 1; }
  void GotoXY(int column, int row);

  void ClearWindow();

  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  // Keeps the background and clears blink, as a console's text colour does.
  void SetForeground(std::uint8_t colour);

  // Bell, backspace, carriage return and line feed act; every other byte is
  // shown as its glyph, wrapping at the right edge and scrolling the window.
  void Write(std::uint8_t byte);
  void Write(std::string_view bytes);
  void WriteLine(std::string_view bytes = {});
  // As Write, but a bell among the bytes rings nothing.
  void WriteWithoutBells(std::string_view bytes);

  // Direct store into the page: cursor, window and attribute stay as they are.
  // Runs on into the next row past column 80; nothing is stored past row 25.
  void PutText(int column, int row, std::string_view bytes, std::uint8_t attribute);

  // One whole row's cells put in place at once; cursor and attribute stay.
  void StoreRow(int row, const Cell (&cells)[kColumns]);

  // The window's rows, cursor and attribute as `other` has them, when both
  // have the same window; the rows outside it stay as they are.
  void CopyWindowOf(const TextPage& other);

  // A row's cells lie one after another, columns 1 to 80.
  const Cell& At(int column, int row) const { return Row(row)[column - 1]; }
  int Bells() const { return bells_; }

  // One row as code page 437 bytes, all 80 columns.
  std::string RowBytes(int row) const;
  // One row as UTF-8 with trailing blanks trimmed.
  std::string RowText(int row) const;
  // The whole page as UTF-8, one line per row, trailing blank rows left out.
  std::string Dump() const;

 private:
  void LineFeed();
  Cell* Row(int row) { return cells_[rows_[row - 1]]; }
  const Cell* Row(int row) const { return cells_[rows_[row - 1]]; }

  Cell cells_[kRows][kColumns];
  // Where each screen row's cells are kept: scrolling the window moves these
  // indices, not the cells, so a line feed at the bottom costs one row's fill.
  std::uint8_t rows_[kRows] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                               13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  int top_ = 1;
  int bottom_ = kRows;
  int column_ = 1;
  int row_ = 1;  // absolute screen row
  std::uint8_t attribute_ = 7;
  int bells_ = 0;
};

}  // namespace page

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "codepage/cp437.h"
#include "reports/documents.h"
#include "reports/screens.h"

namespace {

// The sixteen colours of the PC text screen.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string StyleSheet() {
  // One line a row and a fixed size: the box drawing and shading characters
  // then meet from row to row as on the PC screen, with no gaps between.
  std::string css =
      "body{background:#202020;color:#aaaaaa;margin:1em}\n"
      "p.made{margin:0 0 1em 0;font-family:sans-serif}\n"
      "pre.screen{display:block;width:max-content;margin:0 0 1em 0;padding:0.5em;"
      "background:#000000;"
      "font-family:\"DejaVu Sans Mono\",Consolas,\"Liberation Mono\",monospace;"
      "font-size:16px;line-height:1}\n"
      ".k{animation:blink 1s steps(1) infinite}\n"
      "@keyframes blink{50%{color:transparent}}\n";
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    css += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
    // The screen itself is black: a black cell paints nothing, so it cannot
    // cover the foot of a letter on the row above.
    if (i > 0 && i < 8) css += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
    css += "\n";
  }
  return css;
}

// What each attribute's span opens with and what each character of code page
// 437 becomes inside one, worked out once and kept in fixed slots: a row is
// then written by copying each slot whole, with no text built per cell.
struct Piece {
  std::uint8_t size = 0;
  char bytes[31] = {};
};

Piece PieceOf(std::string_view text) {
  Piece piece;
  std::memcpy(piece.bytes, text.data(), text.size());
  piece.size = static_cast<std::uint8_t>(text.size());
  return piece;
}

// A character's text in eight bytes with its length last: at most six
// (&quot;), so every one is stored whole in one move.
struct Glyph {
  char bytes[7] = {};
  std::uint8_t size = 0;
};
static_assert(sizeof(Glyph) == 8);

Glyph GlyphOf(std::string_view text) {
  Glyph glyph;
  std::memcpy(glyph.bytes, text.data(), text.size());
  glyph.size = static_cast<std::uint8_t>(text.size());
  return glyph;
}

struct Pieces {
  std::array<Piece, 256> spans;
  std::array<Glyph, 256> characters;
};

// On the heap, made by a report alone: in the program's zeroed data the table
// would stand between the door's own small variables and spread them over
// more pages.
const Pieces& PiecesOfPage() {
  static const std::unique_ptr<const Pieces> pieces = std::make_unique<const Pieces>([] {
    Pieces made;
    for (int value = 0; value < 256; ++value) {
      const auto byte = static_cast<std::uint8_t>(value);
      std::string tag = "<span class=\"f" + std::to_string(byte & 0x0F) + " b" +
                        std::to_string((byte >> 4) & 0x07);
      if (byte & 0x80) tag += " k";
      made.spans[byte] = PieceOf(tag + "\">");
      std::string utf8;
      codepage::AppendUtf8(utf8, codepage::Cp437ToUnicode(byte));
      made.characters[byte] = GlyphOf(HtmlEscape(utf8));
    }
    return made;
  }());
  return *pieces;
}

constexpr std::string_view kSpanEnd = "</span>";
// The most a row can take: each cell a span of its own.
constexpr std::size_t kRowRoom =
    page::TextPage::kColumns * (sizeof(Piece) + sizeof(Glyph) + kSpanEnd.size()) + 1;
static_assert(kRowRoom <= DocumentBuffer::kRoom);

// The cells of a prompt that a page leaves out: blanks in the attribute of
// the prompt's first cell.
struct Blanked {
  int row = 0, from = 0, to = -1;
  std::uint8_t attribute = 0;
};

using Cell = page::TextPage::Cell;
constexpr int kColumns = page::TextPage::kColumns;

// One row, cell by cell, a span for each run of one attribute.
void AppendRow(DocumentBuffer& html, const Pieces& pieces, const Cell* cell) {
  char* at = html.Room(kRowRoom);
  const Cell* const end = cell + kColumns;
  while (cell != end) {
    const std::uint8_t attribute = cell->attribute;
    std::memcpy(at, pieces.spans[attribute].bytes, sizeof(Piece::bytes));
    at += pieces.spans[attribute].size;
    for (; cell != end && cell->attribute == attribute; ++cell) {
      const Glyph& glyph = pieces.characters[cell->character];
      std::memcpy(at, &glyph, sizeof glyph);
      at += glyph.size;
    }
    std::memcpy(at, kSpanEnd.data(), kSpanEnd.size());
    at += kSpanEnd.size();
  }
  *at++ = '\n';
  html.Commit(at);
}

// A row kept with what it made: the frame stands in the same rows on every
// page, and its rows are copied, not made again.
struct MadeRow {
  std::array<Cell, kColumns> cells;
  std::string html;
  bool made = false;
  std::uint32_t misses = 0;  // looks in a row that found other cells
};
std::array<MadeRow, page::TextPage::kRows> made_rows;

// A row of the list differs on every page, and keeping each would copy it
// once more for nothing; a row that keeps missing is kept only now and then,
// so a row that settles is still found within a few pages.
constexpr std::uint32_t kKeptAfterMisses = 16;

void AppendRowOnce(DocumentBuffer& html, const Pieces& pieces, const Cell* cells, int row) {
  MadeRow& before = made_rows[static_cast<std::size_t>(row - 1)];
  if (before.made && std::memcmp(before.cells.data(), cells, sizeof before.cells) == 0) {
    before.misses = 0;
    html.Put(before.html);
    return;
  }
  const char* const start = html.Room(kRowRoom);
  AppendRow(html, pieces, cells);
  if (before.misses++ % kKeptAfterMisses != 0) return;
  before.html.assign(start, html.End());
  std::memcpy(before.cells.data(), cells, sizeof before.cells);
  before.made = true;
}

}  // namespace

std::string HtmlEscape(std::string_view utf8) {
  std::string escaped;
  escaped.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string HtmlHead(std::string_view madeAt) {
  const std::string when = HtmlEscape(madeAt);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Today's callers</title>\n<style>\n" +
         StyleSheet() + "</style>\n</head>\n<body>\n<p class=\"made\">Made <time datetime=\"" +
         when + "\">" + when + "</time></p>\n";
}

namespace {

// Where `text` starts when it stands in the row just before `column`, else 0.
int StartOfTextBefore(const page::TextPage& page, int row, int column, std::string_view text) {
  const int from = column - static_cast<int>(text.size());
  if (from < 1) return 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (page.At(from + static_cast<int>(i), row).character != static_cast<std::uint8_t>(text[i])) {
      return 0;
    }
  }
  return from;
}

}  // namespace

void AppendHtmlScreen(DocumentBuffer& html, const page::TextPage& page) {
  // The prompt stands just before the cursor; the frame may share its row.
  const int promptRow = page.WindowTop() + page.WhereY() - 1;
  Blanked blanked;
  bool rowLeftOut = false;
  for (std::string_view prompt : {kPausePrompt, kContinuePrompt}) {
    const int from = StartOfTextBefore(page, promptRow, page.WhereX(), prompt);
    if (from == 0) continue;
    blanked.row = promptRow;
    blanked.from = from;
    blanked.to = blanked.from + static_cast<int>(prompt.size()) - 1;
    blanked.attribute = page.At(blanked.from, promptRow).attribute;
    rowLeftOut = true;
    for (int column = 1; column <= page::TextPage::kColumns && rowLeftOut; ++column) {
      // A row of blanks and empty cells is blank, wherever the empty ones stand.
      const std::uint8_t character = page.At(column, promptRow).character;
      const bool inPrompt = column >= blanked.from && column <= blanked.to;
      if (!inPrompt && character != ' ' && character != '\0') rowLeftOut = false;
    }
    break;
  }
  // Only the prompt's row is copied, to blank the prompt.
  std::array<Cell, kColumns> blankedRow;
  if (blanked.row != 0) {
    std::memcpy(blankedRow.data(), &page.At(1, blanked.row), sizeof blankedRow);
    for (int column = blanked.from; column <= blanked.to; ++column) {
      blankedRow[static_cast<std::size_t>(column - 1)] = {' ', blanked.attribute};
    }
  }
  const Pieces& pieces = PiecesOfPage();
  html.Put("<pre class=\"screen\">");
  for (int row = page.WindowTop(); row <= page.WindowBottom(); ++row) {
    if (row != blanked.row) {
      AppendRowOnce(html, pieces, &page.At(1, row), row);
    } else if (!rowLeftOut) {
      AppendRowOnce(html, pieces, blankedRow.data(), row);
    }
  }
  html.Put("</pre>\n");
}

std::string HtmlScreen(const page::TextPage& page) {
  static std::string made;
  made.clear();
  {
    DocumentBuffer html([](std::string_view piece) { made += piece; });
    AppendHtmlScreen(html, page);
    html.Flush();
  }
  return made;
}

std::string HtmlTail() {
  return "</body>\n</html>\n";
}

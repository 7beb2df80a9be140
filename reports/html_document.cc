#include <algorithm>
#include <array>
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

std::string OpenSpan(std::uint8_t attribute) {
  std::string tag = "<span class=\"f" + std::to_string(attribute & 0x0F) + " b" +
                    std::to_string((attribute >> 4) & 0x07);
  if (attribute & 0x80) tag += " k";
  return tag + "\">";
}

// One row, cell by cell, a span for each run of one attribute.
std::string RowHtml(const page::TextPage& page, int row) {
  std::string html;
  int column = 1;
  while (column <= page::TextPage::kColumns) {
    const std::uint8_t attribute = page.At(column, row).attribute;
    std::string run;
    while (column <= page::TextPage::kColumns && page.At(column, row).attribute == attribute) {
      codepage::AppendUtf8(run, codepage::Cp437ToUnicode(page.At(column, row).character));
      ++column;
    }
    html += OpenSpan(attribute) + HtmlEscape(run) + "</span>";
  }
  return html;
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

std::string HtmlScreen(const page::TextPage& shown) {
  page::TextPage page = shown;
  // The prompt stands just before the cursor; the frame may share its row.
  const int promptRow = page.WindowTop() + page.WhereY() - 1;
  const std::string before =
      page.RowBytes(promptRow).substr(0, static_cast<std::size_t>(std::max(page.WhereX() - 1, 0)));
  bool rowLeftOut = false;
  for (std::string_view prompt : {kPausePrompt, kContinuePrompt}) {
    if (!before.ends_with(prompt)) continue;
    const int from = static_cast<int>(before.size() - prompt.size()) + 1;
    page.PutText(from, promptRow, std::string(prompt.size(), ' '),
                 page.At(from, promptRow).attribute);
    rowLeftOut = page.RowText(promptRow).find_first_not_of(' ') == std::string::npos;
    break;
  }
  std::string html = "<pre class=\"screen\">";
  for (int row = page.WindowTop(); row <= page.WindowBottom(); ++row) {
    if (rowLeftOut && row == promptRow) continue;
    html += RowHtml(page, row) + "\n";
  }
  return html + "</pre>\n";
}

std::string HtmlTail() {
  return "</body>\n</html>\n";
}

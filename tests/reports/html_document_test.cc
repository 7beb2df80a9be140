#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codepage/cp437.h"
#include "page/text_page.h"
#include "reports/documents.h"

namespace {

TEST(HtmlDocument, EscapesMarkupAndColoursEachRun) {
  page::TextPage page;
  page.SetAttribute(0x9E);  // blinking yellow on blue
  page.Write("<&\"'>");
  page.SetAttribute(0x07);
  page.Write(codepage::Cp437("é"));
  std::string html = HtmlScreen(page);
  EXPECT_NE(html.find("<span class=\"f14 b1 k\">&lt;&amp;&quot;&#39;&gt;</span>"
                      "<span class=\"f7 b0\">é "),
            std::string::npos)
      << html;
}

TEST(HtmlEscape, LeavesNoCharacterThatMarkupGivesMeaning) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"<script>", "&lt;script&gt;"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"\"quoted\" and 'single'", "&quot;quoted&quot; and &#39;single&#39;"},
      {"&amp;", "&amp;amp;"},
      {"Müller ■", "Müller ■"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped) << text;
}

}  // namespace

#pragma once

#include <string>
#include <string_view>

#include "page/text_page.h"
#include "reports/call_figures.h"

// The day's calls as documents for a web page or a script: JSON from the
// figures (json_document.cc), HTML from the pages as shown (html_document.cc).
// Both are handed out piece by piece as they are made and never held whole,
// so a report needs no more memory for a long log than for a short one.
using DocumentSink = void (*)(std::string_view piece);

// Reads the day's files as GatherTodaysCalls does and writes the document.
void WriteJsonReport(DocumentSink sink);

// The page's start, saying when it was made (a local time as text), its
// screens one by one, and its end.
std::string HtmlHead(std::string_view madeAt);
// One screen as the caller saw it at a prompt, without the prompt that ends
// just before the cursor (and without its row, when nothing else is on it):
// a request to press a key means nothing on a web page.
std::string HtmlScreen(const page::TextPage& page);
std::string HtmlTail();

// Text made safe to stand in HTML, inside an element or a quoted attribute.
std::string HtmlEscape(std::string_view utf8);

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/text_page.h"
#include "reports/call_figures.h"

// The day's calls as documents for a web page or a script: JSON from the
// figures (json_document.cc), HTML from the pages as shown (html_document.cc).
std::string JsonReport(const TodaysCalls& today);
std::string HtmlReport(const std::vector<platform::TextPage>& pages);
// Text made safe to stand in HTML, inside an element or a quoted attribute.
std::string HtmlEscape(std::string_view utf8);

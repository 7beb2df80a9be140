// The report command in this process, on fakes: its figures and pages are
// checked against the two screens of a session on the same node.

#include "program/report_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codepage/cp437.h"
#include "program/command_line.h"
#include "program/entry.h"
#include "settings/config.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"
#include "tests/support/vterm_screen.h"

namespace {

using nlohmann::json;

// `length` cells of a row from a column on, as UTF-8, blanks trimmed at the end.
std::string Cells(const TerminalScreen& terminal, int column, int row, int length) {
  // Columns and rows count from 1 here. A length that runs past the right edge is cut at column
  // 80, so a field may be asked for by its full width.
  std::string text;
  for (int c = column; c < column + length && c <= 80; ++c) {
    codepage::AppendUtf8(text, terminal.Character(c, row));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Blanks go from the end alone. A value that stands further right in its field keeps its leading
  // blanks and fails the comparison, so the column a text starts in is checked too.
  return text;
}

// A day with something of everything: speeds in and out of range, local
// log-ons, hidden calls, new users, calls past midnight, and enough calls for
// a second page of callers.
std::vector<fixture::Call> BusyDay() {
  // Nine speeds and five pairs of times share no common factor, so no speed meets the same times
  // twice within the 25 calls.
  const std::uint16_t speeds[] = {2400, 9600, 0, 300, 28800, 14400, 64000, 1200, 33600};
  const char* times[][2] = {{"10:05", "10:50"},
                            {"23:50", "00:10"},
                            {"09:00", "11:30"},
                            {"12:00", "12:00"},
                            {"07:15", "08:02"}};
  std::vector<fixture::Call> calls = NumberedCalls(25);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    calls[i].speed = speeds[i % std::size(speeds)];
    calls[i].logOn = times[i % std::size(times)][0];
    calls[i].logOff = times[i % std::size(times)][1];
    // The two rules overlap on purpose of neither: indices 1, 5, 9, 13, 17 and 21 become first
    // calls, and 3, 10, 17 and 24 get the flags 1, 2, 3 and 1. Index 17 is thus both a first call
    // and a hidden one.
    if (i % 4 == 1) calls[i].calls = 1;
    if (i % 7 == 3) calls[i].flags = static_cast<std::uint8_t>(1 + i % 3);
  }
  calls[2].city = "A town of twenty-three";  // longer than its column
  return calls;
}

// The fixture runs the same node two ways, as a session on the fake line and as a report. Both
// helpers write the node's files anew, so a test changes the fields of node first and then calls
// them.
class Report : public DoorTest {
 protected:
  Node node;
  // The caller's terminal at each prompt of a session.
  std::vector<std::unique_ptr<TerminalScreen>> sessionScreens;
  // Filled by RunReportHere along with reportExit; each run replaces what the one before left.
  std::vector<page::TextPage> reportPages;
  // Starts at -1 so that a test that has run no report can't take it for success.
  int reportExit = -1;

  // The busy day is a default: a test may replace or edit node.calls afterwards, before its first
  // run.
  void SetUp() override {
    DoorTest::SetUp();
    node.calls = BusyDay();
  }
  void TearDown() override {
    // This runs also after a test that broke off early, so report mode doesn't reach the next one.
    // After RunReportHere it is a second call, so EndReportMode has to bear being called with the
    // mode already ended.
    EndReportMode();
    DoorTest::TearDown();
  }

  // A whole session on the fake line, Enter pressed at every prompt.
  void RunSessionHere() {
    // A report before this one put its own line, keyboard and clock in place.
    platform::UseLine(&line);
    platform::UseKeyboard(&keyboard);
    platform::UseClock(&clock);
    platform::ResetPage();
    // Each screen is rebuilt from everything in line.sent, so bytes left from an earlier session
    // would be drawn into this one's pages.
    line.sent.clear();
    line.incoming.clear();
    sessionScreens.clear();
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    // An idle wait with nothing left to read means the session stands at a prompt. The screen is
    // recorded then, before Enter is queued; while that Enter is still unread the early return
    // keeps the same prompt from being recorded twice.
    clock.onIdleWait = [this] {
      if (!line.incoming.empty()) return;
      auto terminal = std::make_unique<TerminalScreen>();
      // The whole output is fed from its start, not just what is new, because a page builds on the
      // cursor, colours and cells left by the earlier ones.
      terminal->Feed(line.sent);
      sessionScreens.push_back(std::move(terminal));
      line.Queue("\r");
    };
    // A failed ASSERT returns from this helper alone and the test goes on, so callers must check
    // sessionScreens before they index it.
    ASSERT_EQ(ExitCodeOf([&] { RunCommandLine({"node1"}); }), 0);
  }

  // The checks in here are EXPECTs because a fatal assertion can't stand in a function that
  // returns a value. The caller has to look at reportExit itself.
  ReportOutput RunReportHere(std::vector<std::string_view> arguments) {
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    // Parsed once on its own first, so that a mistake in a test's arguments shows as the parser's
    // message and not just as an odd exit code.
    EXPECT_EQ(ParseCommandLine(arguments).error, "");
    reportExit = ExitCodeOf([&] { RunCommandLine(arguments); });
    ReportOutput output = FinishReport(reportExit);
    // The pages are copied while report mode is still on; the mode ends only once output and pages
    // are both in hand.
    reportPages = ReportPages();
    EndReportMode();
    return output;
  }

  // Parsing is a check as well: json::parse throws on a malformed document or on text after its
  // end, and the test fails.
  json JsonHere() {
    ReportOutput output = RunReportHere({"report", "--json", "node1"});
    EXPECT_EQ(reportExit, 0);
    EXPECT_EQ(output.standardError, "");
    return json::parse(output.standardOutput);
  }
};

// The figures the statistics screen shows, read off the caller's terminal.
struct ScreenFigures {
  std::map<std::string, int> speeds;  // label to count, LOCAL included
  // A figure that isn't found on the screen stays -1 and so can't agree by chance with a report's
  // zero.
  int newUsers = -1, total = -1, average = -1;
};

ScreenFigures ReadStatistics(const TerminalScreen& screen) {
  ScreenFigures figures;
  // One match is a label with its count: "2400: [3]" gives speeds["2400"] = 3. Labels of three
  // digits, such as 300, are not matched.
  const std::regex item(R"((\d{4,5}|LOCAL): \[(\d+)\])");
  for (int row = 4; row <= 9; ++row) {
    std::string text = screen.RowText(row);
    // A row may hold several items. The iterator points into text, which therefore has to be a
    // named string that outlives the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item);
         it != std::sregex_iterator(); ++it) {
      figures.speeds[(*it)[1]] = std::stoi((*it)[2]);
    }
  }
  std::smatch match;
  // Named strings again, since the matches refer into the string searched and regex_search refuses
  // a temporary.
  std::string row9 = screen.RowText(9), row11 = screen.RowText(11);
  if (std::regex_search(row9, match, std::regex(R"(New Users: \[(\d+)\])"))) {
    figures.newUsers = std::stoi(match[1]);
  }
  if (std::regex_search(row11, match,
                        std::regex(R"(Total Time Used: (\d+) minutes +Avg time per user: (\d+) )"
                                   R"(minutes)"))) {
    figures.total = std::stoi(match[1]);
    figures.average = std::stoi(match[2]);
  }
  return figures;
}

TEST_F(Report, JsonFiguresAgreeWithTheStatisticsScreen) {
  struct Range {
    std::uint16_t lowest, highest;
  };
  // An ordinary range, a single speed, a range with its ends the wrong way round, and one wider
  // than the usual speeds. In each the screen decides what is right, so no expected figures are
  // written here.
  const std::vector<Range> ranges = {{2400, 28800}, {1200, 1200}, {9600, 2400}, {300, 33600}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(std::to_string(range.lowest) + " to " + std::to_string(range.highest));
    node.config.lowest = range.lowest;
    node.config.highest = range.highest;
    RunSessionHere();
    ASSERT_FALSE(sessionScreens.empty());
    // The statistics are the last prompt of a session, after the pages of callers.
    ScreenFigures shown = ReadStatistics(*sessionScreens.back());
    ASSERT_FALSE(shown.speeds.empty());

    json report = JsonHere();
    const json& statistics = report["statistics"];
    // Built with the screen's own labels as keys, so that comparing the whole maps also catches a
    // speed that just one side lists.
    std::map<std::string, int> reported;
    for (const json& speed : statistics["speeds"]) {
      reported[std::to_string(speed["speed"].get<int>())] = speed["calls"].get<int>();
    }
    reported["LOCAL"] = statistics["localLogOns"].get<int>();
    EXPECT_EQ(reported, shown.speeds);
    EXPECT_EQ(statistics["newUsers"].get<int>(), shown.newUsers);
    EXPECT_EQ(statistics["totalMinutes"].get<int>(), shown.total);
    EXPECT_EQ(statistics["averageMinutes"].get<int>(), shown.average);
    // The statistics read off the screen hold no number of calls, so this one is checked against
    // the node: all 25 stored calls, hidden ones included, without the caller on line.
    EXPECT_EQ(statistics["calls"].get<std::size_t>(), node.calls.size());
  }
}

TEST_F(Report, JsonCallersAgreeWithTheCallersScreen) {
  for (char showHandles : {'N', 'Y', 'X'}) {
    SCOPED_TRACE(std::string("ShowHandles ") + showHandles);
    node.config.showHandles = showHandles;
    // Makes the caller on line a new user, which is the one added to the count at the end of this
    // test.
    node.caller.calls = 1;
    RunSessionHere();
    json report = JsonHere();

    // Every callers page but the last ends in PAUSE; the last ends with the
    // caller on line; the statistics come after.
    std::vector<json> expected(report["callers"].begin(), report["callers"].end());
    expected.push_back(report["online"]);
    // Rows 5 to 22 hold 18 calls, so a list of 19 to 36 entries fills two pages, and the
    // statistics make the third screen.
    ASSERT_EQ(sessionScreens.size(), 3u) << "two pages of callers and the statistics";
    std::size_t next = 0;
    for (std::size_t page = 0; page + 1 < sessionScreens.size(); ++page) {
      const TerminalScreen& screen = *sessionScreens[page];
      // next runs on from page to page, while row starts again at 5. A call missing from either
      // side shifts all that follow and shows up as wrong numbers.
      for (int row = 5; row <= 22 && next < expected.size(); ++row, ++next) {
        const json& call = expected[next];
        SCOPED_TRACE("number " + std::to_string(call["number"].get<int>()));
        EXPECT_EQ(Cells(screen, 4, row, 2), std::to_string(call["number"].get<int>()));
        EXPECT_EQ(Cells(screen, 9, row, 18), call["name"].get<std::string>());
        // The screen has room for sixteen characters of the location.
        EXPECT_EQ(Cells(screen, 30, row, 16), call["location"].get<std::string>().substr(0, 16));
        EXPECT_EQ(Cells(screen, 49, row, 7), call["newUser"].get<bool>()
                                                 ? std::string("NEW!")
                                                 : std::to_string(call["calls"].get<int>()));
        // Stored calls carry both times; the caller on line has no logOn in the document, and the
        // screen puts a text across both columns instead.
        if (call.contains("logOn")) {
          EXPECT_EQ(Cells(screen, 60, row, 5), call["logOn"].get<std::string>());
          EXPECT_EQ(Cells(screen, 68, row, 5), call["logOff"].get<std::string>());
        } else {
          EXPECT_EQ(Cells(screen, 60, row, 14), "USER    ONLINE");
        }
      }
    }
    EXPECT_EQ(next, expected.size()) << "the screens list as many calls as the report";
    // The first hidden call is at index 3, so index 2 is the same call in the report as in
    // node.calls.
    EXPECT_EQ(report["callers"][2]["location"].get<std::string>(), "A town of twenty-three")
        << "a report has room for the whole city";

    // Counted from the node, independently of screen and report. A hidden first call, such as
    // index 17, counts as hidden but not as a new user.
    int hidden = 0, newUsers = 0;
    for (const auto& call : node.calls) {
      if (call.flags != 0) ++hidden;
      if (call.flags == 0 && call.calls == 1) ++newUsers;
    }
    EXPECT_EQ(report["hiddenCalls"].get<int>(), hidden);
    EXPECT_EQ(report["statistics"]["newUsers"].get<int>(), newUsers + 1);
  }
}

TEST_F(Report, CallerTextsComeOutAsValidUtf8Json) {
  struct Case {
    std::string stored;  // code page 437, as the BBS wrote it
    std::string shown;   // UTF-8, as the document must carry it
  };
  // Each control byte becomes one question mark: in the third text 01, 1B and 7F do, while "[2J"
  // stays as plain characters. Bytes from 80 up turn into their code page 437 characters, 81 into
  // ü.
  const std::vector<Case> cases = {
      {"Quote \"Q\"", "Quote \"Q\""},      {"Back\\slash\\", "Back\\slash\\"},
      {"Ctl\x01\x1B[2J\x7F", "Ctl??[2J?"}, {"Tab\there\r\n", "Tab?here??"},
      {"M\x81ller \x84\x94", "Müller äö"}, {"\x9B\xE1\xFE\xC9\xCD", "¢ß■╔═"},
      {"</script><!--", "</script><!--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    node.calls = NumberedCalls(1);
    node.calls[0].name = c.stored;
    // The texts are all shorter than 25 characters, so the cut takes nothing away and the location
    // can be held to the same expected text as the name.
    node.calls[0].city = c.stored.substr(0, 25);
    node.caller.name = c.stored;
    ReportOutput output = RunReportHere({"report", "--json", "node1"});
    ASSERT_EQ(reportExit, 0);
    // Looked at before parsing, which would undo the escapes. The cast matters where char is
    // signed: the bytes of ü would be negative and fail the comparison.
    for (char byte : output.standardOutput) {
      EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n')
          << "a raw control byte in the document";
    }
    json report = json::parse(output.standardOutput);
    EXPECT_EQ(report["callers"][0]["name"].get<std::string>(), c.shown);
    EXPECT_EQ(report["callers"][0]["location"].get<std::string>(), c.shown);
    EXPECT_EQ(report["online"]["name"].get<std::string>(), c.shown);
  }
}

TEST_F(Report, JsonOfADayWithOnlyTheCallerOnLine) {
  // With no stored calls the average has nothing to divide by and must come out as 0. The caller
  // on line is number 1 in the list and yet not part of the count of calls.
  node.calls.clear();
  json report = JsonHere();
  EXPECT_TRUE(report["callers"].empty());
  EXPECT_EQ(report["online"]["number"].get<int>(), 1);
  EXPECT_EQ(report["statistics"]["calls"].get<int>(), 0);
  EXPECT_EQ(report["statistics"]["averageMinutes"].get<int>(), 0);
}

TEST_F(Report, HtmlPagesAreTheScreensTheCallerSees) {
  RunSessionHere();
  ReportOutput output = RunReportHere({"report", "--html", "node1"});
  ASSERT_EQ(reportExit, 0);
  EXPECT_EQ(output.standardError, "");
  // Fatal, because the loop below indexes both lists with one counter.
  ASSERT_EQ(reportPages.size(), sessionScreens.size());
  for (std::size_t i = 0; i < reportPages.size(); ++i) {
    // Compares rows 1 to 23; an empty string means no difference, and otherwise the text tells
    // where they part.
    EXPECT_EQ(sessionScreens[i]->DifferencesFrom(reportPages[i], 1, 23), "") << "page " << i;
  }
}

// A long day draws the frame page after page from the colour the last page
// ended in: each page must still be the one a caller is sent.
TEST_F(Report, HtmlPagesOfALongDayAreTheScreensTheCallerSees) {
  struct Day {
    const char* what;
    int calls;
    std::string title;
  };
  // With 18 calls to a page, 80 calls fill five pages, 60 four and 40 three, whether or not the
  // hidden call and the caller on line are counted in.
  const Day days[] = {
      {"five pages of callers", 80, "Today"},
      {"a title of the whole field", 60, std::string(19, 'T')},
      {"a title that rings a bell", 40, "Ring\x07"},
  };
  for (const Day& day : days) {
    SCOPED_TRACE(day.what);
    node.calls = NumberedCalls(day.calls);
    // Both indices used here exist in the shortest day, of 40 calls.
    node.calls[7].flags = 1;
    node.calls[30].city = "A town of twenty-three";
    node.config.title = day.title;
    RunSessionHere();
    ReportOutput output = RunReportHere({"report", "--html", "node1"});
    ASSERT_EQ(reportExit, 0);
    ASSERT_EQ(reportPages.size(), sessionScreens.size());
    // The shortest day gives three pages of callers and the statistics, so fewer than four would
    // mean the frame wasn't redrawn often enough to test anything.
    ASSERT_GE(reportPages.size(), 4u);
    for (std::size_t i = 0; i < reportPages.size(); ++i) {
      EXPECT_EQ(sessionScreens[i]->DifferencesFrom(reportPages[i], 1, 23), "") << "page " << i;
    }
  }
}

// The text of each screen of an HTML report, with its tags taken out and its
// entities put back, one string per screen.
std::vector<std::string> ScreenTexts(const std::string& html) {
  std::vector<std::string> screens;
  std::size_t at = 0;
  while ((at = html.find("<pre class=\"screen\">", at)) != std::string::npos) {
    at = html.find('>', at) + 1;
    std::size_t end = html.find("</pre>", at);
    std::string inside = html.substr(at, end - at);
    // Tags must go before the entities are put back, or a caller's "&lt;b&gt;" would become a tag
    // and vanish with the others.
    inside = std::regex_replace(inside, std::regex("<[^>]*>"), "");
    // The ampersand comes last: done first, "&amp;lt;" would turn into "&lt;" and then wrongly
    // into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
      inside = std::regex_replace(inside, std::regex(entity), character);
    }
    screens.push_back(inside);
    at = end;
  }
  return screens;
}

TEST_F(Report, HtmlShowsEveryCellOfEachPageInItsColoursButThePrompt) {
  node.config.lowest = 1200;
  ReportOutput output = RunReportHere({"report", "--html", "node1"});
  ASSERT_EQ(reportExit, 0);
  std::vector<std::string> screens = ScreenTexts(output.standardOutput);
  ASSERT_EQ(screens.size(), reportPages.size());
  const std::regex prompt(R"(PAUSE|Press Enter to Continue)");
  for (std::size_t i = 0; i < screens.size(); ++i) {
    std::string cells;
    int prompts = 0;
    // The expected text is built from the report's own page cells, 80 to a row with trailing
    // blanks kept, so the document must carry the blanks as well.
    for (int row = 1; row <= 23; ++row) {
      std::string text;
      for (int column = 1; column <= 80; ++column) {
        codepage::AppendUtf8(text,
                             codepage::Cp437ToUnicode(reportPages[i].At(column, row).character));
      }
      // A request for a key means nothing on a web page: it is blanked, and
      // its row left out when nothing else stands on it.
      std::smatch found;
      if (std::regex_search(text, found, prompt)) {
        ++prompts;
        // As many blanks go in as characters come out, five for PAUSE, so the rest of the row
        // keeps its columns.
        text.replace(static_cast<std::size_t>(found.position(0)),
                     static_cast<std::size_t>(found.length(0)),
                     static_cast<std::size_t>(found.length(0)), ' ');
        // Just a row emptied by removing its prompt is left out. A row that was blank from the
        // start doesn't get here and stays in the expected text.
        if (text.find_first_not_of(' ') == std::string::npos) continue;
      }
      cells += text + "\n";
    }
    EXPECT_EQ(prompts, 1) << "page " << i;
    EXPECT_EQ(screens[i], cells) << "page " << i;
  }
  // The statistics' 2400 label is light red on black; the frame is the
  // configured border colour, blue.
  const std::string& html = output.standardOutput;
  // The closing tag is part of the match, so the run of one colour must end right after the label,
  // and in the next check right after the two frame characters.
  EXPECT_NE(html.find("<span class=\"f12 b0\">2400</span>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"f1 b0\">┌─</span>"), std::string::npos);
}

TEST_F(Report, HtmlKeepsCallerNamesFromBecomingMarkup) {
  const std::vector<std::string> names = {"<script>x</script>", "Tom & Jerry", "O'Brien \"Bo\"",
                                          "<img src=x>"};
  node.calls = NumberedCalls(static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    node.calls[i].name = names[i];
    node.calls[i].city = "<b>City</b>";
  }
  node.caller.name = "<i>on line</i>";
  ReportOutput output = RunReportHere({"report", "--html", "node1"});
  ASSERT_EQ(reportExit, 0);
  const std::string& html = output.standardOutput;
  // Names are short enough to stand whole in their column. Every tag in the
  // document is one the report writes itself.
  const std::regex tag(R"(<(/?)([!A-Za-z]+))");
  // The tags in the test's data, script, img, b and i, are all missing from this list, so any of
  // them left unescaped is caught.
  const std::vector<std::string> known = {"!DOCTYPE", "html", "head", "meta", "title", "style",
                                          "body",     "p",    "time", "pre",  "span"};
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator();
       ++it) {
    EXPECT_NE(std::find(known.begin(), known.end(), (*it)[2].str()), known.end())
        << "a tag from a caller's text: " << (*it)[0];
  }
  // The list of tags would also be satisfied if the texts were dropped. These checks show that
  // they are there, in escaped form.
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("Tom &amp; Jerry"), std::string::npos);
  EXPECT_NE(html.find("O&#39;Brien &quot;Bo&quot;"), std::string::npos);
  EXPECT_NE(html.find("&lt;i&gt;on line&lt;/i&gt;"), std::string::npos);
}

// The documents of a busy day whose names hold everything either format must
// escape, byte for byte as pinned in tests/golden/; BRINVALE_UPDATE_GOLDEN=1
// writes them instead, for a change of the documents that was looked at and
// meant. The page's time of making is masked, being the clock's.
TEST_F(Report, DocumentsOfABusyDayStayByteForByteThePinnedOnes) {
  const std::vector<std::string> names = {
      "Quote \"Q\" O'Brien", "Back\\slash\\ & <b>", "Ctl\x01\x1B[2J\x7F\t",
      "M\x81ller \x84\x94 \x9B\xE1\xFE\xC9\xCD", "</script><!--"};
  // Each text goes into the name of one call, the city of the next and the handle of the one
  // after. Five texts take indices 0 to 14, within the 25 calls.
  for (std::size_t i = 0; i < names.size(); ++i) {
    node.calls[3 * i].name = names[i];
    node.calls[3 * i + 1].city = names[i].substr(0, 25);
    node.calls[3 * i + 2].handle = names[i];
  }
  node.caller.name = "\"On\" <line> & \x81";
  node.caller.location = "Back\\slash \x01";
  for (const auto& [format, file] :
       {std::pair<std::string_view, std::string>{"--json", "report_busy_day.json"},
        {"--html", "report_busy_day.html"}}) {
    SCOPED_TRACE(file);
    ReportOutput output = RunReportHere({"report", format, "node1"});
    ASSERT_EQ(reportExit, 0);
    const std::string actual = std::regex_replace(
        output.standardOutput, std::regex(R"(<time datetime="[^"]*">[^<]*</time>)"),
        "<time datetime=\"#\">#</time>");
    const std::filesystem::path pinned = std::filesystem::path(BRINVALE_GOLDEN) / file;
    // Just a value that begins with 1 rewrites the files; unset, empty or "0" compares as usual.
    if (const char* update = std::getenv("BRINVALE_UPDATE_GOLDEN"); update && *update == '1') {
      // The temporary stream closes the file at the end of the statement. Binary mode here and in
      // the read below keeps line ends from being translated, which a comparison by bytes needs.
      std::ofstream(pinned, std::ios::binary) << actual;
      continue;
    }
    std::ifstream in(pinned, std::ios::binary);
    // A missing file is a failure and is not written on the quiet, so a new document has to be
    // pinned deliberately.
    ASSERT_TRUE(in) << "no pinned document " << pinned;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "the document differs from " << pinned;
  }
}

TEST_F(Report, StartUpFailuresEndAsInASessionWithPlainMessages) {
  struct Case {
    const char* missing;  // a file of the node taken away
    int exitCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"BRINVALE.CFG", 1, "Cannot Find BRINVALE.CFG. Run The Config Program."},
      {"node1/DORINFO1.DEF", 1, "■ Cannot Find DORINFO1.DEF"},
      {"node1/exitinfo.bbs", 2, "■ Cannot Find EXITINFO.BBS"},
      {"bbs/LASTCALL.BBS", 3, "■ Cannot Find bbs\\LASTCALL.BBS"},
  };
  for (ReportFormat format : {ReportFormat::kJson, ReportFormat::kHtml}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.missing);
      // Writing the node again puts back the file that the case before took away, so each case
      // lacks exactly one.
      node.Write();
      node.dir.Remove(c.missing);
      CurrentDirectory inNode(node.dir.path());
      const int code = ExitCodeOf([&] {
        RunCommandLine({"report", format == ReportFormat::kJson ? "--json" : "--html", "node1"});
      });
      ReportOutput output = FinishReport(code);
      EndReportMode();
      EXPECT_EQ(code, c.exitCode);
      // Standard output must stay empty, so that whoever redirects it to a file doesn't get part
      // of a document.
      EXPECT_EQ(output.standardOutput, "");
      EXPECT_NE(output.standardError.find(c.message), std::string::npos) << output.standardError;
      EXPECT_EQ(output.standardError.find("KP:"), std::string::npos) << "no status bar";
      EXPECT_EQ(output.standardError.find('`'), std::string::npos) << "no colour codes";
    }
  }
}

TEST(ReportSysopNote, RuntimeErrorAfterAReportsChecksIsOnItsStandardError) {
  // There is no fixture here, so the test goes through the steps itself: start the mode, begin the
  // report, finish it with an error code, end the mode. Without the last step the mode would still
  // be on for later tests.
  StartReportMode(ReportFormat::kHtml);
  BeginReport();
  // The exit code alone is passed on, and the message is made from it. In the start-up test code 2
  // belongs to a missing exitinfo.bbs; once the report has begun it is told as a runtime error.
  ReportOutput output = FinishReport(2);
  EndReportMode();
  EXPECT_EQ(output.standardOutput, "") << "no document after an error";
  EXPECT_NE(output.standardError.find("Runtime error 2: File not found\n"), std::string::npos)
      << output.standardError;
}

}  // namespace

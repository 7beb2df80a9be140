// Runs the built program as a BBS would: in a fixture directory, with the
// caller on a socket, answering every prompt the caller is shown.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/vterm_screen.h"

namespace {

using program_run::kPause;
using program_run::kPressEnter;

struct Prompt {
  std::string text;                  // kPause or kPressEnter
  std::vector<char32_t> characters;  // the caller's screen then, 80 a row
  std::vector<std::uint8_t> attributes;
  int row = 0;  // where the prompt stands

  static std::size_t Index(int column, int r) {
    return static_cast<std::size_t>((r - 1) * 80 + column - 1);
  }
  std::uint8_t AttributeAt(int column, int r) const { return attributes[Index(column, r)]; }
  // The text of `length` cells from a column on, as UTF-8.
  std::string From(int column, int r, int length) const {
    std::string cells;
    for (int c = column; c < column + length && c <= 80; ++c) {
      codepage::AppendUtf8(cells, characters[Index(c, r)]);
    }
    return cells;
  }
  // A whole row with trailing blanks trimmed.
  std::string Row(int r) const {
    std::string cells = From(1, r, 80);
    while (!cells.empty() && cells.back() == ' ') cells.pop_back();
    return cells;
  }
};

struct Outcome {
  int exitCode = -1;
  std::string callerBytes;
  std::string localScreen;  // what the program left on the sysop's screen
  std::vector<Prompt> prompts;
};

using program_run::Reply;

// How the BBS connects the caller to the door.
enum class CallerLine {
  kSocket,  // standard input and output; standard error apart
  kSocketAlsoOnStandardError,
  kTerminal,  // a pseudo-terminal, as a telnet daemon gives
};
// What the caller does at a prompt.
using AtPrompt = std::function<Reply(const Prompt&, int index)>;

// Runs brinvale with the arguments in the node's directory; the caller
// presses Enter at every prompt unless told otherwise, its terminal sending
// `beforeEnter` first.
Outcome RunAt(const Node& node, AtPrompt atPrompt = nullptr,
              std::vector<std::string> arguments = {"node1", "--dump-screen"},
              CallerLine how = CallerLine::kSocket, const std::string& beforeEnter = "") {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = std::move(arguments);
  launch.directory = node.dir.path();
  launch.line =
      how == CallerLine::kTerminal ? program_run::Line::kTerminal : program_run::Line::kSocket;
  launch.errorsOnLine = how == CallerLine::kSocketAlsoOnStandardError;
  program_run::Conversation talk;
  talk.prompts = {kPause, kPressEnter};
  // On a terminal a single key must do: the door reads it unbuffered.
  talk.enter = beforeEnter + (how == CallerLine::kTerminal ? " " : "\r");
  Outcome outcome;
  TerminalScreen screen;
  std::size_t fed = 0;
  talk.atPrompt = [&](int index, const std::string& text, program_run::Process& door) {
    const std::string& bytes = door.callerBytes;
    screen.Feed(std::string_view(bytes).substr(fed));
    fed = bytes.size();
    Prompt prompt{text, {}, {}, screen.CursorRow()};
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        prompt.characters.push_back(screen.Character(column, row));
        prompt.attributes.push_back(screen.Attribute(column, row));
      }
    }
    outcome.prompts.push_back(prompt);
    return atPrompt ? atPrompt(prompt, index) : Reply::kEnter;
  };
  program_run::Outcome run = program_run::Run(launch, talk);
  EXPECT_EQ(run.setupError, "");
  EXPECT_FALSE(run.timedOut) << "the program did not end in time";
  outcome.exitCode = run.Status();
  outcome.callerBytes = std::move(run.callerBytes);
  outcome.localScreen = std::move(run.localScreen);
  return outcome;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

namespace {

TEST(CallerSession, NormalRunShowsBothScreensAndEndsWithZero) {
  Node node;
  node.Write();
  Outcome outcome = RunAt(node);
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(outcome.prompts.size(), 2u);
  EXPECT_EQ(outcome.prompts[0].text, kPressEnter);
  EXPECT_EQ(outcome.prompts[1].text, kPressEnter);
  EXPECT_TRUE(Contains(outcome.prompts[1].Row(4), "Baud Rates:"));
  // The door closed: the status bar is gone from the sysop's screen.
  EXPECT_FALSE(Contains(outcome.localScreen, "KP:"));
  EXPECT_TRUE(Contains(outcome.localScreen, "Press Enter to Continue"));
}

// The drop file's minutes times 60 in 32 bits: no time left, however it
// came out, ends the call on the time limit at the first prompt.
TEST(CallerSession, NoTimeLeftEndsTheCallOnTheTimeLimitAtTheFirstPrompt) {
  struct Case {
    const char* minutes;
    std::string shown;  // how far below zero the call ended
  };
  const std::vector<Case> cases = {
      {"35791395", "-596523:13:1"},  // wraps to -2147483596 s
      {"-5", "-00:05:0"},
      {"0", "00:00:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    Node node;
    node.dropLines[11] = c.minutes;
    node.Write();
    Outcome outcome = RunAt(node);
    EXPECT_EQ(outcome.exitCode, 0);
    const std::size_t prompt = outcome.callerBytes.find(kPressEnter);
    ASSERT_NE(prompt, std::string::npos) << outcome.callerBytes;
    const std::string end = outcome.callerBytes.substr(prompt);
    EXPECT_TRUE(Contains(end, c.shown)) << end;
    EXPECT_TRUE(Contains(end, "\r\n\r\n* Daily time limit has been exceeded!\r\n")) << end;
    EXPECT_EQ(outcome.prompts.size(), 1u) << "the call ends at the first prompt";
  }
}

TEST(CallerSession, CallersScreenPagesEighteenCallsAtATime) {
  struct Case {
    int listed;
    std::vector<std::string> prompts;
    int lastPageFirstNumber;  // on row 5 of the last page
    int currentCallerRow;
  };
  const std::vector<Case> cases = {
      {17, {kPressEnter}, 1, 22},
      {18, {kPause, kPressEnter}, 19, 5},
      {40, {kPause, kPause, kPressEnter}, 37, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    Node node;
    node.calls = NumberedCalls(c.listed);
    node.Write();
    Outcome outcome = RunAt(node);
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.prompts.size(), c.prompts.size() + 1);
    for (std::size_t i = 0; i < c.prompts.size(); ++i) {
      EXPECT_EQ(outcome.prompts[i].text, c.prompts[i]) << i;
    }
    for (std::size_t i = 0; i + 1 < c.prompts.size(); ++i) {
      EXPECT_EQ(outcome.prompts[i].row, 23) << "a full page ends on row 22";
      EXPECT_EQ(outcome.prompts[i].From(1, 23, 5), kPause);
    }
    const Prompt& last = outcome.prompts[c.prompts.size() - 1];
    const std::string first = std::to_string(c.lastPageFirstNumber);
    const std::string current = std::to_string(c.listed + 1);
    EXPECT_EQ(last.From(4, 5, static_cast<int>(first.size()) + 1), first + " ");
    EXPECT_EQ(last.From(4, c.currentCallerRow, 3), current + " ");
    EXPECT_EQ(last.From(60, c.currentCallerRow, 14), "USER    ONLINE");
    EXPECT_EQ(last.From(3, c.currentCallerRow + 1, 23), kPressEnter);
    EXPECT_EQ(last.From(2, 4, 8), "  N°   C") << "every page repeats the column header";
  }
}

TEST(CallerSession, HiddenCallIsNotListedAndTakesNoNumber) {
  Node node;
  node.calls = NumberedCalls(3);
  node.calls[1].flags = 1;
  node.calls[1].calls = 1;
  node.Write();
  Outcome outcome = RunAt(node);
  ASSERT_GE(outcome.prompts.size(), 1u);
  const Prompt& screen = outcome.prompts[0];
  EXPECT_EQ(screen.From(4, 5, 14), "1    Caller 1 ");
  EXPECT_EQ(screen.From(4, 6, 14), "2    Caller 3 ");
  EXPECT_EQ(screen.From(4, 7, 14), "3    John Doe ");
  EXPECT_FALSE(Contains(screen.Row(5) + screen.Row(6), "NEW!"));
}

TEST(CallerSession, NameColumnFollowsShowHandles) {
  struct Case {
    char showHandles;
    std::string listed;
    std::string current;
  };
  const std::vector<Case> cases = {
      {'Y', "Handle 1", "Johnny  "}, {'N', "Caller 1", "John Doe"}, {'y', "        ", "        "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showHandles);
    Node node;
    node.config.showHandles = c.showHandles;
    node.calls = NumberedCalls(1);
    node.Write();
    Outcome outcome = RunAt(node);
    ASSERT_GE(outcome.prompts.size(), 1u);
    EXPECT_EQ(outcome.prompts[0].From(9, 5, 8), c.listed);
    EXPECT_EQ(outcome.prompts[0].From(9, 6, 8), c.current);
  }
}

struct Label {
  int column;
  int row;
  std::string text;
};

TEST(CallerSession, StatisticsListTheConfiguredSpeedRange) {
  struct Case {
    const char* name;
    std::uint16_t lowest;
    std::uint16_t highest;
    std::vector<Label> labels;
  };
  const std::vector<Case> cases = {
      {"2400 to 28800",
       2400,
       28800,
       {{21, 4, "2400"},
        {36, 4, "4800"},
        {51, 4, "7200"},
        {21, 5, "9600"},
        {35, 5, "12000"},
        {50, 5, "14400"},
        {20, 6, "16800"},
        {35, 6, "19200"},
        {50, 6, "21600"},
        {20, 7, "24000"},
        {35, 7, "26400"},
        {50, 7, "28800"},
        {20, 8, "LOCAL"}}},
      {"both 1200", 1200, 1200, {{21, 4, "1200"}, {35, 4, "LOCAL"}}},
      {"lowest above highest", 9600, 2400, {{20, 4, "LOCAL"}}},
      {"every speed",
       0,
       65535,
       {{21, 4, "1200"},
        {36, 4, "2400"},
        {51, 4, "4800"},
        {50, 8, "38400"},
        {35, 9, "64000"},
        {50, 9, "LOCAL"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.config.lowest = c.lowest;
    node.config.highest = c.highest;
    node.calls = NumberedCalls(2);
    node.calls[0].speed = 0;
    node.Write();
    Outcome outcome = RunAt(node);
    ASSERT_EQ(outcome.prompts.size(), 2u);
    const Prompt& stats = outcome.prompts[1];
    for (const Label& label : c.labels) {
      EXPECT_EQ(stats.From(label.column, label.row, static_cast<int>(label.text.size()) + 3),
                label.text + ": [")
          << label.text;
    }
    EXPECT_EQ(stats.From(3, 9, 18), "      New Users: [");
  }
}

TEST(CallerSession, StatisticsCountSpeedsAndColourTheirLabels) {
  Node node;
  node.calls = NumberedCalls(5);
  node.calls[0].speed = 300;
  node.calls[1].speed = 600;
  node.calls[2].speed = 2400;
  node.calls[3].speed = 0;
  node.calls[4].speed = 2400;
  node.calls[4].flags = 3;  // hidden from the list, still counted
  node.Write();
  Outcome outcome = RunAt(node);
  ASSERT_EQ(outcome.prompts.size(), 2u);
  const Prompt& stats = outcome.prompts[1];
  EXPECT_EQ(stats.From(21, 4, 11), "2400: [002]");
  EXPECT_EQ(stats.From(20, 8, 12), "LOCAL: [001]");
  EXPECT_EQ(stats.AttributeAt(21, 4), 12) << "2400 is always light red";
  EXPECT_EQ(stats.AttributeAt(36, 4), 4) << "other labels in the label colour";
  EXPECT_EQ(stats.AttributeAt(43, 4), 2) << "counts in the value colour";
  EXPECT_EQ(stats.AttributeAt(42, 4), 3) << "brackets in the text colour";
}

TEST(CallerSession, StatisticsAddUpCallTimesPastMidnight) {
  Node node;
  node.calls = NumberedCalls(3);
  node.calls[0].logOn = "10:05";
  node.calls[0].logOff = "10:50";
  node.calls[1].logOn = "23:50";
  node.calls[1].logOff = "00:10";
  node.calls[2].logOn = "09:00";
  node.calls[2].logOff = "11:30";
  node.calls[2].calls = 1;
  node.caller.calls = 1;
  node.Write();
  Outcome outcome = RunAt(node);
  ASSERT_EQ(outcome.prompts.size(), 2u);
  const Prompt& stats = outcome.prompts[1];
  EXPECT_EQ(stats.Row(11), "░ Total Time Used: 215 minutes          Avg time per user: 71 minutes");
  EXPECT_EQ(stats.From(3, 9, 22), "      New Users: [002]");
  EXPECT_EQ(outcome.prompts[0].From(49, 7, 4), "NEW!");
  EXPECT_EQ(outcome.prompts[0].From(49, 8, 4), "NEW!");
}

TEST(CallerSession, EmptyCallerLogListsOnlyTheCurrentCaller) {
  Node node;
  node.calls = {};
  node.Write();
  Outcome outcome = RunAt(node);
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(outcome.prompts.size(), 2u);
  EXPECT_EQ(outcome.prompts[0].From(4, 5, 13), "1    John Doe");
  EXPECT_TRUE(Contains(outcome.prompts[1].Row(11), "Total Time Used: 0 minutes"));
  EXPECT_TRUE(Contains(outcome.prompts[1].Row(11), "Avg time per user: 0 minutes"));
}

struct Failure {
  const char* name;
  std::function<void(Node&)> breakIt;
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> localLines;
  bool doorOpened;
};

TEST(CallerSession, StartUpFailuresShowTheirBannerToTheSysopOnly) {
  const std::vector<Failure> failures = {
      {"no argument",
       [](Node&) {},
       {"--dump-screen"},
       1,
       {"■ Brinvale Version 1.10", "■ You must specify a Drop Path"},
       false},
      {"no configuration",
       [](Node& n) { n.dir.Remove("BRINVALE.CFG"); },
       {"node1", "--dump-screen"},
       1,
       {"Cannot Find BRINVALE.CFG. Run The Config Program.", "Press Enter"},
       false},
      {"no drop file",
       [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); },
       {"node1", "--dump-screen"},
       1,
       {"■ Brinvale Version 1.10", "■ Cannot Find DORINFO1.DEF"},
       false},
      {"no exit information",
       [](Node& n) { n.dir.Remove("node1/exitinfo.bbs"); },
       {"node1", "--dump-screen"},
       2,
       {"■ Cannot Find EXITINFO.BBS", "KP:"},
       true},
      {"no caller log",
       [](Node& n) { n.dir.Remove("bbs/LASTCALL.BBS"); },
       {"node1", "--dump-screen"},
       3,
       {"■ Cannot Find bbs\\LASTCALL.BBS", "KP:"},
       true},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    Node node;
    node.Write();
    f.breakIt(node);
    Outcome outcome = RunAt(node, nullptr, f.arguments);
    EXPECT_EQ(outcome.exitCode, f.exitCode);
    for (const std::string& text : f.localLines) {
      EXPECT_TRUE(Contains(outcome.localScreen, text)) << text << "\n" << outcome.localScreen;
    }
    EXPECT_FALSE(Contains(outcome.callerBytes, "Cannot")) << "the caller sees no banner";
    EXPECT_FALSE(Contains(outcome.callerBytes, "Drop Path"));
    if (!f.doorOpened) {
      EXPECT_EQ(outcome.callerBytes, "");
    }
  }
}

TEST(CallerSession, ConfiguredBbsPathServesAsDropPathForABareBackslash) {
  Node node;
  node.Write();
  node.dir.Write("bbs/DORINFO1.DEF", fixture::DropFile(node.dropLines));
  node.dir.Write("bbs/EXITINFO.BBS", fixture::ExitInfoBytes({"Bare Path", "Here", "", 4}));
  Outcome outcome = RunAt(node, nullptr, {"\\"});
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_GE(outcome.prompts.size(), 1u);
  EXPECT_EQ(outcome.prompts[0].From(9, 8, 9), "Bare Path");
}

TEST(CallerSession, DriveLettersOfTheBbsPathAndDropPathNameMappedDirectories) {
  Node node;
  node.config.bbsPath = "E:\\RA\\";
  node.Write();
  // The BBS's drive E: is a directory with a long Linux name.
  node.dir.Write("srv/bbs drive e/Ra/LastCall.Bbs", fixture::LastCallLog(node.calls));
  node.dir.Write("srv/bbs drive e/Ra/Node2/DORINFO1.DEF", fixture::DropFile(node.dropLines));
  node.dir.Write("srv/bbs drive e/Ra/Node2/ExitInfo.Bbs",
                 fixture::ExitInfoBytes({"Mapped Caller", "Far Away", "", 4}));
  const std::string drive = "--drive=e:" + node.dir.PathOf("srv/bbs drive e");

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string currentCaller;
  };
  const std::vector<Case> cases = {
      {"drop path relative", {drive, "node1"}, "John Doe"},
      {"drop path on the drive", {"E:\\RA\\NODE2", drive}, "Mapped Caller"},
      {"bare backslash", {"--drive=X:/nowhere", drive, "\\"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = RunAt(node, nullptr, c.arguments);
    if (c.currentCaller.empty()) {
      // E:\RA\ as the drop path holds no drop file of its own.
      EXPECT_EQ(outcome.exitCode, 1);
      EXPECT_TRUE(Contains(outcome.localScreen, "Cannot Find DORINFO1.DEF"));
      continue;
    }
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.prompts.size(), 2u);
    EXPECT_EQ(outcome.prompts[0].From(9, 5, 8), "Caller 1");
    EXPECT_EQ(outcome.prompts[0].From(9, 8, static_cast<int>(c.currentCaller.size())),
              c.currentCaller);
  }

  // Without the mapping the same configuration names a directory "E:" here.
  Outcome unmapped = RunAt(node, nullptr, {"node1"});
  EXPECT_EQ(unmapped.exitCode, 3);
  EXPECT_TRUE(Contains(unmapped.localScreen, "Cannot Find E:\\RA\\LASTCALL.BBS"))
      << unmapped.localScreen;
  node.dir.Write("E:/ra/lastcall.bbs", fixture::LastCallLog(NumberedCalls(1)));
  EXPECT_EQ(RunAt(node, nullptr, {"node1"}).exitCode, 0);
}

TEST(CallerSession, ExitInformationGoneWhileThePageWaitsIsARuntimeError) {
  Node node;
  // The exit information is read after the last listed call.
  node.calls = NumberedCalls(20);
  node.Write();
  Outcome outcome = RunAt(node, [&](const Prompt& prompt, int) {
    if (prompt.text == kPause) node.dir.Remove("node1/exitinfo.bbs");
    return Reply::kEnter;
  });
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_TRUE(Contains(outcome.localScreen, "Runtime error 2")) << outcome.localScreen;
  EXPECT_TRUE(Contains(outcome.localScreen, "KP:")) << "the door is not closed on this path";
}

TEST(CallerSession, SysopScreenIsNotSentToACallerOnStandardError) {
  Node node;
  node.Write();
  Outcome outcome =
      RunAt(node, nullptr, {"node1", "--dump-screen"}, CallerLine::kSocketAlsoOnStandardError);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.prompts.size(), 2u);
  // The local page as text would put the grid's words side by side.
  EXPECT_FALSE(Contains(outcome.callerBytes, "Baud Rates:  2400")) << "no dump of the local page";
}

TEST(CallerSession, CallerOnATerminalAnswersEachPromptWithOneKey) {
  Node node;
  node.calls = NumberedCalls(20);
  node.Write();
  Outcome outcome = RunAt(node, nullptr, {"node1"}, CallerLine::kTerminal);
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(outcome.prompts.size(), 3u);
  EXPECT_EQ(outcome.prompts[1].From(4, 5, 2), "19");
  EXPECT_FALSE(Contains(outcome.callerBytes, "\r\r\n")) << "output goes out untranslated";
}

TEST(CallerSession, CallerWhoHangsUpEndsTheSessionQuietly) {
  Node node;
  node.Write();
  Outcome outcome = RunAt(node, [](const Prompt&, int) { return Reply::kHangUp; });
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(Contains(outcome.localScreen, "* Lost Carrier!")) << outcome.localScreen;
}

TEST(CallerSession, ControlBytesInCallerTextsAreShownAsQuestionMarks) {
  Node node;
  node.calls = NumberedCalls(1);
  node.calls[0].name = "Evil\x1B[2JName";
  node.calls[0].city = "Bell\x07Town\x7F";
  node.Write();
  Outcome outcome = RunAt(node);
  ASSERT_GE(outcome.prompts.size(), 1u);
  EXPECT_EQ(outcome.prompts[0].From(9, 5, 12), "Evil?[2JName");
  EXPECT_EQ(outcome.prompts[0].From(30, 5, 10), "Bell?Town?");
  EXPECT_FALSE(Contains(outcome.callerBytes, "Evil\x1B"));
  EXPECT_FALSE(Contains(outcome.localScreen, "\x1B"));
}

}  // namespace

namespace {

struct GoldenRow {
  const char* text;     // trailing blanks left out
  const char* colours;  // the foreground of each of the 80 cells, 0 to f
};
using GoldenScreen = std::array<GoldenRow, 25>;

// Text and foreground colour (a hex digit per cell) of every row.
const GoldenScreen kCallersScreen = {{
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"┌─[Brinvale Version 1.10]─┼────────────┼─────────────────────[Today]─────────┐",
     "119eeeeeeeeeeeeeeeeeeeee99991111991119999991111111111111111119fffff9999991191177"},
    {"│                                                                            ·",
     "11111111111111111111111111111111111111111111111111111111111111111111111111111177"},
    {"│  N°   Caller               Location           Times      LogOn   LogOff",
     "93333333333333333333333333333333333333333333333333333333333333333333333333377777"},
    {"│  1    Ada Lovelace         London             12         09:15   09:47",
     "977a7333bbbbbbbbbbbb777777333cccccc7777777777333dd777773333666663335555555557777"},
    {"│  2    Alan Turing          Manchester         NEW!       10:02   10:40",
     "177a7333bbbbbbbbbbb7777777333cccccccccc777777333dddd7773333666663335555555557777"},
    {"│  3    Grace Hopper         Arlington          130        23:30   00:05",
     "977a7333bbbbbbbbbbbb777777333ccccccccc7777777333ddd77773333666663335555555557777"},
    {"▓  4    John Doe             Springfield        7          USER    ONLINE",
     "977a7aaabbbbbbbb7777777777bbbccccccccccc77777cccd7777777ddd666666665555555577777"},
    {"▒ Press Enter to Continue",
     "97333333333333333333333337777777777777777777777777777777777777777777777777777777"},
    {"░", "97777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"░", "97777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"·", "97777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
    {"", "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
}};

// Text and foreground colour (a hex digit per cell) of every row.
const GoldenScreen kStatisticsScreen = {{
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"┌─[Brinvale Version 1.10]─┼────────────┼─────────────────────[Today]─────────┐",
     "119eeeeeeeeeeeeeeeeeeeee99991111991119999991111111111111111119fffff9999991191133"},
    {"│                                                                            ·",
     "11111111111111111111111111111111111111111111111111111111111111111111111111111133"},
    {"│      Baud Rates:  2400: [001]    4800: [000]    7200: [000]",
     "93333333333333333333cccc33322233333444433322233333444433322233333333333333333333"},
    {"│                   9600: [001]   12000: [000]   14400: [000]",
     "93333333333333333333444433322233334444433322233334444433322233333333333333333333"},
    {"│                  16800: [000]   19200: [000]   21600: [000]",
     "13333333333333333334444433322233334444433322233334444433322233333333333333333333"},
    {"│                  24000: [000]   26400: [000]   28800: [000]",
     "93333333333333333334444433322233334444433322233334444433322233333333333333333333"},
    {"▓                  LOCAL: [001]",
     "93333333333333333334444433322233333333333333333333333333333333333333333333333333"},
    {"▒       New Users: [001]",
     "93333333333333333333222333333333333333333333333333333333333333333333333333333333"},
    {"░", "93333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"░ Total Time Used: 105 minutes          Avg time per user: 35 minutes",
     "93333333333333333332224444444444444444443333333333333333333224444444433333333333"},
    {"·", "93333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"  Press Enter to Continue",
     "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
    {"", "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
}};

// Compares the caller's screen at a prompt with a golden screen: every
// character, every foreground, and a black background everywhere.
void ExpectScreen(const Prompt& prompt, const GoldenScreen& golden) {
  for (int row = 1; row <= 25; ++row) {
    const GoldenRow& expected = golden[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(prompt.Row(row), expected.text) << "row " << row;
    std::string colours;
    for (int column = 1; column <= 80; ++column) {
      std::uint8_t attribute = prompt.AttributeAt(column, row);
      colours += "0123456789abcdef"[attribute & 0x0F];
      EXPECT_EQ(attribute >> 4, 0) << "background at column " << column << " row " << row;
    }
    EXPECT_EQ(colours, expected.colours) << "row " << row;
  }
}

TEST(CallerSession, BothScreensLookAsTheCallersTerminalShowsThem) {
  Node node;
  auto call = [](const char* name, const char* city, std::uint16_t speed, std::int32_t calls,
                 const char* on, const char* off) {
    fixture::Call c;
    c.name = name;
    c.handle = "unused";
    c.city = city;
    c.speed = speed;
    c.calls = calls;
    c.logOn = on;
    c.logOff = off;
    return c;
  };
  node.calls = {call("Ada Lovelace", "London", 2400, 12, "09:15", "09:47"),
                call("Alan Turing", "Manchester", 9600, 1, "10:02", "10:40"),
                call("Grace Hopper", "Arlington", 0, 130, "23:30", "00:05")};
  node.Write();
  Outcome outcome = RunAt(node);
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(outcome.prompts.size(), 2u);
  {
    SCOPED_TRACE("callers screen");
    ExpectScreen(outcome.prompts[0], kCallersScreen);
  }
  {
    SCOPED_TRACE("statistics screen");
    ExpectScreen(outcome.prompts[1], kStatisticsScreen);
  }
}

}  // namespace

namespace {

// A terminal that shows code page 437 or UTF-8 but leaves the cursor where it
// was on a clear, as xterm and its kin do, must show each screen exactly as
// the ANSI-BBS terminal the screens were written for: every clear is followed
// by a home, or the frame starts wherever the last screen stopped.
TEST(CallerSession, EveryScreenStartsAtTheTopOnATerminalThatDoesNotHomeOnAClear) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    TerminalScreen::Encoding encoding;
  };
  const std::vector<Case> cases = {
      {"code page 437", {}, TerminalScreen::Encoding::kCp437},
      {"UTF-8", {"--charset=utf8"}, TerminalScreen::Encoding::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.calls = NumberedCalls(20);  // PAUSE, the second page, then the statistics
    node.Write();
    TerminalScreen staying(c.encoding, TerminalScreen::Clear::kStays);
    TerminalScreen homing(c.encoding, TerminalScreen::Clear::kHomes);
    std::size_t fed = 0;
    std::vector<std::string> failures;
    int prompts = 0;
    program_run::Launch launch;
    launch.program = BRINVALE_BINARY;
    launch.arguments = {"node1"};
    launch.arguments.insert(launch.arguments.end(), c.options.begin(), c.options.end());
    launch.directory = node.dir.path();
    program_run::Conversation talk;
    talk.atPrompt = [&](int index, const std::string& prompt, program_run::Process& door) {
      const std::string_view fresh = std::string_view(door.callerBytes).substr(fed);
      fed = door.callerBytes.size();
      staying.Feed(fresh);
      homing.Feed(fresh);
      ++prompts;
      const std::string where = "at prompt " + std::to_string(index) + " (" + prompt + ")";
      if (staying.Character(1, 2) != U'┌') failures.push_back(where + ": no frame on row 2");
      for (int row = 1; row <= TerminalScreen::kRows; ++row) {
        if (staying.RowText(row) != homing.RowText(row)) {
          failures.push_back(where + ", row " + std::to_string(row) + ": \"" +
                             staying.RowText(row) + "\" where the screen has \"" +
                             homing.RowText(row) + "\"");
        }
      }
      if (staying.CursorRow() != homing.CursorRow()) failures.push_back(where + ": cursor row");
      return Reply::kEnter;
    };
    program_run::Outcome run = program_run::Run(launch, talk);
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_EQ(prompts, 3) << "two pages of callers and the statistics";
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
  }
}

// A status answer, device attributes and a window report from the caller's
// terminal pass no prompt: only the Enter after them does, so the caller who
// hangs up at the next prompt never reaches the statistics.
TEST(CallerSession, TerminalAnswersPassNoPrompt) {
  Node node;
  node.calls = NumberedCalls(20);
  node.Write();
  Outcome outcome = RunAt(
      node, [](const Prompt&, int index) { return index > 0 ? Reply::kHangUp : Reply::kEnter; },
      {"node1", "--dump-screen"}, CallerLine::kSocket, "\x1b[0n\x1b[?1;2c\x1b[8;25;80t");
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(outcome.prompts.size(), 2u);
  EXPECT_EQ(outcome.prompts[0].text, kPause);
  EXPECT_EQ(outcome.prompts[1].From(4, 5, 2), "19") << "the second page of calls";
  EXPECT_FALSE(Contains(outcome.callerBytes, "Baud Rates:")) << "a prompt was passed";
  EXPECT_TRUE(Contains(outcome.localScreen, "* Lost Carrier!")) << outcome.localScreen;
}

}  // namespace

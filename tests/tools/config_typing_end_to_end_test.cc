// brinvale-config as a sysop types it, and what its defaults draw: the built
// programs run on fixture directories.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

// Runs the built binaries in fixture directories and checks their exit codes, their output text
// and the file they change. Config goes through RunIn, which launches a program, waits for it and
// returns a Ran, and the tests then search its two strings. init has to succeed before anything
// else is tried, because set, show and preview work on the configuration it writes. The table
// tests take a new directory for each row, so no setting carries over to the next.
struct Ran {
  int exitCode = -1;
  std::string out, err;
};

// Binary mode keeps line endings as they are, so two reads can be compared byte for byte. A file
// that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program in `dir`, nothing on standard input, its two outputs apart.
Ran RunIn(const fixture::TempDir& dir, const char* binary, std::vector<std::string> arguments) {
  program_run::Launch launch;
  launch.program = binary;
  launch.arguments = std::move(arguments);
  launch.directory = dir.path();
  launch.line = program_run::Line::kPipe;
  program_run::Outcome outcome = program_run::Run(launch);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed launch is
  // recorded and a Ran still comes back, so callers check exitCode themselves.
  EXPECT_EQ(outcome.setupError, "");
  EXPECT_FALSE(outcome.timedOut) << binary << " did not end in time";
  // The harness has its own names for the streams: callerBytes is standard output and localScreen
  // is standard error.
  return {outcome.exitCode, std::move(outcome.callerBytes), std::move(outcome.localScreen)};
}

Ran Config(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  return RunIn(dir, BRINVALE_CONFIG_BINARY, std::move(arguments));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text of a web page's screens, without its markup.
std::string VisibleText(const std::string& html) {
  // Tags are replaced by nothing, so text split by markup joins up: "<b>300</b>: [" becomes "300:
  // [". Entities stay encoded.
  return std::regex_replace(html, std::regex("<[^>]*>"), "");
}

TEST(ConfigDefaults, EverySpeedInitListsIsSeenOnTheWebPage) {
  Node node;
  node.Write();
  ASSERT_EQ(Config(node.dir, {"init", "--force", "--bbs-path=bbs\\"}).exitCode, 0);
  Ran json = RunIn(node.dir, BRINVALE_BINARY, {"report", "--json", "node1"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  Ran html = RunIn(node.dir, BRINVALE_BINARY, {"report", "--html", "node1"});
  ASSERT_EQ(html.exitCode, 0) << html.err;
  const std::string shown = VisibleText(html.out);
  const auto speeds = nlohmann::json::parse(json.out)["statistics"]["speeds"];
  // With an empty list the loop below would pass without checking a single speed.
  ASSERT_FALSE(speeds.empty());
  for (const auto& item : speeds) {
    const std::string label = std::to_string(item["speed"].get<int>()) + ": [";
    EXPECT_TRUE(Contains(shown, label)) << label << " is listed but not seen";
  }
  EXPECT_TRUE(Contains(shown, "LOCAL: ["));
  EXPECT_TRUE(Contains(shown, "New Users: ["));
  // And the configuration program has nothing to warn of.
  Ran show = Config(node.dir, {"show"});
  EXPECT_FALSE(Contains(show.out + show.err, "Warning")) << show.out;
}

TEST(ConfigWarnings, ARangeThatPutsASpeedUnderNewUsersIsNamed) {
  struct Case {
    std::vector<std::string> range;
    std::string hidden;  // empty: no warning
  };
  // Both ends of the range count. With 57600 on top, a lowest speed of 2400 hides LOCAL and one of
  // 1200 hides 57600; with the top at 38400 or 33600 nothing is hidden.
  const std::vector<Case> cases = {
      {{"LowestSpeed=1200", "HighestSpeed=64000"}, "57600"},
      {{"LowestSpeed=0", "HighestSpeed=65535"}, "57600"},
      {{"LowestSpeed=2400", "HighestSpeed=57600"}, "LOCAL"},
      {{"LowestSpeed=1200", "HighestSpeed=57600"}, "57600"},
      {{"LowestSpeed=2400", "HighestSpeed=38400"}, ""},
      {{"LowestSpeed=1200", "HighestSpeed=33600"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range[0] + " " + c.range[1]);
    fixture::TempDir dir;
    ASSERT_EQ(Config(dir, {"init"}).exitCode, 0);
    std::vector<std::string> set = {"set"};
    set.insert(set.end(), c.range.begin(), c.range.end());
    Ran changed = Config(dir, set);
    // The overlap is a warning, not an error: set must still exit with 0.
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    Ran show = Config(dir, {"show"});
    Ran preview = Config(dir, {"preview", "--door=/nonexistent/brinvale"});
    // set and preview give the warning on standard error, show on standard output.
    for (const std::string& said : {changed.err, show.out, preview.err}) {
      if (c.hidden.empty()) {
        EXPECT_FALSE(Contains(said, "New Users")) << said;
      } else {
        EXPECT_TRUE(Contains(said, "\"New Users:\" is written over " + c.hidden)) << said;
      }
    }
  }
}

TEST(ConfigTyping, WhatASysopTypesIsTakenOrToldPlainly) {
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    std::string said;  // on standard output when it worked, else on standard error
  };
  // The old values in the expected texts, such as "14 yellow", are init's defaults, so changing a
  // default means changing these rows.
  const std::vector<Case> cases = {
      {{"set", "TitleColor=red"}, 0, "TitleColour: 14 yellow -> 4 red"},
      {{"set", "bordercolor=blue"}, 0, "BorderColour: 9 light-blue -> 1 blue"},
      {{"set", "NameColour=grey"}, 0, "NameColour: 15 white -> 7 light-grey"},
      {{"set", "TitleColour=gray"}, 0, "TitleColour: 14 yellow -> 7 light-grey"},
      {{"set", "TitleColour=dark-gray"}, 0, "TitleColour: 14 yellow -> 8 dark-grey"},
      {{"set", "TitelColour=red"}, 1, "no field is named TitelColour; did you mean TitleColour?"},
      {{"set", "HighSpeed=9600"}, 1, "did you mean HighestSpeed?"},
      {{"set", "Wallpaper=red"}, 1, "no field is named Wallpaper (the fields are listed"},
      {{"set", "TitleColour=red", "TitleColor=blue"}, 1, "TitleColour is given twice"},
      {{"set", "HeaderTitle=`xHello"}, 1, "`x is no colour code"},
      {{"set", "HeaderTitle=Hello`"}, 1, "` is no colour code"},
      {{"set", "HeaderTitle=`$Hello"}, 0, "HeaderTitle: \"Today's Callers\" -> \"`$Hello\""},
      {{"set", "HeaderTitle=Caf\xE2\x82\xAC"}, 1, "holds \"\xE2\x82\xAC\" (U+20AC), a character"},
      {{"set", "HeaderTitle=\xE2\x9C\x93 ok"}, 1, "holds \"\xE2\x9C\x93\" (U+2713)"},
      {{"set", "TitleColour"}, 1, "TitleColour: expected NAME=VALUE, here TitleColour=VALUE"},
      {{"set", "BRINVALE.CFG", "ShowHandles"}, 1, "ShowHandles: expected NAME=VALUE"},
  };
  for (const Case& c : cases) {
    // Each row needs at least two words, since the second one labels the trace.
    SCOPED_TRACE(c.words[1]);
    fixture::TempDir dir;
    ASSERT_EQ(Config(dir, {"init"}).exitCode, 0);
    const std::string before = ReadFile(dir.PathOf("BRINVALE.CFG"));
    Ran run = Config(dir, c.words);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(c.exitCode == 0 ? run.out : run.err, c.said)) << run.out << run.err;
    if (c.exitCode != 0) {
      // A refused set changes nothing, even when part of it was valid: TitleColour=red is not kept
      // when TitleColor=blue follows it.
      EXPECT_EQ(ReadFile(dir.PathOf("BRINVALE.CFG")), before);
    }
  }
}

TEST(ConfigTyping, ShowSaysWhatEachFieldSets) {
  fixture::TempDir dir;
  ASSERT_EQ(Config(dir, {"init"}).exitCode, 0);
  Ran show = Config(dir, {"show"});
  ASSERT_EQ(show.exitCode, 0);
  // Both strings go into a regular expression unescaped, so the dot in LASTCALL.BBS matches any
  // character and a parenthesis in a new entry would need escaping.
  const std::vector<std::pair<std::string, std::string>> meanings = {
      {"BorderColour", "the frame's lines"},
      {"ShowHandles", "callers listed by handle"},
      {"LowestSpeed", "the lowest connection speed"},
      {"BbsPath", "LASTCALL.BBS"},
  };
  for (const auto& [field, meaning] : meanings) {
    // The meaning is on the line under the field's value.
    const std::regex line(field + " +[^\n]*\n +\\([^\n]*" + meaning);
    EXPECT_TRUE(std::regex_search(show.out, line)) << field << "\n" << show.out;
  }
  std::size_t meaningLines = 0;
  // A meaning line is a line break, 20 spaces and an opening parenthesis. Stepping one past each
  // hit keeps the search from finding it again.
  for (std::size_t at = 0;
       (at = show.out.find("\n" + std::string(20, ' ') + "(", at)) != std::string::npos; ++at) {
    ++meaningLines;
  }
  // Goes up or down with the number of fields, and catches a field without a meaning that the four
  // samples above would miss.
  EXPECT_EQ(meaningLines, 18u) << "one for every field\n" << show.out;
}

}  // namespace

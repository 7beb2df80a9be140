// Runs the built program's report command on fixture nodes, as a web site's
// script would: standard output and standard error apart, nothing on
// standard input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

using nlohmann::json;

struct Result {
  int exitCode = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs brinvale in a directory. With `keys` the caller's line is a socket on
// standard input and output, and the keys are waiting on it from the start;
// without, standard input is empty and standard output is captured, or is a
// device that is always full.
Result RunProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const std::string* keys = nullptr, bool outputFull = false) {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = arguments;
  launch.directory = directory;
  launch.line = keys ? program_run::Line::kSocket : program_run::Line::kPipe;
  launch.outputFull = outputFull;
  program_run::Conversation talk;
  talk.prompts = {};
  if (keys) talk.keysAtStart = *keys;
  program_run::Outcome outcome = program_run::Run(launch, talk);
  EXPECT_EQ(outcome.setupError, "");
  EXPECT_FALSE(outcome.timedOut) << "the program did not end in time";
  return {outcome.Status(), std::move(outcome.callerBytes), std::move(outcome.localScreen)};
}

Result Report(const Node& node, const std::string& format, const std::string& drop = "node1") {
  return RunProgram(node.dir.path(), {"report", format, drop});
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Every file of the node with its size and time of last change.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string state = entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir";
    state += " " + std::to_string(entry.last_write_time().time_since_epoch().count());
    files[entry.path().string()] = state;
  }
  return files;
}

TEST(ReportCommand, JsonFiguresAgreeWithTheScreenASessionEndsOn) {
  Node node;
  node.calls = NumberedCalls(9);
  const std::uint16_t speeds[] = {2400, 0, 9600, 300, 28800, 0, 2400, 57600, 14400};
  for (std::size_t i = 0; i < node.calls.size(); ++i) {
    node.calls[i].speed = speeds[i];
    node.calls[i].logOff = "1" + std::to_string(i) + ":4" + std::to_string(i);
  }
  node.calls[2].calls = 1;
  node.calls[4].calls = 1;
  node.calls[4].flags = 1;
  node.caller.calls = 1;
  node.Write();

  // The session's sysop's screen, left on standard error, ends on the
  // statistics.
  const std::string keys = "\r\r\r\r";
  Result session = RunProgram(node.dir.path(), {"node1", "--dump-screen"}, &keys);
  ASSERT_EQ(session.exitCode, 0) << session.standardError;
  ASSERT_TRUE(Contains(session.standardError, "Baud Rates:")) << session.standardError;

  Result report = Report(node, "--json");
  ASSERT_EQ(report.exitCode, 0) << report.standardError;
  EXPECT_EQ(report.standardError, "");
  json document = json::parse(report.standardOutput);
  const json& statistics = document["statistics"];

  std::map<std::string, int> shown;
  const std::regex item(R"((\d{4,5}|LOCAL): \[(\d+)\])");
  const std::string& screen = session.standardError;
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), item);
       it != std::sregex_iterator(); ++it) {
    shown[(*it)[1]] = std::stoi((*it)[2]);
  }
  std::map<std::string, int> reported;
  for (const json& speed : statistics["speeds"]) {
    reported[std::to_string(speed["speed"].get<int>())] = speed["calls"].get<int>();
  }
  reported["LOCAL"] = statistics["localLogOns"].get<int>();
  EXPECT_EQ(reported, shown);
  EXPECT_EQ(reported["2400"], 2);
  EXPECT_EQ(reported["LOCAL"], 2);

  std::smatch match;
  ASSERT_TRUE(std::regex_search(screen, match, std::regex(R"(New Users: \[(\d+)\])")));
  EXPECT_EQ(statistics["newUsers"].get<int>(), std::stoi(match[1]));
  EXPECT_EQ(statistics["newUsers"].get<int>(), 2) << "the hidden new user is not counted";
  ASSERT_TRUE(std::regex_search(
      screen, match, std::regex(R"(Total Time Used: (\d+) minutes +Avg time per user: (\d+))")));
  EXPECT_EQ(statistics["totalMinutes"].get<int>(), std::stoi(match[1]));
  EXPECT_EQ(statistics["averageMinutes"].get<int>(), std::stoi(match[2]));

  ASSERT_EQ(document["callers"].size(), 8u);
  EXPECT_EQ(document["hiddenCalls"].get<int>(), 1);
  EXPECT_EQ(document["callers"][4]["name"].get<std::string>(), "Caller 6");
  EXPECT_EQ(document["callers"][4]["number"].get<int>(), 5);
  EXPECT_EQ(document["online"]["number"].get<int>(), 9);
  EXPECT_EQ(document["online"]["name"].get<std::string>(), "John Doe");
  EXPECT_TRUE(document["online"]["newUser"].get<bool>());
}

TEST(ReportCommand, StartUpFailuresGiveTheSessionsExitCodesAndPlainMessages) {
  struct Case {
    const char* missing;  // a file taken away, or nullptr
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"BRINVALE.CFG", {"report", "--json", "node1"}, 1, "Cannot Find BRINVALE.CFG"},
      {"node1/DORINFO1.DEF", {"report", "--html", "node1"}, 1, "■ Cannot Find DORINFO1.DEF"},
      {"node1/exitinfo.bbs", {"report", "--json", "node1"}, 2, "■ Cannot Find EXITINFO.BBS"},
      {"bbs/LASTCALL.BBS", {"report", "--html", "node1"}, 3, "■ Cannot Find bbs\\LASTCALL.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Node node;
    node.Write();
    if (c.missing) node.dir.Remove(c.missing);
    Result result = RunProgram(node.dir.path(), c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(Contains(result.standardError, c.message)) << result.standardError;
    EXPECT_FALSE(Contains(result.standardError, "\x1B")) << "no terminal sequences";
    EXPECT_FALSE(Contains(result.standardError, "`")) << "no colour codes";
  }
}

// A report's command line that is wrong is answered with the report's usage,
// whatever the session's would say, and before any file is looked for.
TEST(ReportCommand, CommandLineSlipsAreAnsweredWithTheReportsUsage) {
  const std::string usage =
      "Usage: brinvale report --json|--html [OPTIONS] DROPPATH\nTry 'brinvale --help'.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string said;  // all of standard error
  };
  const std::vector<Case> cases = {
      {{"report", "--json"}, "brinvale: report needs a drop path\n" + usage},
      {{"report", "--html", "--node=2"}, "brinvale: report needs a drop path\n" + usage},
      {{"report", "node1"}, "brinvale: report needs --json or --html\n" + usage},
      {{"report"}, "brinvale: report needs --json or --html\n" + usage},
      {{"report", "--xml", "node1"},
       "brinvale: unknown option --xml; did you mean --html? (a report's formats are --json and "
       "--html)\n" +
           usage},
      {{"report", "--pdf", "node1"},
       "brinvale: unknown option --pdf (a report's formats are --json and --html)\n" + usage},
      // With a format given, an unknown option is only that.
      {{"report", "--json", "--chrset=utf8", "node1"},
       "brinvale: unknown option --chrset; did you mean --charset?\n" + usage},
      {{"report", "--json", "--html", "node1"},
       "brinvale: --json and --html cannot both be given\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Node node;
    node.Write();
    Result result = RunProgram(node.dir.path(), c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, c.said);
  }
}

// With nothing on standard input, a report that waited at a prompt would
// never end.
TEST(ReportCommand, ReadsTheNodeWithoutWritingOrWaiting) {
  for (const std::string format : {"--json", "--html"}) {
    SCOPED_TRACE(format);
    Node node;
    node.Write();
    const auto before = Snapshot(node.dir.path());
    // A watch directory is no reason to make one, or a socket in it.
    const std::string watch = "--watch-dir=" + (node.dir.path() / "watch").string();
    Result result = RunProgram(node.dir.path(), {"report", format, watch, "node1"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(Snapshot(node.dir.path()), before);
  }
}

TEST(ReportCommand, ConfigurationOfAnotherVersionIsAWarningOnStandardError) {
  Node node;
  node.Write();
  std::string config = fixture::ConfigBytes(node.config);
  node.dir.Write("BRINVALE.CFG", config.substr(0, 60));
  Result result = Report(node, "--json");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Contains(result.standardError, "Incorrect Config File version"))
      << result.standardError;
  EXPECT_EQ(json::parse(result.standardOutput)["callers"].size(), node.calls.size());
}

TEST(ReportCommand, DocumentThatCannotBeWrittenIsAnError) {
  // A short document fails at its one write, at the end; a long one fails
  // while later screens are still being made, on the thread that writes.
  for (const int calls : {3, 4000}) {
    Node node;
    node.calls = NumberedCalls(calls);
    node.Write();
    for (const std::string format : {"--json", "--html"}) {
      SCOPED_TRACE(format + ", " + std::to_string(calls) + " calls");
      Result result = RunProgram(node.dir.path(), {"report", format, "node1"}, nullptr, true);
      EXPECT_EQ(result.exitCode, 101);
      const std::string note = "Runtime error 101: Disk write error\n";
      const std::size_t at = result.standardError.find(note);
      EXPECT_NE(at, std::string::npos) << result.standardError;
      EXPECT_EQ(result.standardError.find(note, at + 1), std::string::npos)
          << "told once: " << result.standardError;
    }
  }
}

// A closed standard output would be filled with /dev/null, and a document
// written there would pass for one made: both are refused before any reading.
TEST(ReportCommand, StandardOutputThatCannotTakeTheDocumentIsRefused) {
  struct Case {
    const char* name;
    bool (*prepare)();
    const char* why;
  };
  const std::vector<Case> cases = {
      {"closed", [] { return ::close(1) == 0; }, "standard output is closed"},
      {"open for reading only",
       [] {
         const int null = ::open("/dev/null", O_RDONLY);
         return null >= 0 && ::dup2(null, 1) == 1 && ::close(null) == 0;
       },
       "standard output is open for reading only"},
  };
  Node node;
  node.Write();
  for (const Case& c : cases) {
    for (const std::string format : {"--json", "--html"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + format);
      program_run::Launch launch;
      launch.program = BRINVALE_BINARY;
      launch.arguments = {"report", format, "node1"};
      launch.directory = node.dir.path();
      launch.line = program_run::Line::kNone;
      launch.prepareChild = c.prepare;
      program_run::Outcome run = program_run::Run(launch);
      ASSERT_EQ(run.setupError, "");
      EXPECT_EQ(run.Status(), 1) << run.localScreen;
      EXPECT_EQ(run.localScreen,
                "brinvale: report: " + std::string(c.why) + "; the document has nowhere to go\n");
    }
  }
}

TEST(ReportCommand, HtmlIsOneStandalonePageWithEveryScreen) {
  Node node;
  node.calls = NumberedCalls(20);  // two pages of callers
  node.calls[0].name = "Ann <b>&\"Co\"'";
  node.caller.handle = "x";
  node.Write();
  Result result = Report(node, "--html");
  ASSERT_EQ(result.exitCode, 0) << result.standardError;
  const std::string& html = result.standardOutput;
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_TRUE(html.ends_with("</html>\n"));
  EXPECT_FALSE(Contains(html, "<link")) << "nothing fetched from elsewhere";
  std::size_t screens = 0;
  for (std::size_t at = 0; (at = html.find("<pre class=\"screen\">", at)) != std::string::npos;
       ++at) {
    ++screens;
  }
  EXPECT_EQ(screens, 3u) << "two pages of callers and the statistics";
  EXPECT_TRUE(Contains(html, "Ann &lt;b&gt;&amp;&quot;Co&quot;&#39;"));
  EXPECT_FALSE(Contains(html, "<b>"));
  EXPECT_TRUE(Contains(html, "Baud Rates:"));
  // It says when it was made, in local time, as a reader and a script read it.
  const std::regex made(
      R"re(<p class="made">Made <time datetime="(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)">\1</time></p>)re");
  std::smatch stamp;
  ASSERT_TRUE(std::regex_search(html, stamp, made)) << html.substr(0, 2000);
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  char today[16];
  ::strftime(today, sizeof today, "%Y-%m-%d", &local);
  EXPECT_EQ(stamp[1].str().substr(0, 10), today);
  // The prompts ask for a key, which a web page has no use for.
  EXPECT_FALSE(Contains(html, "PAUSE"));
  EXPECT_FALSE(Contains(html, "Press Enter"));
}

}  // namespace

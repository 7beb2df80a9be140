// Runs the built brinvale-config as a sysop would, then the built door on
// what it wrote, with the caller on a socket, answering every prompt.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;

struct Screen {
  std::vector<char32_t> characters;  // 80 a row
  std::vector<std::uint8_t> attributes;

  static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * 80 + column - 1);
  }
  std::uint8_t AttributeAt(int column, int row) const { return attributes[Index(column, row)]; }
  std::string From(int column, int row, int length) const {
    std::string cells;
    for (int c = column; c < column + length && c <= 80; ++c) {
      codepage::AppendUtf8(cells, characters[Index(c, row)]);
    }
    return cells;
  }
};

struct Outcome {
  int exitCode = -1;
  std::string out;  // what reached the caller's side (standard output)
  std::string err;
  std::vector<Screen> prompts;  // the caller's screen at each prompt
};

// Runs a program in a directory with the caller's socket on standard input and
// output; Enter answers each prompt. `environment` adds NAME=VALUE pairs.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const std::vector<std::string>& environment = {}) {
  program_run::Launch launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.directory = directory;
  launch.environment = environment;
  Outcome run;
  TerminalScreen screen;
  std::size_t fed = 0;
  program_run::Conversation talk;
  talk.prompts = {program_run::kPressEnter};
  talk.atPrompt = [&](int, const std::string&, program_run::Process& door) {
    const std::string& bytes = door.callerBytes;
    screen.Feed(std::string_view(bytes).substr(fed));
    fed = bytes.size();
    Screen shot;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        shot.characters.push_back(screen.Character(column, row));
        shot.attributes.push_back(screen.Attribute(column, row));
      }
    }
    run.prompts.push_back(shot);
    return program_run::Reply::kEnter;
  };
  program_run::Outcome outcome = program_run::Run(launch, talk);
  EXPECT_EQ(outcome.setupError, "");
  EXPECT_FALSE(outcome.timedOut) << "the program did not end in time";
  run.exitCode = outcome.Status();
  run.out = std::move(outcome.callerBytes);
  run.err = std::move(outcome.localScreen);
  return run;
}

Outcome Config(const fs::path& directory, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
  return RunProgram(BRINVALE_CONFIG_BINARY, arguments, directory, environment);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A shell in the directory on a terminal of its own, for a program that
// needs one.
std::string Shell(const std::string& environment) {
  return "env " + environment + " PS1=\"$ \" sh";
}

TEST(ConfigProgram, DoorDrawsWithTheColoursThisProgramWrote) {
  Node node;
  node.calls = NumberedCalls(2);
  node.Write();
  fs::remove(node.dir.PathOf("BRINVALE.CFG"));
  ASSERT_EQ(Config(node.dir.path(), {"init", "--bbs-path=bbs\\"}).exitCode, 0);
  Outcome set = Config(node.dir.path(),
                       {"set", "BorderColour=red", "BorderAccentColour=10", "VersionColour=yellow",
                        "NumberColour=light-magenta", "NameColour=LightBlue", "TextColour=brown",
                        "LabelColour=green", "ValueColour=light-red", "ShowHandles=Y",
                        "LowestSpeed=2400", "HighestSpeed=28800"});
  ASSERT_EQ(set.exitCode, 0) << set.err;

  Outcome door = RunProgram(BRINVALE_BINARY, {"node1"}, node.dir.path());
  EXPECT_EQ(door.exitCode, 0) << door.err;
  ASSERT_EQ(door.prompts.size(), 2u);
  const Screen& callers = door.prompts[0];
  EXPECT_EQ(callers.AttributeAt(1, 2), 4) << "border";
  EXPECT_EQ(callers.AttributeAt(3, 2), 10) << "accent";
  EXPECT_EQ(callers.AttributeAt(4, 2), 14) << "version";
  EXPECT_EQ(callers.From(4, 4, 2), "N°");
  EXPECT_EQ(callers.AttributeAt(4, 4), 6) << "column header in the text colour";
  EXPECT_EQ(callers.From(4, 5, 1), "1");
  EXPECT_EQ(callers.AttributeAt(4, 5), 13) << "number";
  EXPECT_EQ(callers.From(9, 5, 8), "Handle 1") << "handles listed";
  EXPECT_EQ(callers.AttributeAt(9, 5), 9) << "name";

  const Screen& statistics = door.prompts[1];
  EXPECT_EQ(statistics.From(21, 4, 4), "2400") << "the range starts at the lowest speed";
  EXPECT_EQ(statistics.From(36, 4, 11), "4800: [000]");
  EXPECT_EQ(statistics.AttributeAt(36, 4), 2) << "label";
  EXPECT_EQ(statistics.AttributeAt(42, 4), 6) << "bracket in the text colour";
  EXPECT_EQ(statistics.AttributeAt(43, 4), 12) << "count in the value colour";
}

TEST(ConfigProgram, PreviewShowsBothScreensOnTheSampleLogAndCleansUp) {
  fixture::TempDir dir, temporary;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  ASSERT_EQ(Config(dir.path(), {"set", "NameColour=yellow", "HeaderTitle=Sample"}).exitCode, 0);
  const std::string before = ReadBytes(dir.PathOf("BRINVALE.CFG"));

  Outcome preview =
      Config(dir.path(), {"preview", "--charset=cp437"}, {"TMPDIR=" + temporary.path().string()});
  EXPECT_EQ(preview.exitCode, 0) << preview.err;
  ASSERT_EQ(preview.prompts.size(), 2u) << preview.err;
  const Screen& callers = preview.prompts[0];
  EXPECT_EQ(callers.From(9, 5, 11), "Alice Moore") << "names listed, from the sample log";
  EXPECT_EQ(callers.AttributeAt(9, 5), 14);
  EXPECT_EQ(callers.From(62, 2, 6), "Sample") << "the sysop's own title";
  EXPECT_EQ(preview.prompts[1].From(21, 4, 4), "2400") << "the configured speed range";

  EXPECT_TRUE(fs::is_empty(temporary.path())) << "the sample node is removed";
  EXPECT_EQ(ReadBytes(dir.PathOf("BRINVALE.CFG")), before) << "the sysop's file is only read";
}

// Keys piped to the preview, as a sysop types it in a shell: each key that
// came counts before the end of the pipe does, so the screens are drawn; a
// preview whose keys ran out fails and says why.
TEST(ConfigProgram, PreviewWithKeysPipedToItDrawsTheScreensTheKeysAnswer) {
  const std::string gone =
      "the door took the caller for gone: standard input ended before a key "
      "for each of the door's prompts";
  struct Case {
    const char* what;
    std::string feeder;  // the shell command in front of the pipe
    int exitCode;
    std::size_t screens;  // drawn, up to their prompts
    std::string says;     // on standard error; empty: nothing of brinvale-config's
  };
  const std::vector<Case> cases = {
      {"a key for each prompt and one more", "printf '\\r\\r\\r'", 0, 2, ""},
      {"a key for each prompt", "printf '\\r\\r'", 0, 2, ""},
      {"Enter typed as CR LF", "printf '\\r\\n\\r\\n'", 0, 2, ""},
      {"a key too few", "printf '\\r'", 1, 2, gone},
  };
  fixture::TempDir dir;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir temporary;
    program_run::Launch launch;
    launch.program = "/bin/sh";
    launch.arguments = {
        "-c", c.feeder + " | " + ShellQuoted(BRINVALE_CONFIG_BINARY) + " preview --charset=cp437"};
    launch.directory = dir.path();
    launch.environment = {"TMPDIR=" + temporary.path().string()};
    launch.line = program_run::Line::kPipe;
    program_run::Conversation talk;
    talk.prompts = {};
    program_run::Outcome run = program_run::Run(launch, talk);
    ASSERT_EQ(run.setupError, "");
    ASSERT_FALSE(run.timedOut) << "the preview did not end in time";
    EXPECT_EQ(run.Status(), c.exitCode) << run.localScreen;
    const auto screens = program_run::ScreensAtPrompts(run.callerBytes);
    ASSERT_EQ(screens.size(), c.screens) << run.localScreen;
    if (c.screens == 2) {
      EXPECT_TRUE(Contains(screens[0][4], "Alice Moore")) << screens[0][4];
      EXPECT_TRUE(Contains(screens[1][3], "2400")) << screens[1][3];
    }
    if (c.says.empty()) {
      EXPECT_FALSE(Contains(run.localScreen, "brinvale-config")) << run.localScreen;
      EXPECT_FALSE(Contains(run.localScreen, "Lost Carrier")) << run.localScreen;
    } else {
      EXPECT_TRUE(Contains(run.localScreen, "brinvale-config: " + c.says)) << run.localScreen;
    }
    EXPECT_TRUE(fs::is_empty(temporary.path())) << "the sample node is removed";
  }
}

TEST(ConfigProgram, PreviewOnATerminalShowsTheSysopsScreen) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir, temporary, sockets;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  TmuxPane pane(sockets.path().string(), dir.path().string(),
                Shell("TERM=xterm-256color LANG=C.UTF-8 TMPDIR=" + temporary.path().string()));
  pane.Line(std::string(BRINVALE_CONFIG_BINARY) + " preview; echo preview-ended-$?");
  ASSERT_TRUE(pane.WaitForText("Press Enter to Continue")) << pane.Screen();
  std::string callers = pane.Screen();
  EXPECT_TRUE(Contains(callers, "Alice Moore")) << callers;
  EXPECT_TRUE(Contains(callers, "Local Ansi  KP:")) << "the status bar" << callers;
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("Baud Rates:")) << pane.Screen();
  pane.Key("Enter");
  EXPECT_TRUE(pane.WaitForText("preview-ended-0")) << pane.Screen();
  EXPECT_TRUE(fs::is_empty(temporary.path())) << "the sample node is removed";
}

// The same pipe typed in a shell whose terminal shows what the door draws.
TEST(ConfigProgram, PreviewWithKeysPipedToItInATerminalDrawsBothScreensThere) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir, temporary, sockets;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  TmuxPane pane(sockets.path().string(), dir.path().string(),
                Shell("TERM=xterm-256color LANG=C.UTF-8 TMPDIR=" + temporary.path().string()));
  pane.Line("printf '\\r\\r\\r' | " + ShellQuoted(BRINVALE_CONFIG_BINARY) +
            " preview; echo exit-$?");
  ASSERT_TRUE(pane.WaitForExit()) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_TRUE(Contains(screen, "exit-0")) << screen;
  EXPECT_TRUE(Contains(screen, "Baud Rates:")) << "the statistics, drawn last:\n" << screen;
  EXPECT_TRUE(Contains(screen, "\xE2\x94\x80")) << "in the locale's UTF-8:\n" << screen;
  EXPECT_FALSE(Contains(screen, "Lost Carrier")) << screen;
  EXPECT_TRUE(fs::is_empty(temporary.path())) << "the sample node is removed";
}

TEST(ConfigProgram, PreviewWithoutTheDoorSaysSoAndLeavesNothing) {
  fixture::TempDir dir, temporary;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  Outcome preview = Config(dir.path(), {"preview", "--door=" + dir.PathOf("no-such-door")},
                           {"TMPDIR=" + temporary.path().string()});
  EXPECT_EQ(preview.exitCode, 2);
  EXPECT_TRUE(Contains(preview.err, "no-such-door")) << preview.err;
  EXPECT_TRUE(fs::is_empty(temporary.path()));
}

TEST(ConfigProgram, ExitCodesOfTheInstalledProgram) {
  fixture::TempDir dir;
  EXPECT_EQ(Config(dir.path(), {}).exitCode, 1);
  EXPECT_EQ(Config(dir.path(), {"set", "TextColour=16"}).exitCode, 1);
  EXPECT_EQ(Config(dir.path(), {"show"}).exitCode, 2);
  Outcome help = Config(dir.path(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(Contains(help.out, "Usage: brinvale-config"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace

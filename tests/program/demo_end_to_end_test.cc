// Runs the built door on the demo node in examples/, as a newcomer does: the
// committed files must be what the door reads, and the README's command must
// show both screens and the status bar in a terminal and give the shell back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codepage/cp437.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/vterm_screen.h"

namespace {

using program_run::kPause;
using program_run::kPressEnter;

struct DemoCall {
  const char* name;
  const char* city;
};

// The demo caller log in file order, as examples/make-node.py writes it.
const std::array<DemoCall, 25> kDemoCalls = {{
    {"Marty Kessler", "Duluth, MN"},
    {"Ruth Abernathy", "Pittsburgh, PA"},
    {"Dale Okonkwo", "Lagos"},
    {"Ingrid Solheim", "Bergen"},
    {"Tom Varga", "Akron, OH"},
    {"Priya Raman", "Chennai"},
    {"Sysop", "Console"},
    {"Lou Ferreira", "Porto"},
    {"Hank Delacroix", "New Orleans, LA"},
    {"Wendy Tran", "San Jose, CA"},
    {"Gus Hallorann", "Boulder, CO"},
    {"Mia Kowalczyk", "Krakow"},
    {"Otto Brandt", "Hamburg"},
    {"Jeanne Morel", "Lyon"},
    {"Ray Castellano", "Tucson, AZ"},
    {"Sunny Park", "Busan"},
    {"Abe Lindqvist", "Uppsala"},
    {"Nora Quinlan", "Galway"},
    {"Vic Petrenko", "Odesa"},
    {"Elsie Marsh", "Halifax, NS"},
    {"Kofi Mensah", "Accra"},
    {"Dot Whitaker", "Leeds"},
    {"Benny Alvarez", "El Paso, TX"},
    {"Yuki Tanabe", "Sapporo"},
    {"Carl Jessup", "Macon, GA"},
}};

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The caller's screen when a prompt appeared.
struct Snapshot {
  std::string prompt;
  std::vector<char32_t> cells;  // 80 a row

  std::string From(int column, int row, int length) const {
    std::string text;
    for (int c = column; c < column + length && c <= 80; ++c) {
      codepage::AppendUtf8(text, cells[static_cast<std::size_t>((row - 1) * 80 + c - 1)]);
    }
    return text;
  }
};

struct DemoRun {
  int exitCode = -1;
  std::string callerBytes;
  std::string standardError;
  std::vector<Snapshot> prompts;
};

enum class Caller {
  kAnswering,  // on a socket, pressing Enter at every prompt
  kAbsent,     // standard input is /dev/null: the line is gone at once
};

// Runs the built door in examples/ with the arguments and the caller given.
DemoRun RunDemo(const std::vector<std::string>& arguments, Caller who) {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = arguments;
  launch.directory = BRINVALE_EXAMPLES;
  launch.line = who == Caller::kAnswering ? program_run::Line::kSocket : program_run::Line::kPipe;
  DemoRun run;
  TerminalScreen screen;
  std::size_t fed = 0;
  program_run::Conversation talk;
  talk.atPrompt = [&](int, const std::string& prompt, program_run::Process& door) {
    const std::string& bytes = door.callerBytes;
    screen.Feed(std::string_view(bytes).substr(fed));
    fed = bytes.size();
    Snapshot snapshot{prompt, {}};
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        snapshot.cells.push_back(screen.Character(column, row));
      }
    }
    run.prompts.push_back(snapshot);
    return who == Caller::kAnswering ? program_run::Reply::kEnter : program_run::Reply::kNothing;
  };
  program_run::Outcome outcome = program_run::Run(launch, talk);
  EXPECT_EQ(outcome.setupError, "");
  EXPECT_FALSE(outcome.timedOut) << "the door did not end in time";
  run.exitCode = outcome.Status();
  run.callerBytes = std::move(outcome.callerBytes);
  run.standardError = std::move(outcome.localScreen);
  return run;
}

std::string Number(int n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? text + " " : text;
}

TEST(DemoNode, ListsEveryDemoCallThenTheCallerOnLine) {
  DemoRun run = RunDemo({"--speed=2400", "--dump-screen", "node1"}, Caller::kAnswering);
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  ASSERT_EQ(run.prompts.size(), 3u) << run.standardError;
  EXPECT_EQ(run.prompts[0].prompt, kPause) << "25 calls do not fit one page";
  EXPECT_EQ(run.prompts[1].prompt, kPressEnter);
  EXPECT_EQ(run.prompts[2].prompt, kPressEnter);

  for (std::size_t i = 0; i < kDemoCalls.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    SCOPED_TRACE(kDemoCalls[i].name);
    const Snapshot& page = run.prompts[i < 18 ? 0 : 1];
    const int row = 5 + static_cast<int>(i % 18);
    const std::string name = kDemoCalls[i].name;
    const std::string city = std::string(kDemoCalls[i].city).substr(0, 16);
    EXPECT_EQ(page.From(4, row, 2), Number(number));
    EXPECT_EQ(page.From(9, row, static_cast<int>(name.size()) + 1), name + " ");
    EXPECT_EQ(page.From(30, row, static_cast<int>(city.size())), city);
  }
  const Snapshot& last = run.prompts[1];
  EXPECT_EQ(last.From(1, 23, 5), "     ") << "nothing stands below the second page";
  EXPECT_EQ(last.From(4, 12, 20), "26   Jamie Newcomer ");
  EXPECT_EQ(last.From(30, 12, 13), "Your Terminal");
  EXPECT_EQ(last.From(49, 12, 4), "NEW!");
  EXPECT_EQ(last.From(60, 12, 14), "USER    ONLINE");
  EXPECT_EQ(last.From(3, 13, 23), kPressEnter);
}

TEST(DemoNode, StatisticsCountTheWholeDemoLog) {
  DemoRun run = RunDemo({"--speed=2400", "--dump-screen", "node1"}, Caller::kAnswering);
  ASSERT_EQ(run.prompts.size(), 3u) << run.standardError;
  const Snapshot& figures = run.prompts[2];
  struct Expected {
    int column, row;
    std::string text;
  };
  const std::vector<Expected> expected = {
      {21, 4, "2400: [003]"},
      {36, 4, "4800: [001]"},
      {21, 5, "9600: [003]"},
      {50, 5, "14400: [003]"},
      {35, 6, "19200: [002]"},
      {50, 7, "28800: [003]"},
      {20, 8, "33600: [003]"},
      {35, 8, "LOCAL: [001]"},
      {3, 9, "      New Users: [004]"},
      {3, 11, "Total Time Used: 697 minutes"},
      {41, 11, "Avg time per user: 27 minutes"},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(figures.From(e.column, e.row, static_cast<int>(e.text.size())), e.text)
        << "row " << e.row;
  }
}

TEST(DemoNode, HeadlessWithNoCallerEndsAsALostCarrier) {
  // With no caller only the sysop's page, dumped at the end, shows the screen.
  DemoRun run = RunDemo({"--speed=2400", "--dump-screen", "node1"}, Caller::kAbsent);
  EXPECT_EQ(run.exitCode, 0);
  const std::string& page = run.standardError;
  EXPECT_TRUE(Contains(page, "Lost Carrier")) << page;
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_TRUE(Contains(page, Number(static_cast<int>(i) + 1) + "   " + kDemoCalls[i].name))
        << "the first page is whole: " << kDemoCalls[i].name << "\n"
        << page;
  }
  EXPECT_TRUE(Contains(page, kPause));
  EXPECT_FALSE(Contains(page, kDemoCalls[18].name)) << "no key passed the pause";
}

// --- The README's command in a terminal ------------------------------------

using Pane = std::vector<std::string>;  // 25 rows, trailing blanks trimmed

// The status bar's idle and time-left figures change as the clock runs: their
// digits become '#', so the golden screen still shows that they are there.
Pane MaskStatusFigures(Pane pane) {
  if (pane.size() < 25 || !Contains(pane[24], "KP:")) return pane;
  std::string& bar = pane[24];
  for (std::size_t i = 64; i < bar.size(); ++i) {
    if (bar[i] >= '0' && bar[i] <= '9') bar[i] = '#';
  }
  return pane;
}

// The plain shell a newcomer has in examples/, with the door's name at hand,
// or with the variable assignments given.
std::string DemoShell(const std::string& environment = "BRINVALE='" BRINVALE_BINARY "'") {
  ::setenv("LC_ALL", "C.UTF-8", 1);  // a terminal that shows the box drawing
  return environment + " PS1='$ ' exec sh";
}

Pane Capture(const TmuxPane& tmux) {
  std::istringstream text(tmux.Screen());
  Pane pane;
  std::string row;
  while (pane.size() < 25 && std::getline(text, row)) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    pane.push_back(row);
  }
  pane.resize(25);
  return pane;
}

// Polls the pane until the condition holds and the pane has settled (two
// captures alike but for the clock's figures, so a redraw that tmux has only
// half taken in is not compared); the last capture either way.
template <typename Condition>
Pane WaitFor(const TmuxPane& tmux, Condition condition, bool& met) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Pane pane = Capture(tmux);
  Pane previous;
  while (true) {
    met = condition(pane) && MaskStatusFigures(pane) == MaskStatusFigures(previous);
    if (met || std::chrono::steady_clock::now() >= deadline) return pane;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    previous = pane;
    pane = Capture(tmux);
  }
}

std::string Text(const Pane& pane) {
  std::string text;
  for (const auto& row : pane) text += row + "\n";
  return text;
}

// Compares a pane with tests/golden/NAME; BRINVALE_UPDATE_GOLDEN=1 writes it
// instead, for a change of the screens that was looked at and meant.
void ExpectGolden(const Pane& pane, const std::string& name) {
  const std::filesystem::path file = std::filesystem::path(BRINVALE_GOLDEN) / name;
  const std::string actual = Text(MaskStatusFigures(pane));
  if (const char* update = std::getenv("BRINVALE_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(file, std::ios::binary) << actual;
    std::fprintf(stderr, "wrote golden screen %s\n", file.c_str());
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden screen " << file << "; the pane was:\n" << actual;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "pane differs from " << file;
}

// The status bar's time-left figure has been drawn.
bool TimeLeftShown(const Pane& pane) {
  std::size_t at = pane[24].find("TL: ");
  return at != std::string::npos && at + 4 < pane[24].size() && pane[24][at + 4] >= '0' &&
         pane[24][at + 4] <= '9';
}

bool RowStartsWith(const Pane& pane, int row, const std::string& text) {
  return pane[static_cast<std::size_t>(row - 1)].starts_with(text);
}

// Types the command at the pane's first prompt and follows the demo session
// it starts through both screens, under the status bar, back to the shell;
// the pane after the door, which shows the command, is the golden screen named.
void ExpectTheDemoSession(TmuxPane& tmux, const std::string& command,
                          const std::string& afterExit) {
  bool met = false;
  WaitFor(
      tmux, [](const Pane& p) { return RowStartsWith(p, 1, "$"); }, met);
  ASSERT_TRUE(met) << "no shell prompt";
  tmux.Line(command);

  // The live figures come with the first pass of the key wait.
  Pane pane = WaitFor(
      tmux, [](const Pane& p) { return RowStartsWith(p, 23, kPause) && TimeLeftShown(p); }, met);
  ASSERT_TRUE(met) << "no first page under the status bar:\n" << Text(pane);
  ExpectGolden(pane, "demo_callers_page1.txt");
  EXPECT_TRUE(Contains(tmux.ColouredRow(25), "\x1b[46m"))
      << "the status bar stands on cyan: " << tmux.ColouredRow(25);

  tmux.Key("Enter");
  pane = WaitFor(
      tmux,
      [](const Pane& p) {
        return Contains(p[11], "Jamie Newcomer") && Contains(p[12], kPressEnter);
      },
      met);
  ASSERT_TRUE(met) << "Enter did not pass the pause:\n" << Text(pane);
  ExpectGolden(pane, "demo_callers_page2.txt");

  tmux.Key("Enter");
  pane = WaitFor(
      tmux,
      [](const Pane& p) { return Contains(p[3], "Baud Rates:") && Contains(p[12], kPressEnter); },
      met);
  ASSERT_TRUE(met) << "no statistics screen:\n" << Text(pane);
  ExpectGolden(pane, "demo_statistics.txt");

  tmux.Key("Enter");
  // The door has gone when the shell's prompt stands below its last screen.
  pane = WaitFor(
      tmux,
      [](const Pane& p) {
        bool below = false;
        for (const auto& row : p) {
          if (Contains(row, kPressEnter)) below = true;
          if (below && row == "$") return true;
        }
        return false;
      },
      met);
  ASSERT_TRUE(met) << "no shell prompt after the door:\n" << Text(pane);
  tmux.Line("echo done-$?");
  pane = WaitFor(
      tmux,
      [](const Pane& p) {
        for (const auto& row : p) {
          if (row == "done-0") return true;
        }
        return false;
      },
      met);
  ASSERT_TRUE(met) << "the shell did not come back, or the door's exit code was not 0:\n"
                   << Text(pane);
  EXPECT_TRUE(Contains(Text(pane), "Total Time Used: 697 minutes"))
      << "the last screen stays in the terminal";
  EXPECT_FALSE(Contains(Text(pane), "KP:")) << "the door takes its status bar away";
  ExpectGolden(pane, afterExit);
}

TEST(DemoNode, ReadmeCommandShowsBothScreensInATerminalAndGivesTheShellBack) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir sockets;
  TmuxPane tmux(sockets.path().string(), BRINVALE_EXAMPLES, DemoShell());
  ASSERT_TRUE(tmux.Started());
  // The program's path through a variable: the pane then reads the same on
  // every machine.
  ExpectTheDemoSession(tmux, "$BRINVALE node1", "demo_after_exit.txt");
}

// The manual page's example, from the package unpacked into a scratch root:
// the installed door on the installed demo node.
TEST(DemoNode, ManualPageExampleRunsFromTheInstalledPackage) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (program_run::Command({"dpkg-deb", "--version"}).first != 0) GTEST_SKIP() << "no dpkg-deb";
  fixture::TempDir scratch;
  const std::filesystem::path out = scratch.path() / "out", root = scratch.path() / "root";
  ASSERT_EQ(program_run::Command({BRINVALE_CPACK, "-G", "DEB", "-B", out.string(), "--config",
                                  BRINVALE_BUILD_DIR "/CPackConfig.cmake"})
                .first,
            0)
      << "cpack failed";
  std::string package;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    // The program's package; the door kit's is made beside it.
    if (entry.path().extension() == ".deb" &&
        entry.path().filename().string().starts_with("brinvale_")) {
      package = entry.path().string();
    }
  }
  ASSERT_FALSE(package.empty()) << "cpack made no package in " << out;
  ASSERT_EQ(program_run::Command({"dpkg-deb", "-x", package, root.string()}).first, 0);

  const std::string manual =
      program_run::Command({"gzip", "-dc", (root / "usr/share/man/man1/brinvale.1.gz").string()})
          .second;
  const std::string example =
      "cp \\-r /usr/share/doc/brinvale/examples ~/brinvale\\-demo && cd ~/brinvale\\-demo && "
      "brinvale node1\n";
  ASSERT_TRUE(Contains(manual, example)) << "the manual page's example is not\n" << example;
  // As typed: roff's \- is a hyphen, and the package's files are under the
  // scratch root rather than /.
  const std::string command =
      "cp -r $ROOT/usr/share/doc/brinvale/examples ~/brinvale-demo && "
      "cd ~/brinvale-demo && brinvale node1";

  scratch.MakeDirectory("home");
  fixture::TempDir sockets;
  TmuxPane tmux(sockets.path().string(), scratch.PathOf("home"),
                DemoShell("HOME='" + scratch.PathOf("home") + "' ROOT='" + root.string() +
                          "' PATH='" + (root / "usr/bin").string() + "':\"$PATH\""));
  ASSERT_TRUE(tmux.Started());
  ExpectTheDemoSession(tmux, command, "demo_installed_after_exit.txt");
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "home/brinvale-demo/node1/EXITINFO.BBS"))
      << "the example was not copied where the manual page says";
}

TEST(DemoNode, ReadmeCallersViewShowsTheScreensAsUtf8OnATerminal) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir sockets;
  TmuxPane tmux(sockets.path().string(), BRINVALE_EXAMPLES, DemoShell());
  ASSERT_TRUE(tmux.Started());
  bool met = false;
  WaitFor(
      tmux, [](const Pane& p) { return RowStartsWith(p, 1, "$"); }, met);
  ASSERT_TRUE(met) << "no shell prompt";
  // A remote session: the terminal is the caller's line, and has no status bar.
  tmux.Line("$BRINVALE --speed=2400 --charset=utf8 node1");

  Pane pane = WaitFor(
      tmux, [](const Pane& p) { return RowStartsWith(p, 23, kPause); }, met);
  ASSERT_TRUE(met) << "no first page:\n" << Text(pane);
  ExpectGolden(pane, "demo_caller_view_page1.txt");
  tmux.Key("Enter");
  pane = WaitFor(
      tmux, [](const Pane& p) { return Contains(p[12], kPressEnter); }, met);
  ASSERT_TRUE(met) << "Enter did not pass the pause:\n" << Text(pane);
  tmux.Key("Enter");
  pane = WaitFor(
      tmux,
      [](const Pane& p) { return Contains(p[3], "Baud Rates:") && Contains(p[12], kPressEnter); },
      met);
  ASSERT_TRUE(met) << "no statistics screen:\n" << Text(pane);
  tmux.Key("Enter");
  pane = WaitFor(
      tmux, [](const Pane& p) { return Contains(p[12], kPressEnter + "$"); }, met);
  ASSERT_TRUE(met) << "the shell did not come back:\n" << Text(pane);
  tmux.Line("echo done-$?");
  pane = WaitFor(
      tmux,
      [](const Pane& p) {
        for (const auto& row : p) {
          if (row == "done-0") return true;
        }
        return false;
      },
      met);
  EXPECT_TRUE(met) << "the door's exit code was not 0, or the shell is not working:\n"
                   << Text(pane);
}

// --- The demo script ---------------------------------------------------------

// ./demo in a copy of the checkout, with a cmake that only notes what it was
// asked and a package database that has everything: which programs the
// script builds, without building them again.
TEST(DemoScript, BuildsTheDoorAndTheConfigurationProgramButNotTheTests) {
  namespace fs = std::filesystem;
  fixture::TempDir scratch;
  const fs::path checkout = scratch.path() / "checkout";
  fs::create_directories(checkout / ".ci");
  fs::copy_file(fs::path(BRINVALE_SOURCE_DIR) / "demo", checkout / "demo");
  for (const char* name : {"install-packages", "packages"}) {
    fs::copy_file(fs::path(BRINVALE_SOURCE_DIR) / ".ci" / name, checkout / ".ci" / name);
  }
  const std::string record = scratch.PathOf("cmake-calls");
  scratch.Write("bin/cmake", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record + "'\n");
  scratch.Write("bin/dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n");
  for (const char* name : {"bin/cmake", "bin/dpkg-query"}) {
    fs::permissions(scratch.PathOf(name), fs::perms::owner_all);
  }
  program_run::Launch launch;
  launch.program = (checkout / "demo").string();
  launch.directory = checkout;
  launch.line = program_run::Line::kPipe;
  const char* path = std::getenv("PATH");
  launch.environment = {"PATH=" + scratch.PathOf("bin") + ":" + (path ? path : "/usr/bin:/bin")};
  program_run::Outcome run = program_run::Run(launch);
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.exitCode, 0) << run.localScreen;
  EXPECT_TRUE(Contains(run.callerBytes, "Built build/brinvale and build/brinvale-config."))
      << run.callerBytes;

  std::ifstream calls(record);
  std::vector<std::string> builds;
  for (std::string call; std::getline(calls, call);) {
    if (call.starts_with("--build")) builds.push_back(call);
  }
  ASSERT_EQ(builds.size(), 1u) << "one build, after the configuring";
  // Without --target ninja would build every test program as well.
  EXPECT_EQ(builds[0], "--build build --target brinvale brinvale-config");
  for (const char* program : {"brinvale", "brinvale-config"}) {
    const fs::path built = fs::path(BRINVALE_BUILD_DIR) / program;
    EXPECT_EQ(::access(built.c_str(), X_OK), 0) << built << " is no program of this build";
  }
}

}  // namespace

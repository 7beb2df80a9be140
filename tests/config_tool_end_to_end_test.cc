// Runs the built brinvale-config as a sysop would, then the built door on
// what it wrote, with the caller on a socket, answering every prompt.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "tests/bbs_node.h"
#include "tests/fixtures.h"
#include "tests/vterm_screen.h"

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
      platform::AppendUtf8(cells, characters[Index(c, row)]);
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
  Outcome run;
  int caller[2], errors[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0 || ::pipe(errors) != 0) {
    ADD_FAILURE() << "no socket or pipe";
    return run;
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::close(caller[0]);
    ::close(errors[0]);
    ::dup2(caller[1], 0);
    ::dup2(caller[1], 1);
    ::dup2(errors[1], 2);
    for (const std::string& pair : environment) ::putenv(const_cast<char*>(pair.c_str()));
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(caller[1]);
  ::close(errors[1]);
  TerminalScreen screen;
  const std::string prompt = "Press Enter to Continue";
  std::size_t searched = 0;
  bool callerOpen = true, errorsOpen = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (callerOpen || errorsOpen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      ADD_FAILURE() << "the program did not end in time";
      ::kill(child, SIGKILL);
      break;
    }
    pollfd fds[2] = {{callerOpen ? caller[0] : -1, POLLIN, 0},
                     {errorsOpen ? errors[0] : -1, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    if (fds[1].revents) {
      ssize_t got = ::read(errors[0], buffer, sizeof buffer);
      if (got <= 0) errorsOpen = false;
      if (got > 0) run.err.append(buffer, static_cast<std::size_t>(got));
    }
    if (fds[0].revents) {
      ssize_t got = ::read(caller[0], buffer, sizeof buffer);
      if (got <= 0) {
        callerOpen = false;
        continue;
      }
      std::string_view bytes(buffer, static_cast<std::size_t>(got));
      run.out.append(bytes);
      screen.Feed(bytes);
      for (std::size_t at; (at = run.out.find(prompt, searched)) != std::string::npos;) {
        searched = at + prompt.size();
        Screen shot;
        for (int row = 1; row <= 25; ++row) {
          for (int column = 1; column <= 80; ++column) {
            shot.characters.push_back(screen.Character(column, row));
            shot.attributes.push_back(screen.Attribute(column, row));
          }
        }
        run.prompts.push_back(shot);
        ::send(caller[0], "\r", 1, MSG_NOSIGNAL);
      }
    }
  }
  ::close(caller[0]);
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// A tmux server of its own with one 80x25 pane, for a program that needs a
// real terminal.
class Pane {
 public:
  Pane(const fs::path& directory, const std::string& environment) {
    socket_ = "brinvale-config-test-" + std::to_string(::getpid());
    Tmux("new-session -d -x 80 -y 25 -c '" + directory.string() + "' 'env " + environment +
         " PS1=\"$ \" sh'");
  }
  ~Pane() { Tmux("kill-server"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  void Line(const std::string& command) const {
    Tmux("send-keys -t 0 -l '" + command + "'");
    Enter();
  }
  void Enter() const { Tmux("send-keys -t 0 Enter"); }
  std::string Contents() const { return Tmux("capture-pane -p -t 0"); }
  // Waits, looking ten times a second, until the pane shows the text.
  bool WaitFor(const std::string& text) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Contains(Contents(), text)) return true;
      ::poll(nullptr, 0, 100);
    }
    return false;
  }

 private:
  std::string Tmux(const std::string& arguments) const {
    std::string command = "tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
      ::pclose(pipe);
    }
    return out;
  }
  std::string socket_;
};

bool HaveTmux() {
  return ::system("tmux -V > /dev/null 2>&1") == 0;
}

TEST(ConfigToolEndToEnd, DoorDrawsWithTheColoursThisProgramWrote) {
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

TEST(ConfigToolEndToEnd, PreviewShowsBothScreensOnTheSampleLogAndCleansUp) {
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

TEST(ConfigToolEndToEnd, PreviewOnATerminalShowsTheSysopsScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir, temporary;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  Pane pane(dir.path(), "TERM=xterm-256color LANG=C.UTF-8 TMPDIR=" + temporary.path().string());
  pane.Line(std::string(BRINVALE_CONFIG_BINARY) + " preview; echo preview-ended-$?");
  ASSERT_TRUE(pane.WaitFor("Press Enter to Continue")) << pane.Contents();
  std::string callers = pane.Contents();
  EXPECT_TRUE(Contains(callers, "Alice Moore")) << callers;
  EXPECT_TRUE(Contains(callers, "Local Ansi  KP:")) << "the status bar" << callers;
  pane.Enter();
  ASSERT_TRUE(pane.WaitFor("Baud Rates:")) << pane.Contents();
  pane.Enter();
  EXPECT_TRUE(pane.WaitFor("preview-ended-0")) << pane.Contents();
  EXPECT_TRUE(fs::is_empty(temporary.path())) << "the sample node is removed";
}

TEST(ConfigToolEndToEnd, PreviewWithoutTheDoorSaysSoAndLeavesNothing) {
  fixture::TempDir dir, temporary;
  ASSERT_EQ(Config(dir.path(), {"init"}).exitCode, 0);
  Outcome preview = Config(dir.path(), {"preview", "--door=" + dir.PathOf("no-such-door")},
                           {"TMPDIR=" + temporary.path().string()});
  EXPECT_EQ(preview.exitCode, 2);
  EXPECT_TRUE(Contains(preview.err, "no-such-door")) << preview.err;
  EXPECT_TRUE(fs::is_empty(temporary.path()));
}

TEST(ConfigToolEndToEnd, ExitCodesOfTheInstalledProgram) {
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

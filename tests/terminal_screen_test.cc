// The sysop's screen on a real terminal: the built program in a tmux pane of
// 80x25, driven by keys sent to the pane and read back from its contents.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/bbs_node.h"

namespace {

using Clock = std::chrono::steady_clock;
// The limit for a single wait, not for a whole test; a test with several waits can take longer.
constexpr auto kPatience = std::chrono::seconds(20);

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the string is closed, an escaped
      // quote added and the string opened again: it's becomes 'it'\''s'. Each shell removes one
      // layer, so text that passes through two shells is quoted twice.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a shell command and gives what it wrote on standard output.
std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed popen gives an empty string and leaves *status untouched, so a caller that checks it
  // should set it first.
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  // pclose waits for the command to end and gives its wait status, not the bare exit code.
  int result = ::pclose(pipe);
  if (status) *status = result;
  return out;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A tmux server of its own, its socket in the test's directory, so tests
// neither see nor disturb anyone else's and leave nothing behind.
class Tmux {
 public:
  explicit Tmux(const std::string& directory, const std::string& environment = "")
      : socket_(directory + "/tmux.socket") {
    // The environment goes in unquoted because it may hold several words for env, including
    // options such as -u LANG. The fixed prompt keeps the user's own out of the pane.
    std::string shell = "env " + environment + " PS1='$ ' sh";
    Run("new-session -d -x 80 -y 25 -c " + Quoted(directory) + " " + Quoted(shell));
    // Keeps the pane and its text readable even if the shell in it ends.
    Run("set-option -g remain-on-exit on");
  }
  ~Tmux() {
    // Ends the server before its socket is removed, as the socket is how the command reaches it. A
    // later Tmux in the same directory can then use the same path.
    Run("kill-server");
    ::unlink(socket_.c_str());
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Run(const std::string& arguments, int* status = nullptr) const {
    // The private socket keeps other servers out of it and /dev/null replaces the user's tmux
    // settings. Error messages are dropped, so a failed command shows as empty output or in the
    // status.
    return Output("tmux -S " + Quoted(socket_) + " -f /dev/null " + arguments + " 2>/dev/null",
                  status);
  }
  // With -l tmux sends the text letter by letter, even if it spells a key name; Key leaves it out
  // so that Enter means the key.
  void Type(const std::string& text) const { Run("send-keys -t 0 -l " + Quoted(text)); }
  void Key(const std::string& name) const { Run("send-keys -t 0 " + name); }
  void Line(const std::string& command) const {
    Type(command);
    Key("Enter");
  }
  // The pane's rows as text, one line each.
  std::string Screen() const { return Run("capture-pane -p -t 0"); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    std::string screen = Screen();
    std::size_t start = 0;
    // Blank rows inside the screen are kept as empty strings, so indexes match pane rows counted
    // from 0. The newline at the end adds no row: "a\n\nb\n" gives a, an empty row and b.
    while (start < screen.size()) {
      std::size_t end = screen.find('\n', start);
      if (end == std::string::npos) end = screen.size();
      rows.push_back(screen.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  }
  std::string Tty() const {
    std::string tty = Run("display-message -p -t 0 '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }
  // Waits until the pane shows what `seen` looks for; false after a long while.
  bool WaitFor(const std::function<bool(const std::string&)>& seen) const {
    auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      // Each look captures the pane afresh, so what the caller reads afterwards may already be
      // newer than the screen that matched.
      if (seen(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&](const std::string& screen) { return Contains(screen, text); });
  }
  // The typed command line holds "exit-$?" too, so only a digit after it
  // shows that the command has ended.
  bool WaitForExit() const {
    // Static, so it is built once and the lambda can use it without a capture.
    static const std::regex kExit("exit-[0-9]");
    return WaitFor([](const std::string& screen) { return std::regex_search(screen, kExit); });
  }

 private:
  std::string socket_;
};

std::string Brinvale() {
  return BRINVALE_BINARY;
}

// The shell answers after the program: a marker only its own output can show.
bool ShellAnswersBelow(const Tmux& tmux, const std::string& pageText) {
  // The typed line holds the sum and not its result, so done-42 can come only from the shell
  // working it out.
  tmux.Line("echo done-$((6*7))");
  if (!tmux.WaitForText("done-42")) return false;
  std::vector<std::string> rows = tmux.Rows();
  int pageRow = -1, doneRow = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    // The last row with the page text counts, and the answer must fill its row exactly. Page text
    // on row 5 and done-42 on row 9 pass; if either is missing its -1 gives false.
    if (Contains(rows[static_cast<std::size_t>(i)], pageText)) pageRow = i;
    if (rows[static_cast<std::size_t>(i)] == "done-42") doneRow = i;
  }
  return pageRow >= 0 && doneRow > pageRow;
}

struct LocalRun : ::testing::Test {
  Node node;
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no test goes on without tmux.
    if (Output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    node.Write();
  }
  std::string Command(const std::string& extra = "") const {
    // node1 is a relative name that works because the pane's shell starts in the node's directory.
    // `extra` is added as it is and must bring its own leading space.
    return Quoted(Brinvale()) + " node1 --speed=0" + extra;
  }
};

TEST_F(LocalRun, ShowsTheCallersScreenAndTheStatusBarAndTakesEnter) {
  struct Case {
    const char* name;
    const char* environment;
  };
  const std::vector<Case> cases = {
      {"eight colours, UTF-8", "TERM=screen LANG=C.UTF-8"},
      {"256 colours, no locale set", "-u LANG -u LC_ALL -u LC_CTYPE TERM=tmux-256color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and destroyed at the end of the loop body, which frees the socket
    // path for the next one.
    Tmux tmux(node.dir.path().string(), c.environment);
    tmux.Line("clear; " + Command() + "; echo exit-$?");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
    std::vector<std::string> rows = tmux.Rows();
    // Must hold before rows[24] is read below.
    ASSERT_EQ(rows.size(), 25u) << tmux.Screen();
    EXPECT_TRUE(Contains(rows[24], "KP:")) << "status bar on row 25:\n" << tmux.Screen();
    EXPECT_TRUE(Contains(rows[24], "Local")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Screen(), "┌─[Brinvale Version 1.10]─")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Screen(), "John Doe")) << tmux.Screen();
    // The title in its configured colour (14, yellow), the frame in blue.
    std::string coloured = tmux.Run("capture-pane -p -e -t 0");
    // Bright yellow is 93 where the terminal has sixteen colours or more; with eight it is 33,
    // with bold for the brightness. Either may stand among other attributes.
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*(93|33)[0-9;]*mBrinvale")))
        << coloured;

    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("exit-0")) << tmux.Screen();
    EXPECT_TRUE(Contains(tmux.Screen(), "Baud Rates:")) << "the last page stays:\n"
                                                        << tmux.Screen();
    // Shows that the cursor was left under the last page, so the shell's output does not overwrite
    // it.
    EXPECT_TRUE(ShellAnswersBelow(tmux, "Baud Rates:")) << tmux.Screen();
  }
}

TEST_F(LocalRun, DumbTerminalRunsWithoutAScreenAndSaysSoOnce) {
  Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
  // No one can answer the prompts of a headless local session; a signal ends it.
  tmux.Line("clear; sh -c 'echo $$ > pid.txt; TERM=dumb exec " + Command() +
            " 2>errors.txt'; echo exit-$?");
  std::string errorsFile = Quoted(node.dir.PathOf("errors.txt"));
  auto deadline = Clock::now() + kPatience;
  // The message goes to a file and not the pane, so the file is polled, with the same patience as
  // the pane.
  while (!Contains(Output("cat " + errorsFile), "no local screen") && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Comparing the whole file proves that the message came once and nothing else was written.
  EXPECT_EQ(Output("cat " + errorsFile),
            "brinvale: no local screen: the terminal TERM=dumb cannot place the cursor\n");
  // The shell writes its own pid and then execs the program, which keeps that pid, so the signal
  // reaches the program itself.
  std::string pid = Output("cat " + Quoted(node.dir.PathOf("pid.txt")));
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_FALSE(Contains(tmux.Screen(), "KP:")) << "nothing drawn:\n" << tmux.Screen();
}

TEST_F(LocalRun, TerminalIsRestoredWhenTheDoorIsEndedBySignal) {
  struct Case {
    const char* name;
    int signal;
  };
  for (const Case& c : std::vector<Case>{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
    std::string pidFile = node.dir.PathOf("pid.txt");
    // Each case starts without a pid file, so the pid read below belongs to this run.
    node.dir.Remove("pid.txt");
    // In the foreground, as a BBS or a sysop runs it; its pid is left in a file.
    tmux.Line("clear; sh -c 'echo $$ > pid.txt; exec " + Command() + "'; echo ended; stty -a");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
    std::string pid = Output("cat " + Quoted(pidFile));
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), c.signal), 0);
    // The clear at the start wiped the typed command, so these words come from the output: "ended"
    // from echo and "speed" from the first line of stty.
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
      return Contains(s, "ended") && Contains(s, "speed");
    })) << tmux.Screen();
    std::string settings = tmux.Screen();
    // stty writes a setting that is off with a minus, as in -icanon. Asking for a space or line
    // start in front accepts only the one that is on.
    EXPECT_TRUE(std::regex_search(settings, std::regex("(^| )icanon( |$)", std::regex::multiline)))
        << settings;
    // The space or line end after the word keeps echoe and echok from passing for echo.
    EXPECT_TRUE(std::regex_search(settings, std::regex("(^| )echo( |$)", std::regex::multiline)))
        << settings;
  }
}

TEST_F(LocalRun, ResizedTerminalShowsWhatFitsAndAllAgainWhenBig) {
  Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
  tmux.Line("clear; " + Command() + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText("KP:")) << tmux.Screen();

  tmux.Run("resize-window -t 0 -x 60 -y 20");
  // The program redraws some time after the resize, so the test waits for the finished picture:
  // the title and prompt are there and the status bar, on row 25 of a pane now 20 rows high, is
  // gone.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return Contains(screen, "┌─[Brinvale Version 1.10]─") && !Contains(screen, "KP:") &&
           Contains(screen, "Press Enter to Continue");
  })) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  EXPECT_EQ(rows.size(), 20u);
  EXPECT_TRUE(Contains(rows[1], "───────")) << tmux.Screen();
  EXPECT_FALSE(Contains(rows[1], "[Today]")) << "column 61 on does not fit:\n" << tmux.Screen();

  tmux.Run("resize-window -t 0 -x 80 -y 25");
  // The two texts cover both directions: the status bar needs the 25th row back, and [Today] needs
  // the columns past 60.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return Contains(screen, "KP:") && Contains(screen, "[Today]");
  })) << "the whole page again:\n"
      << tmux.Screen();
  // The session must still take keys after both resizes and end normally.
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("exit-0")) << tmux.Screen();
}

TEST_F(LocalRun, SmallTerminalSaysWhatSizeIsNeededAndDrawsNothing) {
  Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
  // Resized before the program starts, so this is the size it finds when it opens its screen,
  // unlike the test above, which shrinks a screen already drawn.
  tmux.Run("resize-window -t 0 -x 50 -y 12");
  // A cut-short screen would hide the status bar and the caller's rows; the
  // session goes on headless, and a signal ends it since nobody can answer.
  tmux.Line("clear; sh -c 'echo $$ > pid.txt; exec " + Command() + " 2>errors.txt'; echo exit-$?");
  std::string errorsFile = Quoted(node.dir.PathOf("errors.txt"));
  auto deadline = Clock::now() + kPatience;
  while (!Contains(Output("cat " + errorsFile), "no local screen") && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Output("cat " + errorsFile),
            "brinvale: no local screen: the terminal is 50x12, it needs 80x24 or more\n");
  std::string pid = Output("cat " + Quoted(node.dir.PathOf("pid.txt")));
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_FALSE(Contains(tmux.Screen(), "Caller 1")) << "nothing drawn:\n" << tmux.Screen();
}

TEST_F(LocalRun, ConfigurationMessageWaitsForTheSysopsEnter) {
  // Without this file the program stops at a message, waits for Enter and ends with status 1.
  node.dir.Remove("BRINVALE.CFG");
  Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
  tmux.Line("clear; " + Command() + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText("Cannot Find BRINVALE.CFG. Run The Config Program."))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("Press Enter")) << tmux.Screen();
  tmux.Type("x");
  // The typed command also held "exit-", but clear removed it, so finding it here would mean that
  // the program had ended.
  EXPECT_FALSE(Contains(tmux.Screen(), "exit-")) << "only Enter goes on";
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("exit-1")) << tmux.Screen();
  EXPECT_TRUE(ShellAnswersBelow(tmux, "Cannot Find BRINVALE.CFG")) << tmux.Screen();
}

TEST_F(LocalRun, ReportOnATerminalWritesItsDocumentAndDrawsNoScreen) {
  Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
  // A captured pane shows just the resulting text, with escape sequences already acted on. The raw
  // copy is needed to tell whether any were sent.
  std::string raw = node.dir.PathOf("pane.raw");
  // Everything written to the terminal from here on, byte for byte.
  tmux.Run("pipe-pane -o -t 0 " + Quoted("cat > " + Quoted(raw)));
  // There is no clear in front here, since clear sends escape sequences itself and would fail the
  // last check. The typed line therefore stays visible, and WaitForExit looks for a digit after
  // "exit-".
  tmux.Line(Quoted(Brinvale()) + " report --json node1 --speed=0; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "exit-0")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "\"calls\": ")) << tmux.Screen();
  // Without a command, pipe-pane closes the pipe, so the copy stops before the file is read.
  tmux.Run("pipe-pane -t 0");
  std::string written = Output("cat " + Quoted(raw));
  EXPECT_TRUE(Contains(written, "\"calls\": ")) << written;
  EXPECT_FALSE(Contains(written, "\x1b")) << "no screen drawn around the document";
}

}  // namespace

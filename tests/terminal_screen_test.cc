// The sysop's screen on a real terminal: the built program in a tmux pane of
// 80x25, driven by keys sent to the pane and read back from its contents.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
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
constexpr auto kPatience = std::chrono::seconds(20);

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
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
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  int result = ::pclose(pipe);
  if (status) *status = result;
  return out;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A tmux server of its own, so tests neither see nor disturb anyone else's.
class Tmux {
 public:
  explicit Tmux(const std::string& directory, const std::string& environment = "") {
    static std::atomic<int> count{0};
    socket_ = "brinvale-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    std::string shell = "env " + environment + " PS1='$ ' sh";
    Run("new-session -d -x 80 -y 25 -c " + Quoted(directory) + " " + Quoted(shell));
    Run("set-option -g remain-on-exit on");
  }
  ~Tmux() { Run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Run(const std::string& arguments, int* status = nullptr) const {
    return Output("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null", status);
  }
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
      if (seen(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&](const std::string& screen) { return Contains(screen, text); });
  }

 private:
  std::string socket_;
};

std::string Brinvale() {
  return BRINVALE_BINARY;
}

// The shell answers after the program: a marker only its own output can show.
bool ShellAnswersBelow(const Tmux& tmux, const std::string& pageText) {
  tmux.Line("echo done-$((6*7))");
  if (!tmux.WaitForText("done-42")) return false;
  std::vector<std::string> rows = tmux.Rows();
  int pageRow = -1, doneRow = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (Contains(rows[static_cast<std::size_t>(i)], pageText)) pageRow = i;
    if (rows[static_cast<std::size_t>(i)] == "done-42") doneRow = i;
  }
  return pageRow >= 0 && doneRow > pageRow;
}

struct LocalRun : ::testing::Test {
  Node node;
  void SetUp() override {
    if (Output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    node.Write();
  }
  std::string Command(const std::string& extra = "") const {
    return Quoted(Brinvale()) + " node1 --speed=0" + extra;
  }
};

TEST_F(LocalRun, ShowsTheCallersScreenAndTheStatusBarAndTakesEnter) {
  Tmux tmux(node.dir.path().string(), "TERM=screen LANG=C.UTF-8");
  tmux.Line("clear; " + Command() + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  ASSERT_EQ(rows.size(), 25u) << tmux.Screen();
  EXPECT_TRUE(Contains(rows[24], "KP:")) << "status bar on row 25:\n" << tmux.Screen();
  EXPECT_TRUE(Contains(rows[24], "Local")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "┌─[Brinvale Version 1.10]─")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "John Doe")) << tmux.Screen();

  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("exit-0")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "Baud Rates:")) << "the last page stays:\n" << tmux.Screen();
  EXPECT_TRUE(ShellAnswersBelow(tmux, "Baud Rates:")) << tmux.Screen();
}

}  // namespace

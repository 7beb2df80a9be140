#pragma once

// A terminal the way a sysop has one: a pane of a tmux server of the test's
// own, driven by keys sent to it and read back from its contents.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pane {

inline std::string Quoted(const std::string& text) {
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
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

inline bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

inline bool Installed(const std::string& program) {
  return !Output("command -v " + Quoted(program)).empty();
}

// One pane of the given size, its server's socket in the test's directory, so
// tests neither see nor disturb anyone else's and leave nothing behind.
class Tmux {
 public:
  static constexpr auto kPatience = std::chrono::seconds(20);

  Tmux(const std::string& directory, int columns, int rows, const std::string& environment)
      : socket_(directory + "/tmux.socket") {
    std::string shell = "env " + environment + " PS1='$ ' sh";
    Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
        Quoted(directory) + " " + Quoted(shell));
    Run("set-option -g remain-on-exit on");
  }
  ~Tmux() {
    Run("kill-server");
    ::unlink(socket_.c_str());
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Run(const std::string& arguments) const {
    return Output("tmux -S " + Quoted(socket_) + " -f /dev/null " + arguments + " 2>/dev/null");
  }
  void Type(const std::string& text) const { Run("send-keys -t 0 -l " + Quoted(text)); }
  // A key by tmux's name for it (Up, PageUp, F1, Enter), sent as the pane's
  // terminal sends it.
  void Key(const std::string& name) const { Run("send-keys -t 0 " + name); }
  void Line(const std::string& command) const {
    Type(command);
    Key("Enter");
  }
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
  // Waits until the pane shows what `seen` looks for; false after a long while.
  bool WaitFor(const std::function<bool(const std::string&)>& seen) const {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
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

}  // namespace pane

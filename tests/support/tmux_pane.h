#pragma once

// A tmux server of its own with one pane, for tests that need the program on
// a real terminal: the sysop's screen, a watcher, the configuration preview,
// a caller's telnet client.
// Its socket lives in a directory the test owns, so tests neither see nor
// disturb anyone else's tmux and leave nothing behind.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TmuxPane {
 public:
  static bool Available();
  // Whether a telnet client is installed, for tests that call in through one.
  static bool TelnetAvailable();

  // A `columns` x `rows` pane running `command` under sh in `directory`, the
  // server's socket in `socketDirectory`.
  TmuxPane(const std::string& socketDirectory, const std::string& directory,
           const std::string& command, int columns = 80, int rows = 25);
  // A shell, prompt "$ ", with `environment` set as env(1) takes it, in
  // `directory`, which also holds the server's socket. The pane stays after
  // the shell has gone, so what the program left on it can still be read.
  struct Shell {
    std::string environment;
  };
  TmuxPane(const std::string& directory, const Shell& shell, int columns = 80, int rows = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  // Whether the server took the new session.
  bool Started() const { return started_; }

  // A tmux command on this server, each argument as it is; its output.
  std::string Run(const std::vector<std::string>& arguments) const;
  void Type(const std::string& text) const;  // the characters as they are
  void Key(const std::string& name) const;   // a key by tmux's name: Enter, C-]
  void Line(const std::string& text) const;  // typed, then Enter

  // The pane as text, one line a row.
  std::string Screen() const;
  std::vector<std::string> Rows() const;
  // One row (from 1) with the escape sequences of its colours.
  std::string ColouredRow(int row) const;

  // Looks twenty times a second until the screen shows what `seen` looks for;
  // false after a long while.
  bool WaitFor(const std::function<bool(const std::string& screen)>& seen,
               std::chrono::seconds allowed = std::chrono::seconds(20)) const;
  bool WaitForText(const std::string& text) const;
  // A command line that ends in "echo exit-$?" holds "exit-" while typed, so
  // only a digit after it shows that the command has ended.
  bool WaitForExit() const;

  // Everything the pane's programs write to its terminal from now on, byte
  // for byte, until EndCapture.
  void StartCapture();
  // The bytes captured, once `last` is among them and the capture's writer
  // has ended; nothing when either takes a long while. tmux throws away what
  // it has not yet passed to the writer when a capture stops, and the writer
  // may still hold bytes when tmux has let go, so both are waited for.
  std::optional<std::string> EndCapture(const std::string& last,
                                        std::chrono::seconds allowed = std::chrono::seconds(20));

 private:
  std::string socket_;
  std::string capture_;  // the file the writer makes whole when it ends
  bool started_ = false;
};

// Text quoted for sh, whatever it holds.
std::string ShellQuoted(const std::string& text);

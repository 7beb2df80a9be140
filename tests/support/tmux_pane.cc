#include "tests/support/tmux_pane.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "tests/support/program_run.h"

bool TmuxPane::Available() {
  return program_run::Command({"tmux", "-V"}).first == 0;
}

bool TmuxPane::TelnetAvailable() {
  return program_run::Command({"sh", "-c", "command -v telnet"}).first == 0;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TmuxPane::TmuxPane(const std::string& socketDirectory, const std::string& directory,
                   const std::string& command, int columns, int rows)
    : socket_(socketDirectory + "/tmux.socket"), capture_(socketDirectory + "/pane.capture") {
  started_ = program_run::Command({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d",
                                   "-x", std::to_string(columns), "-y", std::to_string(rows), "-c",
                                   directory, command})
                 .first == 0;
}

TmuxPane::TmuxPane(const std::string& directory, const Shell& shell, int columns, int rows)
    : TmuxPane(directory, directory, "env " + shell.environment + " PS1='$ ' sh", columns, rows) {
  Run({"set-option", "-g", "remain-on-exit", "on"});
}

TmuxPane::~TmuxPane() {
  Run({"kill-server"});
  std::filesystem::remove(socket_);
}

std::string TmuxPane::Run(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return program_run::Command(argv).second;
}

void TmuxPane::Type(const std::string& text) const {
  Run({"send-keys", "-t", "0", "-l", text});
}

void TmuxPane::Key(const std::string& name) const {
  Run({"send-keys", "-t", "0", name});
}

void TmuxPane::Line(const std::string& text) const {
  Type(text);
  Key("Enter");
}

std::string TmuxPane::Screen() const {
  return Run({"capture-pane", "-p", "-t", "0"});
}

std::vector<std::string> TmuxPane::Rows() const {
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

std::string TmuxPane::ColouredRow(int row) const {
  std::string range = std::to_string(row - 1);
  return Run({"capture-pane", "-p", "-e", "-t", "0", "-S", range, "-E", range});
}

bool TmuxPane::WaitFor(const std::function<bool(const std::string&)>& seen,
                       std::chrono::seconds allowed) const {
  auto deadline = std::chrono::steady_clock::now() + allowed;
  while (std::chrono::steady_clock::now() < deadline) {
    if (seen(Screen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxPane::WaitForText(const std::string& text) const {
  return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; });
}

bool TmuxPane::WaitForExit() const {
  static const std::regex kExit("exit-[0-9]");
  return WaitFor([](const std::string& screen) { return std::regex_search(screen, kExit); });
}

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void TmuxPane::StartCapture() {
  const std::string writing = capture_ + ".part";
  std::filesystem::remove(capture_);
  std::filesystem::remove(writing);
  // The writer renames what it wrote once it has read to the end, so a
  // capture under the final name is whole.
  Run({"pipe-pane", "-o", "-t", "0",
       "cat > " + ShellQuoted(writing) + " && mv " + ShellQuoted(writing) + " " +
           ShellQuoted(capture_)});
}

std::optional<std::string> TmuxPane::EndCapture(const std::string& last,
                                                std::chrono::seconds allowed) {
  const std::string writing = capture_ + ".part";
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  auto waitUntil = [&](const std::function<bool()>& done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  // What the writer has is in the pane's order, so once `last` is there
  // everything before it is too.
  const bool arrived =
      waitUntil([&] { return FileBytes(writing).find(last) != std::string::npos; });
  Run({"pipe-pane", "-t", "0"});
  const bool ended = waitUntil([&] { return std::filesystem::exists(capture_); });
  if (!arrived || !ended) return std::nullopt;
  return FileBytes(capture_);
}

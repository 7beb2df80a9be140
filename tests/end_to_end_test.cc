// Runs the built program as a BBS would: in a fixture directory, with the
// caller on a socket, answering every prompt the caller is shown.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/vterm_screen.h"

namespace {

const std::string kPause = "PAUSE";
const std::string kPressEnter = "Press Enter to Continue";

struct Prompt {
  std::string text;        // kPause or kPressEnter
  std::vector<std::string> rows;  // the caller's screen at that moment, rows 1 to 25
  int row = 0;             // where the prompt stands
};

struct Outcome {
  int exitCode = -1;
  std::string callerBytes;
  std::string localScreen;  // what the program left on the sysop's screen
  std::vector<Prompt> prompts;
};

// What the test does at a prompt before it answers; returning false leaves
// the prompt unanswered.
using AtPrompt = std::function<bool(const Prompt&, int index)>;

class Program {
 public:
  // Runs brinvale with the arguments in the directory; the caller presses
  // Enter at every prompt unless told otherwise.
  static Outcome Run(const std::string& directory, const std::vector<std::string>& arguments,
                     AtPrompt atPrompt = nullptr, int secondsAllowed = 30) {
    int caller[2];
    int errors[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0 || ::pipe(errors) != 0) {
      ADD_FAILURE() << "no socket";
      return {};
    }
    pid_t child = ::fork();
    if (child == 0) {
      ::close(caller[0]);
      ::close(errors[0]);
      ::dup2(caller[1], 0);
      ::dup2(caller[1], 1);
      ::dup2(errors[1], 2);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(BRINVALE_BINARY));
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(BRINVALE_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(caller[1]);
    ::close(errors[1]);

    Outcome outcome;
    TerminalScreen screen;
    std::size_t searched = 0;
    bool callerOpen = true, errorsOpen = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(secondsAllowed);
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
        if (got <= 0) {
          errorsOpen = false;
        } else {
          outcome.localScreen.append(buffer, static_cast<std::size_t>(got));
        }
      }
      if (fds[0].revents) {
        ssize_t got = ::read(caller[0], buffer, sizeof buffer);
        if (got <= 0) {
          callerOpen = false;
          continue;
        }
        std::string_view bytes(buffer, static_cast<std::size_t>(got));
        outcome.callerBytes.append(bytes);
        screen.Feed(bytes);
        // Answer every prompt that has appeared since the last look.
        while (true) {
          std::size_t pause = outcome.callerBytes.find(kPause, searched);
          std::size_t enter = outcome.callerBytes.find(kPressEnter, searched);
          std::size_t at = std::min(pause, enter);
          if (at == std::string::npos) break;
          const std::string& text = at == pause ? kPause : kPressEnter;
          searched = at + text.size();
          Prompt prompt{text, {}, screen.CursorRow()};
          for (int row = 1; row <= 25; ++row) prompt.rows.push_back(screen.RowText(row));
          outcome.prompts.push_back(prompt);
          bool answer = !atPrompt || atPrompt(prompt, static_cast<int>(outcome.prompts.size()) - 1);
          if (answer && ::write(caller[0], "\r", 1) != 1) callerOpen = false;
        }
      }
    }
    ::close(caller[0]);
    ::close(errors[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
  }
};

}  // namespace

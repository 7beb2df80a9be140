// Plays the caller of a door on a UNIX stream socket, which is the door's
// standard input and output, for the scripts that build doors out of the
// tree: it waits for each text the door must send, types each key, and
// holds the door to a normal end.
//   socket_caller DIRECTORY [--expect=TEXT | --send=KEYS]... -- DOOR [ARGUMENT]...
// TEXT and KEYS take \r, \n and \\ for a carriage return, a line feed and a
// backslash. Exit 0 when every text came in order and the door ended with 0.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"

namespace {

constexpr auto kAllowed = std::chrono::seconds(20);

std::string Unescaped(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char next = text[++i];
    bytes += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return bytes;
}

// The caller's bytes with their control codes shown, for a failure's report.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      shown += c;
    } else if (c != '\r') {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    }
  }
  return shown;
}

struct Step {
  bool expect;
  std::string bytes;
};

int Fail(const std::string& why, const program_run::Process& door) {
  std::fprintf(stderr, "%s\n--- the caller was sent:\n%s\n--- standard error:\n%s\n", why.c_str(),
               Shown(door.callerBytes).c_str(), door.localScreen.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Step> steps;
  program_run::Launch launch;
  int at = 2;
  if (argc > 1) launch.directory = argv[1];
  for (; at < argc; ++at) {
    const std::string_view word = argv[at];
    if (word == "--") break;
    if (word.starts_with("--expect=")) {
      steps.push_back({true, Unescaped(word.substr(9))});
    } else if (word.starts_with("--send=")) {
      steps.push_back({false, Unescaped(word.substr(7))});
    } else {
      at = argc;
    }
  }
  if (argc < 2 || at + 1 >= argc) {
    std::fprintf(stderr,
                 "usage: socket_caller DIRECTORY [--expect=TEXT | --send=KEYS]... -- DOOR "
                 "[ARGUMENT]...\n");
    return 2;
  }
  launch.program = argv[at + 1];
  launch.arguments.assign(argv + at + 2, argv + argc);
  launch.line = program_run::Line::kSocket;

  program_run::Process door(launch);
  if (!door.SetupError().empty()) return Fail("cannot start: " + door.SetupError(), door);
  for (const Step& step : steps) {
    if (!step.expect) {
      if (!door.Send(step.bytes)) return Fail("the door did not take the keys", door);
    } else if (!door.WaitForText(step.bytes, kAllowed)) {
      return Fail("the door did not send \"" + Shown(step.bytes) + "\"", door);
    }
  }
  if (!door.Finish(kAllowed)) return Fail("the door did not end", door);
  if (door.Status() != 0) return Fail("the door ended with " + std::to_string(door.Status()), door);
  return 0;
}

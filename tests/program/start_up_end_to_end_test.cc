// Every way a start-up can fail, run as a BBS runs the door: what the caller
// receives, what standard error (the sysop's screen here) shows and what the
// log file keeps, byte for byte, against tests/golden/. The door and a door
// on the kit go through the same start-up, so both are held to their bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

// Bytes as a golden file shows them: printable ASCII as it is, a line end as
// "\n" ending the line, anything else as \xNN.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += byte;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Compares with tests/golden/NAME; BRINVALE_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path file = std::filesystem::path(BRINVALE_GOLDEN) / name;
  if (const char* update = std::getenv("BRINVALE_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(file, std::ios::binary) << actual;
    std::fprintf(stderr, "wrote golden file %s\n", file.c_str());
    return;
  }
  const std::string expected = FileText(file);
  ASSERT_FALSE(expected.empty()) << "no golden file " << file << "; the run gave:\n" << actual;
  EXPECT_EQ(actual, expected) << "the bytes differ from " << file;
}

struct Failure {
  std::string name;
  std::function<void(Node&)> plant;
  std::vector<std::string> arguments;
  program_run::Line line = program_run::Line::kSocket;
};

// Runs one failure in a fresh node and tells all it left, with the node's
// directory, the timestamps and the process number masked.
std::string RunFailure(const std::string& program, const Failure& failure) {
  Node node;
  node.Write();
  failure.plant(node);
  program_run::Launch launch;
  launch.program = program;
  launch.directory = node.dir.path();
  launch.line = failure.line;
  // The case's own arguments come last, so that a --log of its own wins.
  launch.arguments = {"--dump-screen", "--watch-dir=" + node.dir.PathOf("watch"),
                      "--log=" + node.dir.PathOf("door.log")};
  launch.arguments.insert(launch.arguments.end(), failure.arguments.begin(),
                          failure.arguments.end());
  program_run::Conversation talk;
  talk.secondsAllowed = 20;
  program_run::Outcome run = program_run::Run(launch, talk);
  EXPECT_EQ(run.setupError, "") << failure.name;
  EXPECT_FALSE(run.timedOut) << failure.name;
  const std::string log = std::regex_replace(
      FileText(node.dir.PathOf("door.log")),
      std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d{4} ([^\[ ]+)\[\d+\]: )",
                 std::regex::multiline),
      "TIME $1[PID]: ");
  const std::string directory = node.dir.path().string();
  std::string record = "== " + failure.name + "\nexit " + std::to_string(run.Status()) +
                       "\n-- caller\n" + Shown(run.callerBytes) + "\n-- standard error\n" +
                       Shown(run.localScreen) + "\n-- log\n" + Shown(log) + "\n";
  return Replaced(record, directory, "$NODE");
}

std::string RunAll(const std::string& program, const std::vector<Failure>& failures) {
  std::string all;
  for (const Failure& failure : failures) all += RunFailure(program, failure);
  return all;
}

TEST(StartUp, EachFailureShowsTheCallerAndTheSysopTheseBytes) {
  const std::vector<Failure> failures = {
      {"no drop path", [](Node&) {}, {}},
      {"no configuration", [](Node& n) { n.dir.Remove("BRINVALE.CFG"); }, {"node1"}},
      {"a configuration of the wrong size, then no exit information",
       [](Node& n) {
         n.dir.Write("BRINVALE.CFG", std::string(40, '\x01'));
         n.dir.Remove("node1/exitinfo.bbs");
       },
       {"node1"}},
      {"no drop file", [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); }, {"node1"}},
      {"a drive letter with no mapping", [](Node&) {}, {"E:\\NODE1"}},
      {"no exit information", [](Node& n) { n.dir.Remove("node1/exitinfo.bbs"); }, {"node1"}},
      {"no caller log", [](Node& n) { n.dir.Remove("bbs/LASTCALL.BBS"); }, {"node1"}},
      {"a BBS path without its backslash",
       [](Node& n) {
         n.config.bbsPath = "bbs";
         n.Write();
       },
       {"node1"}},
      {"a local session without a terminal",
       [](Node& n) {
         n.dropLines[4] = "0 BAUD,N,8,1";
         n.Write();
       },
       {"node1"},
       program_run::Line::kPipe},
      {"a line that cannot be opened", [](Node&) {}, {"node1", "--line=fd:9"}},
      {"a log file that cannot be opened", [](Node&) {}, {"node1", "--log=no/such/dir/x.log"}},
  };
  ExpectGolden("start_up_failures.txt", RunAll(BRINVALE_BINARY, failures));
}

TEST(StartUp, EachFailureOfADoorOnTheKitShowsTheseBytes) {
  const std::vector<Failure> failures = {
      {"no drop path", [](Node&) {}, {}},
      {"no drop file", [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); }, {"node1"}},
      {"a bad DOOR32.SYS",
       [](Node& n) { n.dir.Write("node1/DOOR32.SYS", "5\r\n7\r\n38400\r\n"); },
       {"node1"}},
      {"a local session without a terminal",
       [](Node& n) {
         n.dropLines[4] = "0 BAUD,N,8,1";
         n.Write();
       },
       {"node1"},
       program_run::Line::kPipe},
      {"a line that cannot be opened", [](Node&) {}, {"node1", "--line=fd:9"}},
      {"a log file that cannot be opened", [](Node&) {}, {"node1", "--log=no/such/dir/x.log"}},
  };
  ExpectGolden("start_up_failures_kit_door.txt", RunAll(KIT_DOOR_BINARY, failures));
}

}  // namespace

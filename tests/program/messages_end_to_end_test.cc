// The built programs' messages to the sysop, as a BBS or a shell shows them:
// what they say of a bad line, and that no control character of what they
// quote (arguments, file names, names from the BBS's files) reaches the
// terminal. And the door's check of its files, watched with strace.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/program_run.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A byte that a terminal would act on, other than the end of a line.
bool HoldsControl(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
  }
  return false;
}

// The program in the node's directory, the caller on a socket who presses
// Enter at each prompt.
program_run::Outcome RunIn(Node& node, const std::string& program,
                           std::vector<std::string> arguments) {
  node.Write();
  program_run::Launch launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.directory = node.dir.path();
  return program_run::Run(launch);
}

TEST(Messages, TcpLineWithABadPortOrBracketIsABadValue) {
  struct Case {
    std::string option;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"--line=tcp:127.0.0.1:99999",
       "--line=tcp:127.0.0.1:99999: the port must be a number from 1 to 65535"},
      {"--line=tcp:127.0.0.1:0",
       "--line=tcp:127.0.0.1:0: the port must be a number from 1 to 65535"},
      {"--line=tcp:[::1", "--line=tcp:[::1: missing ']' after the IPv6 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Node node;
    program_run::Outcome run = RunIn(node, BRINVALE_BINARY, {c.option, "node1"});
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.localScreen, "brinvale: " + c.says + "\nTry 'brinvale --help'.\n");
    EXPECT_EQ(run.callerBytes, "");
  }
}

TEST(Messages, DoorShowsControlCharactersOfWhatItQuotesAsEscapes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string bbsPath;  // of the configuration; empty: the standard one
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--colour\x1B]2;INJECTED\x07", "node1"}, "", 1, "unknown option --colour\\e]2;INJECTED\\a"},
      {{"--line=serial:/nonexistent/\x1B[2J", "node1"}, "", 1, "cannot open /nonexistent/\\e[2J"},
      {{"node1"}, "bbs\x1B[2J\\", 3, "Cannot Find bbs\\e[2J\\LASTCALL.BBS"},
      {{"report", "--json", "node1"}, "b\x01\x1B\\", 3, "Cannot Find b\\x01\\e\\LASTCALL.BBS"},
      {{"watch", "--watch-dir=/nonexistent/\x1B]2;X\x07"},
       "",
       0,
       "No node is running in /nonexistent/\\e]2;X\\a."},
      {{"watch", "3", "--watch-dir=/nonexistent/\x1B]2;X\x07"}, "", 1, "/nonexistent/\\e]2;X\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Node node;
    if (!c.bbsPath.empty()) node.config.bbsPath = c.bbsPath;
    program_run::Outcome run = RunIn(node, BRINVALE_BINARY, c.arguments);
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string said = run.localScreen + run.callerBytes;
    EXPECT_TRUE(Contains(said, c.says)) << said;
    EXPECT_FALSE(HoldsControl(said)) << said;
  }
}

TEST(Messages, DoorThatCannotBeWatchedSaysWhereWithEscapes) {
  Node node;
  program_run::Outcome run =
      RunIn(node, BRINVALE_BINARY, {"--watch-dir=/nonexistent/\x1B]2;X\x07", "node1"});
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.localScreen, "not watchable: ")) << run.localScreen;
  EXPECT_TRUE(Contains(run.localScreen, "/nonexistent/\\e]2;X\\a")) << run.localScreen;
  EXPECT_FALSE(HoldsControl(run.localScreen)) << run.localScreen;
}

TEST(Messages, ConfigProgramShowsControlCharactersOfWhatWasTypedAsEscapes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"set", "HeaderTitle=\x1B]2;INJECTED\x07"}, "HeaderTitle=\\e]2;INJECTED\\a"},
      {{"show", "gone\x1B[2J.cfg"}, "gone\\e[2J.cfg does not exist"},
      {{"set", "\x1B[31m=1"}, "no field is named \\e[31m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Node node;
    program_run::Outcome run = RunIn(node, BRINVALE_CONFIG_BINARY, c.arguments);
    ASSERT_EQ(run.setupError, "");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.localScreen, c.says)) << run.localScreen;
    EXPECT_FALSE(HoldsControl(run.localScreen + run.callerBytes)) << run.localScreen;
  }
}

// Every file the door opened while it ran, as strace saw the calls.
std::vector<std::string> OpenCalls(const std::string& trace) {
  std::ifstream in(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) {
    if (Contains(line, "open(") || Contains(line, "openat(") || Contains(line, "openat2(") ||
        Contains(line, "creat(")) {
      calls.push_back(line);
    }
  }
  return calls;
}

TEST(Messages, NulInTheBbsPathCountsTheLogAsMissingAndNothingIsOpenedToWrite) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  Node node;
  // Cut at its NUL the name would be "pw", a writable file beside the
  // configuration, as /etc/passwd is to a BBS path of "/etc/passwd\0".
  node.config.bbsPath = std::string("pw\0x\\", 5);
  node.dir.Write("pw", "root:x:0:0:root:/root:/bin/sh\n");
  const std::string trace = node.dir.PathOf("strace.out");
  // The leak check of a sanitizer build cannot run under a tracer.
  program_run::Outcome run =
      RunIn(node, "/usr/bin/strace",
            {"-f", "-qq", "-o", trace, "-e", "trace=open,openat,openat2,creat", "-E",
             "ASAN_OPTIONS=detect_leaks=0", BRINVALE_BINARY, "node1"});
  ASSERT_EQ(run.setupError, "");
  std::vector<std::string> calls = OpenCalls(trace);
  if (calls.empty()) GTEST_SKIP() << "strace cannot trace here: " << run.localScreen;

  EXPECT_EQ(run.exitCode, 3) << run.localScreen;
  EXPECT_TRUE(Contains(run.localScreen, "Cannot Find pw\\x00x\\LASTCALL.BBS")) << run.localScreen;
  for (const std::string& call : calls) {
    EXPECT_FALSE(Contains(call, "\"pw\"")) << call;
    EXPECT_FALSE(Contains(call, "O_RDWR") || Contains(call, "O_WRONLY") || Contains(call, "creat("))
        << call;
  }
}

}  // namespace

// The built programs' messages to the sysop, as a BBS or a shell shows them:
// what they say of a bad line, and that no control character of what they
// quote (arguments, file names, names from the BBS's files) reaches the
// terminal. And the door's check of its files, watched with strace, and what
// the documents a sysop reads say of the same.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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
                           std::vector<std::string> arguments, bool inputFromNull = false) {
  node.Write();
  program_run::Launch launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.directory = node.dir.path();
  launch.inputFromNull = inputFromNull;
  return program_run::Run(launch);
}

// A BBS that gives the drop file's own path (Synchronet's %f) runs the door
// on that file's directory; a drop path that is another file, or a node
// directory that holds another node's drop file, says what is there and
// what to give instead.
TEST(Messages, DropPathNamingAFileOrHoldingAnotherNodesFileSaysWhatToDo) {
  struct Case {
    std::string what;
    std::vector<std::string> moves;  // pairs: from, to, in the node's directory
    std::string dropPath;
    int exitCode;
    std::vector<std::string> says;  // on standard error; empty for a session
  };
  const std::vector<Case> cases = {
      {"the drop file itself", {}, "node1/DORINFO1.DEF", 0, {}},
      {"the drop file itself in lower case",
       {"node1/DORINFO1.DEF", "node1/dorinfo1.def"},
       "node1/dorinfo1.def",
       0,
       {}},
      {"another drop file",
       {"node1/DORINFO1.DEF", "node1/DOOR.SYS"},
       "node1/DOOR.SYS",
       1,
       {"Cannot Find DORINFO1.DEF", "the drop path names the file ",
        "/node1/DOOR.SYS, which "
        "brinvale does not read; give the directory that holds DORINFO1.DEF, or that file"}},
      {"another node's drop file",
       {"node1/DORINFO1.DEF", "node1/DORINFO2.DEF"},
       "node1",
       1,
       {"Cannot Find DORINFO1.DEF",
        "/node1/DORINFO1.DEF in any letter case: there is no such "
        "file; ",
        "/node1 holds DORINFO2.DEF, which brinvale does not read (it reads "
        "DORINFO1.DEF)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node node;
    node.Write();
    for (std::size_t i = 0; i + 1 < c.moves.size(); i += 2) {
      std::filesystem::rename(node.dir.PathOf(c.moves[i]), node.dir.PathOf(c.moves[i + 1]));
    }
    program_run::Launch launch;
    launch.program = BRINVALE_BINARY;
    launch.arguments = {"--log=none", "--watch-dir=" + node.dir.PathOf("watch"), c.dropPath};
    launch.directory = node.dir.path();
    program_run::Outcome run = program_run::Run(launch);
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), c.exitCode) << run.localScreen;
    for (const std::string& text : c.says) {
      EXPECT_TRUE(Contains(run.localScreen, text)) << text << "\n" << run.localScreen;
    }
    if (c.exitCode == 0) {
      // The whole session: the callers of the day and the statistics.
      EXPECT_TRUE(Contains(run.callerBytes, "Caller 1")) << run.callerBytes;
      EXPECT_EQ(run.prompts, 2) << run.localScreen;
    } else {
      EXPECT_EQ(run.callerBytes, "");
    }
  }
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

// Each slip a sysop makes, answered with what to type instead; what was
// meant is taken where it can only mean one thing.
TEST(Messages, SlipsAreAnsweredWithWhatToTypeInstead) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;  // on standard error; empty: nothing to say
    bool inputFromNull = false;
  };
  Node here;  // for the names of its directory
  const std::string dir = here.dir.path().string();
  const std::vector<Case> cases = {
      {"a BBS path with a slash but none at its end",
       BRINVALE_CONFIG_BINARY,
       {"set", "BbsPath=/srv/bbs"},
       1,
       "BbsPath=/srv/bbs: must end in a backslash or a slash, since the door puts "
       "\"lastcall.bbs\" straight after it: BbsPath=/srv/bbs/\n"},
      {"blanks around =",
       BRINVALE_CONFIG_BINARY,
       {"set", "TitleColour", "=", "yellow"},
       1,
       "TitleColour = yellow: write NAME=VALUE as one word, with no blank around =: "
       "TitleColour=yellow\n"},
      {"a BBS path too long to fit",
       BRINVALE_CONFIG_BINARY,
       {"set", "BbsPath=/srv/bbs/doors/brinvale/"},
       1,
       "BbsPath=/srv/bbs/doors/brinvale/: 24 bytes, at most 15 fit; give it relative to the "
       "directory the door starts in (as ../bbs/), or map a drive letter to it and give the "
       "letter: BbsPath=E:\\ with brinvale --drive=E:/srv/bbs/doors/brinvale\n"},
      {"a directory where the file's name goes",
       BRINVALE_CONFIG_BINARY,
       {"init", dir + "/bbs/"},
       0,
       ""},
      {"a mistyped option of the configuration program",
       BRINVALE_CONFIG_BINARY,
       {"--forse", "init"},
       1,
       "unknown option --forse; did you mean --force?\n"},
      {"another spelling of UTF-8 for the preview",
       BRINVALE_CONFIG_BINARY,
       {"preview", "--charset=UTF-8", "--door=/bin/true"},
       0,
       ""},
      {"a preview with nothing to answer its prompts",
       BRINVALE_CONFIG_BINARY,
       {"preview", "--ansi"},
       1,
       "preview needs a terminal, or keys on standard input for the door's prompts, and "
       "standard input is at its end",
       true},
      {"a mistyped option of the door",
       BRINVALE_BINARY,
       {"--chrset=utf8", "node1"},
       1,
       "unknown option --chrset; did you mean --charset?\n"},
      {"the switch form with a mapped drive letter",
       BRINVALE_BINARY,
       {"--drive=E:" + dir, "/D:E:\\NODE1"},
       1,
       "the switch form /D:E:\\NODE1 drops its drive letter, so --drive=E: does not apply to "
       "it; give E:\\NODE1 as the drop path to use the mapping\n"},
      {"the drive letter given plainly", BRINVALE_BINARY, {"--drive=E:" + dir, "E:\\NODE1"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_run::Outcome run = RunIn(here, c.program, c.arguments, c.inputFromNull);
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.localScreen;
    if (!c.says.empty()) {
      EXPECT_TRUE(Contains(run.localScreen, c.says)) << run.localScreen;
    } else {
      EXPECT_FALSE(Contains(run.localScreen, "brinvale")) << run.localScreen;
    }
  }
  EXPECT_TRUE(std::ifstream(dir + "/bbs/BRINVALE.CFG")) << "init did not write into the directory";
}

// The usual spellings of a character set are that character set.
TEST(Messages, DoorTakesTheUsualSpellingsOfItsCharacterSets) {
  struct Case {
    std::string charset;
    bool utf8;
  };
  for (const Case& c :
       std::vector<Case>{{"UTF-8", true}, {"utf8", true}, {"IBM437", false}, {"cp437", false}}) {
    SCOPED_TRACE(c.charset);
    Node node;
    program_run::Outcome run =
        RunIn(node, BRINVALE_BINARY, {"--charset=" + c.charset, "--speed=2400", "node1"});
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.exitCode, 0) << run.localScreen;
    EXPECT_EQ(run.prompts, 2);
    // The frame's lines: U+2500 in UTF-8, C4h in code page 437.
    EXPECT_EQ(Contains(run.callerBytes, "\xE2\x94\x80"), c.utf8);
    EXPECT_EQ(Contains(run.callerBytes, "\xC4"), !c.utf8);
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

// --- The documents ---------------------------------------------------------

std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(BRINVALE_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text from the first `from` on, up to the first `to` after it.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every number a list of exit codes names, the signals' codes included.
std::set<int> Numbers(const std::string& text) {
  static const std::regex kNumber(R"(\b\d+\b)");
  std::set<int> numbers;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumber);
       it != std::sregex_iterator(); ++it) {
    numbers.insert(std::stoi(it->str()));
  }
  return numbers;
}

std::string Listed(const std::set<int>& numbers) {
  std::string text;
  for (int n : numbers) text += std::to_string(n) + " ";
  return text;
}

TEST(Documents, ManualPageHelpAndReadmeListTheSameExitCodes) {
  struct Case {
    std::string program;
    std::string manual;
    std::string manualSection;  // in the page, up to the next section
    std::string helpFrom;       // in --help, to its end
    std::string readmeFrom, readmeTo;
  };
  const std::vector<Case> cases = {
      {BRINVALE_BINARY, "man/brinvale.1", ".SH EXIT STATUS", "Exit codes:", "## Exit codes",
       "\nA file counts as missing"},
      {BRINVALE_CONFIG_BINARY, "man/brinvale-config.1", ".SH EXIT STATUS",
       "Exit status:", "preview` warn", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string manual = Between(SourceFile(c.manual), c.manualSection, "\n.SH ");
    auto [status, help] = program_run::Command({c.program, "--help"});
    ASSERT_EQ(status, 0);
    help = help.substr(std::min(help.find(c.helpFrom), help.size()));
    std::string readme = Between(SourceFile("README.md"), c.readmeFrom, c.readmeTo);
    readme = readme.substr(std::min(readme.find("Exit codes"), readme.size()));
    ASSERT_FALSE(manual.empty() || help.empty() || readme.empty());
    const std::set<int> codes = Numbers(help);
    EXPECT_TRUE(codes.contains(0) && codes.contains(1) && codes.contains(2)) << help;
    EXPECT_EQ(Listed(Numbers(manual)), Listed(codes)) << manual;
    EXPECT_EQ(Listed(Numbers(readme)), Listed(codes)) << readme;
  }
}

// The node a session shows as is the first free watch slot unless the
// command says otherwise, so every way the README sets a door up says it.
TEST(Documents, ReadmeSetupCommandsGiveTheNodeNumber) {
  const std::string setup =
      Between(SourceFile("README.md"), "## Setting the door up on a Linux BBS", "\n## Options");
  ASSERT_FALSE(setup.empty());
  static const std::regex kCommand(R"(brinvale (--[^`\n]*)?(DROPPATH|/srv/bbs/node\d))");
  int commands = 0;
  for (auto it = std::sregex_iterator(setup.begin(), setup.end(), kCommand);
       it != std::sregex_iterator(); ++it) {
    ++commands;
    EXPECT_TRUE(Contains(it->str(), "--node=")) << it->str();
  }
  EXPECT_GE(commands, 7);
}

// The continuous integration runs the test command the README gives, in
// parallel in every build.
TEST(Documents, CiRunsTheReadmesTestCommand) {
  const std::string introduced = "The test command:\n\n    ";
  const std::string readme = Between(SourceFile("README.md"), introduced, "\n");
  ASSERT_GT(readme.size(), introduced.size());
  const std::string command = readme.substr(introduced.size());
  const std::string ci = SourceFile(".ci/run");
  EXPECT_TRUE(Contains(ci, "\n" + command + "\n")) << "README:\n"
                                                   << command << "\n.ci/run:\n"
                                                   << ci;
  for (const char* build : {"build", "build-asan", "build-fuzz"}) {
    EXPECT_TRUE(Contains(command, std::string("ctest --test-dir ") + build + " -j$(nproc) "))
        << build << " is not tested in parallel";
  }
}

}  // namespace

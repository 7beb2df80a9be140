// What reaches the sysop and what reaches the caller, running the built
// program: a caller on a socket, standard error apart or on the same socket,
// and a sysop's screen on a pseudo-terminal named with --local.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_node.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/vterm_screen.h"

namespace {

using program_run::kPressEnter;

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// What one run of the program is given. The defaults describe a plain remote session: node1 as the
// drop path, standard error apart from the caller, and Enter at each prompt. The two sysop
// pointers are borrowed and must stay valid until RunDoor returns.
struct Session {
  std::vector<std::string> arguments = {"node1"};
  std::vector<std::string> environment;  // NAME=VALUE, set for the program
  bool errorsOnCallerSocket = false;
  // Called at each prompt the caller sees; false hangs up instead of Enter.
  std::function<bool(int prompt, program_run::Process& door)> atPrompt;
  // A sysop's terminal to keep reading, so the program never blocks on it.
  Pty* sysopTerminal = nullptr;
  // Fed with what the program draws on the terminal; when null, that output is not kept.
  Screen* sysopScreen = nullptr;
};

// What came out of a run. When standard error shares the caller's socket, errors stays empty and
// whatever the program wrote there is found in callerBytes.
struct Result {
  int exitCode = -1;
  std::string callerBytes;
  std::string errors;
};

// Turns a Session into a launch and a conversation, runs the program to its end and gathers what
// each side received. A failed setup or a timeout is recorded as a test failure without stopping,
// so the caller still gets a Result to print.
Result RunDoor(const Node& node, const Session& session) {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = session.arguments;
  launch.directory = node.dir.path();
  launch.environment = session.environment;
  launch.errorsOnLine = session.errorsOnCallerSocket;
  if (session.sysopTerminal) launch.sysopTerminal = session.sysopTerminal->Master();
  // The lambda holds a copy of the pointer, not a reference to this variable, whose scope ends
  // before the program is run.
  if (Screen* screen = session.sysopScreen) {
    launch.onSysopOutput = [screen](std::string_view shown) { screen->Feed(std::string(shown)); };
  }
  program_run::Conversation talk;
  talk.atPrompt = [&](int prompt, const std::string&, program_run::Process& door) {
    // Without a callback each prompt is answered with Enter, which takes a normal session through
    // to its end.
    bool answer = session.atPrompt ? session.atPrompt(prompt, door) : true;
    return answer ? program_run::Reply::kEnter : program_run::Reply::kHangUp;
  };
  program_run::Outcome outcome = program_run::Run(launch, talk);
  EXPECT_EQ(outcome.setupError, "");
  EXPECT_FALSE(outcome.timedOut) << "the program did not end in time";
  return {outcome.Status(), std::move(outcome.callerBytes), std::move(outcome.localScreen)};
}

TEST(SysopOutput, WithoutAScreenStandardErrorGetsNoPageUnlessAsked) {
  Node node;
  node.Write();
  Result plain = RunDoor(node, Session{});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.errors, "") << "a BBS logging the door's errors gets no page per call";

  Session asked;
  asked.arguments = {"node1", "--dump-screen"};
  Result dumped = RunDoor(node, asked);
  EXPECT_EQ(dumped.exitCode, 0);
  // The label shows that the page itself was dumped; the next check makes sure that no escape
  // sequence came with it.
  EXPECT_TRUE(Contains(dumped.errors, "Baud Rates:")) << dumped.errors;
  EXPECT_FALSE(Contains(dumped.errors, "\x1b")) << "the page as plain text";
}

TEST(SysopOutput, LocalSessionWithoutATerminalSaysSoOnceAndEnds) {
  Node node;
  node.dropLines[4] = "0 BAUD,N,8,1";  // speed 0: a local session
  node.Write();
  Result result = RunDoor(node, Session{});
  EXPECT_EQ(result.exitCode, 1) << "nobody can answer it";
  const std::string note =
      "brinvale: no local screen: a local session (speed 0) without a terminal";
  std::size_t first = result.errors.find(note);
  // Has to stop the test here: if the note were missing, first + 1 would wrap round to 0 and the
  // search below would find nothing and pass.
  ASSERT_NE(first, std::string::npos) << result.errors;
  EXPECT_EQ(result.errors.find(note, first + 1), std::string::npos) << "said once";
  EXPECT_EQ(result.callerBytes, "") << "a local session sends nothing down the line";
}

TEST(SysopOutput, BannersAndGuardMessagesArePlainLinesOnStandardError) {
  // Each case breaks a freshly written node in its own way, then compares standard error as a
  // whole, so a line too many fails as surely as a missing one.
  struct Case {
    const char* name;
    std::function<void(Node&)> breakIt;
    std::vector<std::string> arguments;
    std::function<bool(int, program_run::Process&)> atPrompt;
    int exitCode;
    std::string errors;
    // The line after them that says what was looked for or what to do.
    std::string hint;
  };
  const std::vector<Case> cases = {
      {"no drop path",
       [](Node&) {},
       {},
       nullptr,
       1,
       "■ Brinvale Version 1.10\n■ You must specify a Drop Path\n",
       "brinvale: the BBS must pass the node's drop path, as in: brinvale /srv/bbs/node1\n"},
      {"no drop file",
       [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); },
       {"node1"},
       nullptr,
       1,
       "■ Brinvale Version 1.10\n■ Cannot Find DORINFO1.DEF\n",
       "brinvale: looked for NODE/node1/DORINFO1.DEF in any letter case: there is no such file\n"},
      {"no configuration",
       [](Node& n) { n.dir.Remove("BRINVALE.CFG"); },
       {"node1"},
       nullptr,
       1,
       "Cannot Find BRINVALE.CFG. Run The Config Program.\n",
       "brinvale: looked for NODE/BRINVALE.CFG in any letter case: there is no such file; "
       "brinvale-config init makes one\n"},
      {"caller hangs up",
       [](Node&) {},
       {"node1"},
       [](int, program_run::Process&) { return false; },
       0,
       "* Lost Carrier!\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Write();
    c.breakIt(node);
    Session session;
    session.arguments = c.arguments;
    session.atPrompt = c.atPrompt;
    Result result = RunDoor(node, session);
    EXPECT_EQ(result.exitCode, c.exitCode);
    std::string hint = c.hint;
    // The table is built before any node exists, so NODE stands for the directory that is known
    // only now. The search minds letter case: in "NODE/node1/DORINFO1.DEF" only the first four
    // letters are replaced. Hints without NODE, the empty one among them, stay as they are.
    if (std::size_t at = hint.find("NODE"); at != std::string::npos) {
      hint.replace(at, 4, node.dir.path().string());
    }
    EXPECT_EQ(result.errors, c.errors + hint);
    // The sysop's messages must not turn up on the caller's side either, whatever the exit code.
    EXPECT_FALSE(Contains(result.callerBytes, "Cannot Find"));
    EXPECT_FALSE(Contains(result.callerBytes, "Drop Path"));
  }
}

TEST(SysopOutput, RuntimeErrorIsReportedToTheSysopAlone) {
  // The same failure is run twice: with standard error apart the report appears there, and with it
  // on the caller's socket the report appears nowhere.
  struct Case {
    bool errorsOnCallerSocket;
    std::string errors;
  };
  for (const Case& c :
       std::vector<Case>{{false, "Runtime error 2: File not found\n"}, {true, ""}}) {
    SCOPED_TRACE(c.errorsOnCallerSocket);
    Node node;
    node.calls = NumberedCalls(20);  // the exit information is read after a full page
    node.Write();
    Session session;
    session.errorsOnCallerSocket = c.errorsOnCallerSocket;
    session.atPrompt = [&](int prompt, program_run::Process&) {
      // The file is there at start-up and vanishes at the first prompt, so its absence is met in
      // the middle of the session as a run-time error and not as a start-up message.
      if (prompt == 0) node.dir.Remove("node1/exitinfo.bbs");
      return true;
    };
    Result result = RunDoor(node, session);
    // The exit code is the number of the run-time error.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_FALSE(Contains(result.callerBytes, "Runtime error"))
        << "the caller never gets the sysop's report";
  }
}

TEST(SysopOutput, NothingForTheSysopReachesACallerWhoIsAlsoStandardError) {
  struct Case {
    const char* name;
    std::function<void(Node&)> breakIt;
    std::vector<std::string> arguments;
  };
  // Two failures and one success, since the success has its own way to leak: --dump-screen asks
  // for the page on standard error, which here is the caller.
  const std::vector<Case> cases = {
      {"no drop file", [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); }, {"node1"}},
      {"no caller log", [](Node& n) { n.dir.Remove("bbs/LASTCALL.BBS"); }, {"node1"}},
      {"a normal run, page asked for", [](Node&) {}, {"node1", "--dump-screen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Write();
    c.breakIt(node);
    Session session;
    session.arguments = c.arguments;
    session.errorsOnCallerSocket = true;
    Result result = RunDoor(node, session);
    // The newline matters: the page's own title carries the same words followed by a bracket, and
    // only the banner ends its line there.
    EXPECT_FALSE(Contains(result.callerBytes, "Brinvale Version 1.10\n"));
    EXPECT_FALSE(Contains(result.callerBytes, "Cannot Find"));
    // The caller's page has the "Baud Rates:" label too, so the check looks for label and value
    // side by side, as plain text would have them.
    EXPECT_FALSE(Contains(result.callerBytes, "Baud Rates:  2400")) << "no page as text";
  }
}

// Follows one session from both sides. What the program draws on the pseudo-terminal is fed to a
// Screen, which is read at the first prompt and again after the program has ended, while the
// caller's bytes are checked for what belongs to the sysop alone.
TEST(SysopOutput, RemoteSessionShowsTheSysopsScreenOnTheNamedTerminal) {
  Node node;
  node.Write();
  Pty terminal;
  ASSERT_TRUE(terminal.Ok());
  Screen sysop;
  // Tells a prompt that never came from one whose page was wrong; without it the checks on
  // firstPage would fail against an empty string.
  bool sawFirstPage = false;
  std::string firstPage, statusBar;
  Session session;
  session.arguments = {"node1", "--local=" + terminal.Name()};
  session.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  session.sysopTerminal = &terminal;
  session.sysopScreen = &sysop;
  session.atPrompt = [&](int prompt, program_run::Process& door) {
    if (prompt == 0) {
      // What the sysop sees at the caller's first prompt; the screen is drawn
      // once the door waits, just after the caller's bytes went out.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Both the prompt and the status bar on row 25 are required, because the drawing can arrive
      // in pieces and a half-drawn screen would fail the checks below.
      auto drawn = [&] {
        return Contains(sysop.Dump(), kPressEnter) && Contains(sysop.RowText(25), "KP:");
      };
      while (!drawn() && std::chrono::steady_clock::now() < deadline) door.Pump(100);
      // Copies, because the screen goes on changing with the session. They are taken even when the
      // deadline has passed, so the failure messages show how far the drawing got.
      firstPage = sysop.Dump();
      statusBar = sysop.RowText(25);
      sawFirstPage = true;
    }
    return true;
  };
  Result result = RunDoor(node, session);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(sawFirstPage);
  EXPECT_TRUE(Contains(firstPage, "┌─[Brinvale Version 1.10]─")) << firstPage;
  EXPECT_TRUE(Contains(firstPage, "John Doe")) << firstPage;
  EXPECT_TRUE(Contains(statusBar, "38400")) << "the status bar:\n" << firstPage;
  EXPECT_TRUE(Contains(statusBar, "KP:")) << firstPage;
  EXPECT_TRUE(Contains(result.callerBytes, "\x1b[")) << "the caller gets the ANSI screen";
  EXPECT_TRUE(Contains(result.callerBytes, "Baud Rates:"));
  // The status bar was seen on the sysop's screen above, so its absence here means it was kept
  // from the caller, not that it was never drawn.
  EXPECT_FALSE(Contains(result.callerBytes, "KP:")) << "the status bar is the sysop's";
  EXPECT_EQ(result.errors, "") << "the screen was shown, nothing else for the sysop";
  EXPECT_TRUE(Contains(sysop.Dump(), "Baud Rates:")) << "the last page stays:\n" << sysop.Dump();
}

// A door without a local screen, as most doors on a BBS, never loads the
// terminal library; one whose sysop has a screen loads it to draw there.
TEST(SysopOutput, OnlyADoorWithALocalScreenLoadsTheTerminalLibrary) {
  Node node;
  node.Write();
  Pty terminal;
  ASSERT_TRUE(terminal.Ok());
  // The headless run comes first and sets the contrast: the same node and prompts, with the named
  // terminal as the only difference.
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "a local screen" : "headless");
    std::string maps;
    Session session;
    if (local) {
      session.arguments = {"node1", "--local=" + terminal.Name()};
      session.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
      // Given without a Screen: the output has to be read so that the program does not block, but
      // this test has no use for it.
      session.sysopTerminal = &terminal;
    }
    session.atPrompt = [&](int prompt, program_run::Process& door) {
      // The mappings can be read only while the process lives, and at its first prompt it is alive
      // and waiting.
      if (prompt == 0) {
        std::ifstream in("/proc/" + std::to_string(door.Pid()) + "/maps");
        std::stringstream text;
        text << in.rdbuf();
        maps = text.str();
      }
      return true;
    };
    Result result = RunDoor(node, session);
    EXPECT_EQ(result.exitCode, 0);
    // A file that could not be opened or read leaves the text empty, which would otherwise pass as
    // "not loaded" in the headless case.
    ASSERT_FALSE(maps.empty()) << "the door's mappings were not read at its first prompt";
    // Either name counts, as the terminal functions may sit in a library of their own.
    const bool loaded = Contains(maps, "libncursesw") || Contains(maps, "libtinfo");
    // In a build where BRINVALE_LOADS_CURSES is false, neither run may show the library; otherwise
    // only the local one must.
    EXPECT_EQ(loaded, local && BRINVALE_LOADS_CURSES) << maps;
  }
}

TEST(SysopOutput, NamedTerminalThatCannotBeUsedIsNotedOnceAndTheSessionGoesOn) {
  struct Case {
    const char* name;
    std::string device;
    std::string term;
    std::string noted;
  };
  // Shared by the cases, though only the dumb terminal names it.
  Pty terminal;
  ASSERT_TRUE(terminal.Ok());
  const std::vector<Case> cases = {
      {"no such device", "/nonexistent/tty", "xterm", "cannot open /nonexistent/tty"},
      {"a dumb terminal", terminal.Name(), "dumb", "cannot place the cursor"},
      {"not a terminal", "/dev/null", "xterm", "not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Write();
    Session session;
    // The Session's sysopTerminal stays null, so RunDoor does not read the terminal and anything
    // written to it is still there for Drain below.
    session.arguments = {"node1", "--local=" + c.device};
    session.environment = {"TERM=" + c.term};
    Result result = RunDoor(node, session);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(Contains(result.errors, c.noted)) << result.errors;
    // A single newline means a single line: the note is not repeated and no page follows it.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_TRUE(Contains(result.callerBytes, "Baud Rates:"));
    // The dumb terminal must be turned down before a byte is drawn on it; in the other two cases
    // the program was never told of this terminal.
    EXPECT_EQ(terminal.Drain(), "");
  }
}

}  // namespace

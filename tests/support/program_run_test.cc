#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The runner every end-to-end test stands on, tried on the shell: each way of
// wiring a program up, and each way a run can end, must be reported as it was.
namespace {

using program_run::Conversation;
using program_run::Launch;
using program_run::Line;
using program_run::Reply;

struct Case {
  const char* name;
  std::string script;  // run by /bin/sh -c
  std::function<void(Launch&, Conversation&)> arrange;
  int status;
  bool timedOut;
  std::string callerBytes;
  std::string localScreen;
  int prompts;
};

TEST(ProgramRun, ReportsWhatTheProgramWasGivenAndHowItEnded) {
  // Set here, so that its removal for the program shows.
  ::setenv("BRINVALE_RUN_GONE", "here", 1);
  const std::vector<Case> cases = {
      {"exit code", "exit 3", nullptr, 3, false, "", "", 0},
      {"ended by a signal", "kill -TERM $$", nullptr, 128 + SIGTERM, false, "", "", 0},
      {"a hang is killed at the deadline", "exec sleep 60",
       [](Launch&, Conversation& t) { t.secondsAllowed = 1; }, 128 + SIGKILL, true, "", "", 0},
      {"standard error apart", "echo out; echo err >&2", nullptr, 0, false, "out\n", "err\n", 0},
      {"standard error on the line", "echo err >&2",
       [](Launch& l, Conversation&) { l.errorsOnLine = true; }, 0, false, "err\n", "", 0},
      {"environment set and removed", "echo \"$SET-${BRINVALE_RUN_GONE-unset}\"",
       [](Launch& l, Conversation&) {
         l.environment = {"SET=yes", "BRINVALE_RUN_GONE"};
       },
       0, false, "yes-unset\n", "", 0},
      {"standard output on a full device", "echo lost 2>/dev/null",
       [](Launch& l, Conversation&) {
         l.line = Line::kPipe;
         l.outputFull = true;
       },
       1, false, "", "", 0},
      {"nothing on standard input", "cat; echo done",
       [](Launch& l, Conversation&) { l.line = Line::kPipe; }, 0, false, "done\n", "", 0},
      {"the line on another descriptor", "echo five >&5; echo one",
       [](Launch& l, Conversation&) { l.lineDescriptor = 5; }, 0, false, "five\n", "", 0},
      {"bytes waiting on standard input", "read x; echo \"$x\" >&2",
       [](Launch& l, Conversation&) {
         l.line = Line::kNone;
         l.standardInput = "typed\n";
       },
       0, false, "", "typed\n", 0},
      {"keys and output on two pipes",
       "[ -p /dev/stdin ] && [ -p /dev/stdout ] && read x && echo \"pipes $x\"",
       [](Launch& l, Conversation& t) {
         l.line = Line::kPipes;
         t.keysAtStart = "k\n";
       },
       0, false, "pipes k\n", "", 0},
      {"keys waiting on the line", "read x; echo \"got $x\"",
       [](Launch&, Conversation& t) { t.keysAtStart = "abc\n"; }, 0, false, "got abc\n", "", 0},
      {"a reply to each prompt", "echo PAUSE; read a; echo PAUSE; read b; echo \"$a$b\"",
       [](Launch&, Conversation& t) { t.enter = "k\n"; }, 0, false, "PAUSE\nPAUSE\nkk\n", "", 2},
      {"a hang-up at a prompt", "echo PAUSE; read x || echo gone >&2",
       [](Launch&, Conversation& t) {
         t.atPrompt = [](int, const std::string&, program_run::Process&) { return Reply::kHangUp; };
       },
       0, false, "PAUSE\n", "gone\n", 1},
      {"a hang-up after some bytes", "echo 0123456789; sleep 1; echo late >&2",
       [](Launch&, Conversation& t) { t.hangUpAfter = 4; }, 0, false, "0123", "late\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", c.script};
    Conversation talk;
    if (c.arrange) c.arrange(launch, talk);
    program_run::Outcome outcome = program_run::Run(launch, talk);
    ASSERT_EQ(outcome.setupError, "");
    EXPECT_EQ(outcome.Status(), c.status);
    EXPECT_EQ(outcome.timedOut, c.timedOut);
    EXPECT_EQ(outcome.callerBytes, c.callerBytes);
    EXPECT_EQ(outcome.localScreen, c.localScreen);
    EXPECT_EQ(outcome.prompts, c.prompts);
  }
}

TEST(ProgramRun, CallerOnAPseudoTerminalHasAKeyEachPrompt) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", "stty raw -echo; tty; echo PAUSE; dd bs=1 count=1 2>/dev/null"};
  launch.line = Line::kTerminal;
  Conversation talk;
  talk.enter = " ";
  program_run::Outcome outcome = program_run::Run(launch, talk);
  ASSERT_EQ(outcome.setupError, "");
  EXPECT_EQ(outcome.Status(), 0);
  EXPECT_EQ(outcome.callerBytes.rfind("/dev/pts/", 0), 0u) << outcome.callerBytes;
  EXPECT_EQ(outcome.callerBytes.substr(outcome.callerBytes.size() - 1), " ")
      << "the key came back from the terminal";
}

// A run too long to hold keeps its tail, counts every byte, and still finds
// each text in turn, whichever of several comes first.
TEST(ProgramRun, LongOutputKeepsItsTailAndFindsTheFirstOfSeveralTexts) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c",
                      "head -c 100000 /dev/zero | tr '\\0' x; echo PAUSE; "
                      "echo Press Enter to Continue; echo PAUSE"};
  launch.callerTail = 1000;
  program_run::Process run(launch);
  ASSERT_EQ(run.SetupError(), "");
  EXPECT_GT(run.Pid(), 0);
  const std::vector<std::string> prompts = {program_run::kPressEnter, program_run::kPause};
  const auto allowed = std::chrono::seconds(20);
  EXPECT_EQ(run.WaitForFirstOf(prompts, allowed), program_run::kPause);
  EXPECT_EQ(run.WaitForFirstOf(prompts, allowed), program_run::kPressEnter);
  EXPECT_EQ(run.WaitForFirstOf(prompts, allowed), program_run::kPause);
  EXPECT_EQ(run.WaitForFirstOf(prompts, std::chrono::seconds(2)), "") << "nothing more came";
  ASSERT_TRUE(run.Finish(allowed));
  EXPECT_EQ(run.CallerTotal(),
            100000u + std::string("PAUSE\nPress Enter to Continue\nPAUSE\n").size());
  EXPECT_LE(run.callerBytes.size(), 2000u);
  EXPECT_TRUE(run.callerBytes.ends_with("xPAUSE\nPress Enter to Continue\nPAUSE\n"));
}

}  // namespace

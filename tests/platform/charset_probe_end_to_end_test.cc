// The door with --charset=auto on a socket, the caller's terminal played by
// the test: however it answers the question of which character set it shows,
// the screens come in the one it shows, its answer is never a key, and what
// the caller typed meanwhile is.

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_node.h"
#include "tests/support/program_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kPrompt = "Press Enter to Continue";
const std::string kQuestion = "\x1B[6n";
const std::string kErase = "\r\x1B[K";
// Long enough for a door that took the answer as a key to have drawn the next
// screen without one.
constexpr int kSettleMs = 400;

struct Terminal {
  const char* name;
  bool telnet;
  std::string atQuestion;  // sent as soon as the question arrives
  std::string atPrompt;    // sent when the first prompt is there, before its key
  int typedAhead;          // of the prompts, how many the keys typed meanwhile pass
  bool utf8;               // the character set it shows
};

struct Call {
  std::string setupError;
  bool finished = false;  // ended by itself, not killed at the deadline
  std::string received;
  bool keyFromNowhere = false;  // a prompt passed that no key was sent for
  int status = -1;
};

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

void Send(const program_run::Process& door, const std::string& bytes) {
  if (!bytes.empty()) door.Send(bytes);
}

// Reads what arrives within `ms`, or until the door has closed its outputs.
bool ReadFor(program_run::Process& door, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (auto left = ms; left > 0;
       left = static_cast<int>(
           std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count())) {
    if (!door.Pump(left)) return false;
  }
  return true;
}

Call Play(const Node& node, const Terminal& terminal) {
  Call call;
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = {"node1", "--charset=auto", "--log=none"};
  if (terminal.telnet) launch.arguments.push_back("--telnet");
  launch.directory = node.dir.path();
  launch.line = program_run::Line::kSocket;
  program_run::Process door(launch);
  call.setupError = door.SetupError();
  if (!call.setupError.empty()) return call;
  const std::string& received = door.callerBytes;
  bool asked = false, open = true;
  int answered = 0;  // prompts dealt with
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (open && Clock::now() < deadline) {
    open = ReadFor(door, 50);
    if (!asked && received.find(kQuestion) != std::string::npos) {
      asked = true;
      Send(door, terminal.atQuestion);
    }
    while (open && Count(received, kPrompt) > answered) {
      ++answered;
      if (answered == 1) Send(door, terminal.atPrompt);
      if (answered <= terminal.typedAhead) continue;
      // Nothing may pass this prompt until its key is sent.
      open = ReadFor(door, kSettleMs);
      if (Count(received, kPrompt) > answered) call.keyFromNowhere = true;
      Send(door, "\r");
    }
  }
  // A door still running at the deadline is killed.
  call.finished = door.Finish(open ? std::chrono::seconds(0) : std::chrono::seconds(5));
  call.status = door.Status();
  call.received = door.callerBytes;
  return call;
}

TEST(AutoCharset, EachTerminalGetsItsCharacterSetWhileItsAnswerIsNoKeyAndItsKeysAreKept) {
  const std::string declines = {'\xFF', '\xFC', '\x18', '\xFF', '\xFE',
                                '\x01', '\xFF', '\xFE', '\x03'};
  const std::vector<Terminal> terminals = {
      {"answers column 2", false, "\x1B[24;2R", "", 0, true},
      {"answers column 4", false, "\x1B[24;4R", "", 0, false},
      {"never answers", false, "", "", 0, false},
      {"answers late, at the first prompt", false, "", "\x1B[24;2R", 0, false},
      {"answers with garbage", false, "\x1B[0;99999R", "", 0, false},
      {"types a key before its answer", false, "\xC3\xA9\x1B[24;2R", "", 1, true},
      {"types keys around its answer", false, "x\x1B[24;4R\x1B[A", "", 2, false},
      {"declines every telnet option and answers column 4", true, declines + "\x1B[1;4R", "", 0,
       false},
  };
  Node node;
  node.Write();
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    Call call = Play(node, terminal);
    ASSERT_EQ(call.setupError, "");
    ASSERT_TRUE(call.finished) << "the door did not end in time";
    ASSERT_EQ(call.status, 0);
    EXPECT_FALSE(call.keyFromNowhere) << "the answer was read as a key";
    EXPECT_EQ(Count(call.received, kPrompt), 2);
    // The screens: everything after the erased question.
    std::size_t erased = call.received.find(kErase, call.received.find(kQuestion));
    ASSERT_NE(erased, std::string::npos);
    const std::string screens = call.received.substr(erased + kErase.size());
    if (terminal.utf8) {
      EXPECT_NE(screens.find("\xE2\x94\x80"), std::string::npos) << "a UTF-8 line";
      EXPECT_EQ(screens.find('\xC4'), std::string::npos) << "no code page 437 line";
    } else {
      EXPECT_NE(screens.find('\xC4'), std::string::npos) << "a code page 437 line";
      EXPECT_EQ(screens.find('\xE2'), std::string::npos) << "no UTF-8";
    }
  }
}

TEST(AutoCharset, TheLogSaysWhatWasFoundAndNamesTelnetWhereAClientWithoutItCannotAnswer) {
  const std::string noAnswer = "the caller's terminal shows code page 437: no answer within 500 ms";
  const std::string needsTelnet = "; a telnet client needs --telnet to answer";
  struct Case {
    const char* what;
    program_run::Line line;
    bool telnet;
    std::string answer;  // waiting on the line when the door starts
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"a socket that answers", program_run::Line::kSocket, false, "\x1B[24;2R",
       "the caller's terminal shows UTF-8: it answered column 2\n"},
      {"a socket that never answers: perhaps a telnet client", program_run::Line::kSocket, false,
       "", noAnswer + needsTelnet + "\n"},
      {"a telnet line that never answers", program_run::Line::kSocket, true, "", noAnswer + "\n"},
      // Whatever stands behind a terminal device has spoken telnet for it.
      {"a terminal that never answers", program_run::Line::kTerminal, false, "", noAnswer + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node node;
    node.Write();
    program_run::Launch launch;
    launch.program = BRINVALE_BINARY;
    launch.arguments = {"node1", "--charset=auto", "--log=" + node.dir.PathOf("notes.txt")};
    if (c.telnet) launch.arguments.push_back("--telnet");
    launch.directory = node.dir.path();
    launch.line = c.line;
    program_run::Conversation talk;
    talk.keysAtStart = c.answer;
    program_run::Outcome run = program_run::Run(launch, talk);
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_EQ(run.prompts, 2);
    const std::string notes = program_run::Command({"cat", node.dir.PathOf("notes.txt")}).second;
    EXPECT_NE(notes.find(c.logged), std::string::npos) << notes;
  }
}

}  // namespace

// A caller presses cursor and function keys, with and without modifiers, at
// the door's prompts: each key passes exactly one prompt, on a socket and on
// the inetutils telnet client in a pane (the door started on the accepted
// connection, as inetd starts it), and so does each key the sysop presses in
// a local session. An answer of the caller's terminal passes none. The same
// client in a UTF-8 pane gets UTF-8 screens from --charset=auto.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_node.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"

namespace {

// Long enough for a door that would take a key's further bytes as more keys
// to have drawn the screen after the next prompt.
constexpr auto kSettle = std::chrono::milliseconds(400);

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Whether the door is still running: its standard error open.
bool StillRunning(program_run::Process& door) {
  door.Pump(0);
  return !door.Ended();
}

std::size_t Prompts(const std::string& bytes) {
  std::size_t count = 0;
  for (const std::string& prompt : {program_run::kPause, program_run::kPressEnter}) {
    for (std::size_t at = bytes.find(prompt); at != std::string::npos;
         at = bytes.find(prompt, at + 1)) {
      ++count;
    }
  }
  return count;
}

// Three pages of callers and the statistics: four prompts, the last one ends
// the door. At each prompt the door is given time to show more than it should
// before the next key goes; each key must pass exactly the one prompt.
program_run::Outcome PressAtEachPrompt(const std::vector<std::string>& keys,
                                       std::vector<std::string> options,
                                       const std::string& beforeTheFirst = "") {
  Node node;
  node.calls = NumberedCalls(40);
  node.Write();
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = {"node1", "--log=none"};
  launch.arguments.insert(launch.arguments.end(), options.begin(), options.end());
  launch.directory = node.dir.path();
  program_run::Conversation talk;
  talk.keysAtStart = beforeTheFirst;
  talk.atPrompt = [&keys](int index, const std::string&, program_run::Process& door) {
    const auto deadline = program_run::Clock::now() + kSettle;
    while (program_run::Clock::now() < deadline && door.Pump(50)) {
    }
    EXPECT_EQ(Prompts(door.callerBytes), static_cast<std::size_t>(index + 1))
        << "one key, one prompt: at prompt " << index;
    const std::size_t key = static_cast<std::size_t>(index) % keys.size();
    door.Send(keys[key]);
    return program_run::Reply::kNothing;
  };
  return program_run::Run(launch, talk);
}

struct KeyCase {
  const char* name;
  std::string bytes;
};

// What xterm and its kin send for the keys with modifiers, and counts.
const std::vector<KeyCase> kModifiedKeys = {
    {"Ctrl+Right", "\x1b[1;5C"}, {"Shift+Up", "\x1b[1;2A"},      {"Ctrl+PgUp", "\x1b[5;5~"},
    {"Ctrl+Home", "\x1b[1;5H"},  {"Shift+F1", "\x1b[1;2P"},      {"Ctrl+F1", "\x1b[1;5P"},
    {"Alt+F1", "\x1b[1;3P"},     {"Ctrl+Alt+F12", "\x1b[24;7~"}, {"Right, twice", "\x1b[2C"},
    {"Alt+x", "\x1bx"},          {"keypad 5", "\x1b[E"},         {"a paste's start", "\x1b[200~"},
};

TEST(KeyPress, EachModifiedKeyFromASocketCallerPassesExactlyOnePrompt) {
  // Four keys a session, the last of them ending it.
  for (std::size_t first = 0; first < kModifiedKeys.size(); first += 4) {
    std::vector<std::string> keys;
    std::string names;
    for (std::size_t i = first; i < std::min(first + 4, kModifiedKeys.size()); ++i) {
      keys.push_back(kModifiedKeys[i].bytes);
      names += std::string(kModifiedKeys[i].name) + " ";
    }
    SCOPED_TRACE(names);
    program_run::Outcome run = PressAtEachPrompt(keys, {});
    ASSERT_EQ(run.setupError, "");
    EXPECT_FALSE(run.timedOut) << "a key passed no prompt:\n" << run.callerBytes;
    EXPECT_EQ(run.prompts, 4);
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
  }
}

TEST(KeyPress, AnOverflowingCursorAnswerPassesNoPrompt) {
  const std::string overflowing = "\x1b[1;" + std::string(20, '9') + "R";
  struct Case {
    const char* name;
    std::string beforeTheFirst;  // on the line as the door asks
    std::string atTheFirst;      // the first prompt's key
  };
  const std::vector<Case> cases = {
      {"as the door asks", overflowing, "\r"},
      {"at the first prompt, late, before the key", "", overflowing + "\r"},
      {"twenty digits of row and column",
       "\x1b[" + std::string(20, '1') + ";" + std::string(20, '2') + "R", "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_run::Outcome run =
        PressAtEachPrompt({c.atTheFirst, "\r", "\r", "\r"}, {"--charset=auto"}, c.beforeTheFirst);
    ASSERT_EQ(run.setupError, "");
    EXPECT_FALSE(run.timedOut) << run.callerBytes;
    EXPECT_EQ(run.prompts, 4);
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_FALSE(Contains(run.callerBytes, std::string(20, '9'))) << "never echoed as typed";
  }
}

TEST(KeyPress, EachCursorOrFunctionKeyFromTelnetPassesExactlyOnePrompt) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!TmuxPane::TelnetAvailable()) {
    GTEST_SKIP() << "the telnet client is not installed";
  }
  Node node;
  node.calls = NumberedCalls(40);  // three pages: two "PAUSE" prompts, then the end
  node.Write();
  program_run::Listener listener;
  ASSERT_TRUE(listener.Ready());
  TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
  tmux.Line("telnet 127.0.0.1 " + listener.Port());
  int connection = listener.Accept();
  ASSERT_GE(connection, 0) << tmux.Screen();
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = {"node1", "--telnet", "--charset=utf8"};
  launch.directory = node.dir.path();
  launch.line = program_run::Line::kGiven;
  launch.givenLine = connection;
  program_run::Process door(launch);
  ::close(connection);
  ASSERT_EQ(door.SetupError(), "");

  struct Step {
    const char* key;
    const char* shows;   // what the screen after the next prompt holds
    const char* notYet;  // what only a later prompt would bring
  };
  const Step steps[] = {
      {"Up", "Caller 19", "Caller 37"},
      {"PageUp", "Caller 37", "Baud Rates:"},
      {"F1", "Baud Rates:", "Connection closed"},
  };
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return Contains(s, "Caller 18") && Contains(s, "PAUSE");
  })) << tmux.Screen();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    tmux.Key(step.key);
    ASSERT_TRUE(tmux.WaitForText(step.shows)) << tmux.Screen();
    std::this_thread::sleep_for(kSettle);
    std::string screen = tmux.Screen();
    EXPECT_TRUE(Contains(screen, step.shows)) << "one key, one prompt:\n" << screen;
    EXPECT_FALSE(Contains(screen, step.notYet)) << "one key, one prompt:\n" << screen;
    EXPECT_TRUE(StillRunning(door)) << screen << door.localScreen;
  }
  tmux.Key("Enter");
  EXPECT_TRUE(door.Finish(std::chrono::seconds(10))) << "the door did not end in time";
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  EXPECT_TRUE(tmux.WaitForText("Connection closed")) << tmux.Screen();
}

// What the screen holds after each of the four prompts has been passed once,
// and what only a later prompt would bring.
struct Step {
  const char* shows;
  const char* notYet;
};
const Step kSteps[] = {
    {"Caller 19", "Caller 37"},
    {"Caller 37", "Baud Rates:"},
    {"Baud Rates:", nullptr},
};

// Presses the four keys by tmux's names in the pane, one at each prompt,
// checking that each passes exactly one; the last ends the door.
void PressInPane(const TmuxPane& tmux, const std::vector<std::string>& keys,
                 const std::function<bool()>& stillRunning) {
  ASSERT_EQ(keys.size(), 4u);
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return Contains(s, "Caller 18") && Contains(s, "PAUSE");
  })) << tmux.Screen();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(keys[i]);
    tmux.Key(keys[i]);
    ASSERT_TRUE(tmux.WaitForText(kSteps[i].shows)) << "the key passed no prompt\n" << tmux.Screen();
    std::this_thread::sleep_for(kSettle);
    std::string screen = tmux.Screen();
    EXPECT_TRUE(Contains(screen, kSteps[i].shows)) << "one key, one prompt:\n" << screen;
    if (kSteps[i].notYet) {
      EXPECT_FALSE(Contains(screen, kSteps[i].notYet)) << "one key, one prompt:\n" << screen;
    }
    EXPECT_TRUE(stillRunning()) << screen;
  }
  tmux.Key(keys[3]);
}

const std::vector<std::vector<std::string>> kPaneKeys = {
    {"C-Right", "S-Up", "C-PPage", "C-Home"},
    {"S-F1", "C-F1", "M-F1", "M-x"},
    {"C-Left", "M-Up", "C-F12", "S-Down"},
};

TEST(KeyPress, EachModifiedKeyFromTelnetPassesExactlyOnePrompt) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!TmuxPane::TelnetAvailable()) {
    GTEST_SKIP() << "the telnet client is not installed";
  }
  for (const std::vector<std::string>& keys : kPaneKeys) {
    SCOPED_TRACE(keys.front());
    Node node;
    node.calls = NumberedCalls(40);
    node.Write();
    program_run::Listener listener;
    ASSERT_TRUE(listener.Ready());
    TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
    tmux.Line("telnet 127.0.0.1 " + listener.Port());
    int connection = listener.Accept();
    ASSERT_GE(connection, 0) << tmux.Screen();
    program_run::Launch launch;
    launch.program = BRINVALE_BINARY;
    launch.arguments = {"node1", "--telnet", "--charset=utf8", "--log=none"};
    launch.directory = node.dir.path();
    launch.line = program_run::Line::kGiven;
    launch.givenLine = connection;
    program_run::Process door(launch);
    ::close(connection);
    ASSERT_EQ(door.SetupError(), "");
    PressInPane(tmux, keys, [&door] { return StillRunning(door); });
    EXPECT_TRUE(door.Finish(std::chrono::seconds(10))) << "the last key passed no prompt";
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
    EXPECT_TRUE(tmux.WaitForText("Connection closed")) << tmux.Screen();
  }
}

TEST(KeyPress, EachModifiedKeyOnTheSysopsKeyboardPassesExactlyOnePrompt) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"xterm", "screen"}) {
    for (const std::vector<std::string>& keys : kPaneKeys) {
      SCOPED_TRACE(std::string(term) + " " + keys.front());
      Node node;
      node.calls = NumberedCalls(40);
      node.dropLines[4] = "0 BAUD,N,8,1";  // a local session: the pane is the sysop's
      node.Write();
      TmuxPane tmux(node.dir.path().string(),
                    TmuxPane::Shell{std::string("TERM=") + term + " LANG=C.UTF-8"});
      tmux.Line(ShellQuoted(BRINVALE_BINARY) + " node1 --log=none; echo exit-$?");
      PressInPane(tmux, keys, [&tmux] { return !Contains(tmux.Screen(), "exit-"); });
      ASSERT_TRUE(tmux.WaitForExit()) << "the last key passed no prompt\n" << tmux.Screen();
      EXPECT_TRUE(Contains(tmux.Screen(), "exit-0")) << tmux.Screen();
    }
  }
}

// The real telnet client in a UTF-8 pane, and --charset=auto: the pane's
// answer to the door's question brings the screens in UTF-8 when the door
// speaks telnet; without --telnet the client holds the answer back, and the
// sysop's log says what the client needs.
TEST(TelnetClientCharset, TheTelnetClientOnAUtf8TerminalGetsTheUtf8ScreenOnlyWithTelnet) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!TmuxPane::TelnetAvailable()) {
    GTEST_SKIP() << "the telnet client is not installed";
  }
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool drawn;  // the frame's corner shows as box drawing
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"--telnet", {"--telnet"}, true, "the caller's terminal shows UTF-8: it answered column 2\n"},
      // Code page 437's line and corner are read as UTF-8: a frame of garble.
      {"no --telnet",
       {},
       false,
       "the caller's terminal shows code page 437: no answer within 500 ms; a telnet client "
       "needs --telnet to answer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node node;
    node.Write();
    program_run::Listener listener;
    ASSERT_TRUE(listener.Ready());
    TmuxPane tmux(node.dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
    tmux.Line("telnet 127.0.0.1 " + listener.Port());
    int connection = listener.Accept();
    ASSERT_GE(connection, 0) << tmux.Screen();
    program_run::Launch launch;
    launch.program = BRINVALE_BINARY;
    launch.arguments = {"node1", "--charset=auto", "--log=" + node.dir.PathOf("notes.txt")};
    launch.arguments.insert(launch.arguments.end(), c.options.begin(), c.options.end());
    launch.directory = node.dir.path();
    launch.line = program_run::Line::kGiven;
    launch.givenLine = connection;
    program_run::Process door(launch);
    ::close(connection);
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_EQ(Contains(screen, "\xE2\x94\x8C\xE2\x94\x80"), c.drawn) << "the frame's corner:\n"
                                                                     << screen;
    EXPECT_TRUE(Contains(screen, "Brinvale Version 1.10")) << screen;
    EXPECT_FALSE(Contains(screen, "[6n")) << "the question is erased:\n" << screen;
    tmux.Key("Enter");
    ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
    tmux.Key("Enter");
    EXPECT_TRUE(door.Finish(std::chrono::seconds(10))) << "the door did not end in time";
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
    const std::string notes = program_run::Command({"cat", node.dir.PathOf("notes.txt")}).second;
    EXPECT_TRUE(Contains(notes, c.logged)) << notes;
  }
}

}  // namespace

// A caller on the inetutils telnet client presses cursor and function keys at
// the door's prompts: each key passes exactly one prompt. The door is started
// on the accepted connection as inetd starts it, the client runs in a pane.
// The same client in a UTF-8 pane gets UTF-8 screens from --charset=auto.

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

// The real telnet client in a UTF-8 pane, and --charset=auto: the pane's
// answer to the door's question brings the screens in UTF-8.
TEST(TelnetClientCharset, TheTelnetClientOnAUtf8TerminalGetsTheUtf8Screen) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!TmuxPane::TelnetAvailable()) {
    GTEST_SKIP() << "the telnet client is not installed";
  }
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
  launch.arguments = {"node1", "--telnet", "--charset=auto",
                      "--log=" + node.dir.PathOf("notes.txt")};
  launch.directory = node.dir.path();
  launch.line = program_run::Line::kGiven;
  launch.givenLine = connection;
  program_run::Process door(launch);
  ::close(connection);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(tmux.WaitForText("Press Enter to Continue")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_TRUE(Contains(screen, "\xE2\x94\x8C\xE2\x94\x80")) << "the frame's corner:\n" << screen;
  EXPECT_TRUE(Contains(screen, "Brinvale Version 1.10")) << screen;
  EXPECT_FALSE(Contains(screen, "[6n")) << "the question is erased:\n" << screen;
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Baud Rates:")) << tmux.Screen();
  tmux.Key("Enter");
  EXPECT_TRUE(door.Finish(std::chrono::seconds(10))) << "the door did not end in time";
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  EXPECT_TRUE(Contains(program_run::Command({"cat", node.dir.PathOf("notes.txt")}).second,
                       "the caller's terminal shows UTF-8: it answered column 2"));
}

}  // namespace

// The example door's data the nodes share, run as a BBS runs many nodes at
// once: every node adds to one counter in a file of the door's directory,
// and one node's caller sends a line to another's.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

using std::chrono::seconds;

constexpr int kHandle = 7;
const std::string kMenu = "Your choice: ";
const std::string kNodes = "Nodes> ";

// DOOR32.SYS: comm type (0 local, 2 telnet), handle, speed, BBS, record,
// name, alias, security, minutes, emulation (1 ANSI), node.
std::string Door32(int commType, const std::string& name, int node) {
  return std::to_string(commType) + "\r\n" + (commType == 2 ? std::to_string(kHandle) : "0") +
         "\r\n38400\r\nTest BBS\r\n12\r\n" + name + "\r\n\r\n100\r\n45\r\n1\r\n" +
         std::to_string(node) + "\r\n";
}

// The door on node N, in the door's directory `dir`, its drop file in nodeN/.
program_run::Launch Node(const fixture::TempDir& dir, int node, const std::string& name,
                         bool telnet = false, const std::string& charset = "cp437") {
  const std::string drop = "node" + std::to_string(node);
  dir.Write(drop + "/DOOR32.SYS", Door32(telnet ? 2 : 0, name, node));
  program_run::Launch launch;
  launch.program = TOOLS_DOOR_BINARY;
  launch.arguments = {drop, "--node=" + std::to_string(node), "--charset=" + charset, "--log=none",
                      "--watch-dir=" + dir.PathOf("watch")};
  if (telnet) {
    launch.lineDescriptor = kHandle;
  } else {
    launch.arguments.push_back("--speed=38400");
  }
  launch.directory = dir.path();
  return launch;
}

// Takes the caller from the tools menu to the shared data's prompt.
bool ToTheNodes(program_run::Process& door) {
  return door.WaitForText(kMenu, seconds(20)) && door.Send("N") &&
         door.WaitForText(kNodes, seconds(20));
}

// Back from the shared data to the BBS, and the door's end.
void Leave(program_run::Process& door) {
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("Q");
  EXPECT_TRUE(door.Finish(seconds(20))) << door.callerBytes;
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

TEST(SharedData, SixteenNodesAddingAThousandTimesEachToOneCounterLoseNoUpdate) {
  constexpr int kNodes16 = 16;
  constexpr int kTimes = 1000;
  fixture::TempDir dir;
  std::vector<std::unique_ptr<program_run::Process>> doors;
  for (int node = 1; node <= kNodes16; ++node) {
    doors.push_back(
        std::make_unique<program_run::Process>(Node(dir, node, "Caller " + std::to_string(node))));
    ASSERT_EQ(doors.back()->SetupError(), "");
  }
  for (auto& door : doors) {
    ASSERT_TRUE(ToTheNodes(*door)) << door->callerBytes;
    door->Send("A");
    ASSERT_TRUE(door->WaitForText("How many times? ", seconds(20))) << door->callerBytes;
  }
  // All at once.
  for (auto& door : doors) door->Send(std::to_string(kTimes) + "\r");
  const std::regex added("Added (\\d+): the counter went from (\\d+) to (\\d+)\\.");
  bool anotherAddedMeanwhile = false;
  for (auto& door : doors) {
    ASSERT_TRUE(door->WaitForText(kNodes, seconds(60))) << door->callerBytes;
    std::smatch figures;
    ASSERT_TRUE(std::regex_search(door->callerBytes, figures, added)) << door->callerBytes;
    EXPECT_EQ(figures[1], std::to_string(kTimes));
    if (std::stol(figures[3]) - std::stol(figures[2]) > kTimes) anotherAddedMeanwhile = true;
  }
  // The doors did run side by side, so a lost update had its chance.
  EXPECT_TRUE(anotherAddedMeanwhile);
  for (auto& door : doors) Leave(*door);
  std::ifstream file(dir.PathOf("COUNTER.DAT"));
  std::string counter;
  ASSERT_TRUE(std::getline(file, counter));
  EXPECT_EQ(counter, std::to_string(kNodes16 * kTimes));
}

TEST(SharedData, ALockHeldElsewhereTellsTheCallerAfterItsTimeOutAndNoLater) {
  fixture::TempDir dir;
  // Another node that holds the counter's lock and never lets go.
  const int holder = ::open(dir.PathOf("COUNTER.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  program_run::Process door(Node(dir, 1, "Ann Waiter"));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("N");
  const auto asked = program_run::Clock::now();
  // The counter shown on entry waits for the lock too, and shows -1 then.
  ASSERT_TRUE(door.WaitForText("The counter stands at -1.", seconds(20))) << door.callerBytes;
  const double waited = std::chrono::duration<double>(program_run::Clock::now() - asked).count();
  EXPECT_GT(waited, 4.5);
  EXPECT_LT(waited, 7.0);
  ::close(holder);
  ASSERT_TRUE(door.WaitForText(kNodes, seconds(20)));
  door.Send("A");
  ASSERT_TRUE(door.WaitForText("How many times? ", seconds(20)));
  door.Send("3\r");
  EXPECT_TRUE(door.WaitForText("Added 3: the counter went from 0 to 3.", seconds(20)))
      << door.callerBytes;
  Leave(door);
}

TEST(SharedData, AHangUpWhileWaitingForALockEndsTheDoorAtOnce) {
  fixture::TempDir dir;
  const int holder = ::open(dir.PathOf("COUNTER.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  program_run::Process door(Node(dir, 1, "Ann Waiter"));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText(kMenu, seconds(20))) << door.callerBytes;
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("Data the nodes share", seconds(20))) << door.callerBytes;
  // Well inside the lock's five seconds.
  door.WaitFor([] { return false; }, std::chrono::milliseconds(500));
  const auto hungUp = program_run::Clock::now();
  door.Signal(SIGHUP);
  ASSERT_TRUE(door.Finish(seconds(20)));
  EXPECT_LT(std::chrono::duration<double>(program_run::Clock::now() - hungUp).count(), 1.0);
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  ::close(holder);
}

TEST(SharedData, AMessageReachesTheOtherNodesCallerAtTheirNextPromptInTheirCharset) {
  struct Case {
    const char* what;
    bool senderTelnet;
    std::string senderCharset;
    bool readerTelnet;
    std::string readerCharset;
    std::string typed;  // by the sender's terminal
    std::string shown;  // to the reader's terminal
  };
  const std::vector<Case> cases = {
      {"socket to telnet, UTF-8 to code page 437", false, "utf8", true, "cp437", "Caf\xC3\xA9 at 8",
       "Caf\x82 at 8"},
      {"telnet to socket, code page 437 to UTF-8", true, "cp437", false, "utf8", "Caf\x82 at 8",
       "Caf\xC3\xA9 at 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    program_run::Process sender(Node(dir, 1, "Ann Sender", c.senderTelnet, c.senderCharset));
    program_run::Process reader(Node(dir, 2, "Bob Reader", c.readerTelnet, c.readerCharset));
    ASSERT_EQ(sender.SetupError(), "");
    ASSERT_EQ(reader.SetupError(), "");
    ASSERT_TRUE(ToTheNodes(reader)) << reader.callerBytes;
    ASSERT_TRUE(ToTheNodes(sender)) << sender.callerBytes;
    sender.Send("M");
    ASSERT_TRUE(sender.WaitForText("To node: ", seconds(20)));
    sender.Send("2\r");
    ASSERT_TRUE(sender.WaitForText("Message: ", seconds(20)));
    sender.Send(c.typed + "\r");
    ASSERT_TRUE(sender.WaitForText("Sent to node 2.", seconds(20))) << sender.callerBytes;
    const std::string message = "* Message from node 1, Ann Sender: " + c.shown;
    // The reader waits at a prompt that began before the message: it comes
    // with the next one.
    reader.WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(reader.callerBytes.find("Message from"), std::string::npos);
    reader.Send("A");
    ASSERT_TRUE(reader.WaitForText("How many times? ", seconds(20)));
    ASSERT_TRUE(reader.WaitForText(message, seconds(20))) << reader.callerBytes;
    reader.Send("0\r");
    ASSERT_TRUE(reader.WaitForText(kNodes, seconds(20)));
    // Shown once.
    const std::size_t first = reader.callerBytes.find(message);
    EXPECT_EQ(reader.callerBytes.find(message, first + 1), std::string::npos);
    // A node with nobody on it is told so.
    sender.Send("M");
    ASSERT_TRUE(sender.WaitForText("To node: ", seconds(20)));
    sender.Send("9\r");
    ASSERT_TRUE(sender.WaitForText("Message: ", seconds(20)));
    sender.Send("hello\r");
    EXPECT_TRUE(sender.WaitForText("Nobody is on node 9.", seconds(20))) << sender.callerBytes;
    Leave(sender);
    Leave(reader);
  }
}

}  // namespace

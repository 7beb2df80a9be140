// The caller's page and the sysop's chat in a door run as a BBS runs it: the
// caller on a socket or a telnet connection, the sysop a watcher with keys
// on the node's socket, as `brinvale watch N --keys` is.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/vterm_screen.h"
#include "watch/watch_client.h"
#include "watch/watch_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGenerous = std::chrono::seconds(20);
constexpr int kHandle = 7;
// The sysop's F4, as the door's keyboard reads it: 0 and the scan code.
const std::string kChatKey = std::string(1, '\0') + '>';

std::string Door32(bool telnet) {
  return std::string(telnet ? "2\r\n" + std::to_string(kHandle) : "0\r\n0") +
         "\r\n38400\r\nTest BBS\r\n12\r\nJane Caller\r\n\r\n100\r\n45\r\n1\r\n1\r\n";
}

struct Node {
  fixture::TempDir dir;
  std::string watchDirectory = dir.PathOf("watch");

  program_run::Launch Door(bool telnet, int seconds) {
    dir.Write("node1/DOOR32.SYS", Door32(telnet));
    program_run::Launch launch;
    launch.program = CHAT_DOOR_BINARY;
    launch.arguments = {"node1", std::to_string(seconds), "--log=none", "--node=1",
                        "--watch-dir=" + watchDirectory};
    if (telnet) {
      launch.lineDescriptor = kHandle;
    } else {
      launch.arguments.push_back("--speed=38400");
    }
    launch.directory = dir.path();
    return launch;
  }

  std::unique_ptr<watch::WatchSession> Sysop() {
    auto connected = watch::WatchSession::Connect(watch::NodeSocketPath(watchDirectory, 1), true);
    EXPECT_TRUE(connected) << connected.Why();
    if (!connected) return nullptr;
    std::unique_ptr<watch::WatchSession> session = std::move(*connected);
    EXPECT_TRUE(session->WaitForPage(20000));
    EXPECT_TRUE(session->KeysAllowed());
    return session;
  }
};

// Reads the watcher's side until `seen` holds or a long while has gone.
bool CatchUntil(watch::WatchSession& session,
                const std::function<bool(watch::WatchSession&)>& seen) {
  const auto deadline = Clock::now() + kGenerous;
  while (!seen(session) && session.CurrentState() == watch::WatchSession::State::kWaiting &&
         Clock::now() < deadline) {
    session.Receive(200);
  }
  return seen(session);
}

std::string ScreenOf(const watch::WatchSession& session) {
  return session.Status() ? session.Status()->screen : "";
}

int RowReading(const TerminalScreen& screen, const std::string& text) {
  for (int row = 1; row <= TerminalScreen::kRows; ++row) {
    if (screen.RowText(row) == text) return row;
  }
  return 0;
}

void SysopAnswersThePageAndChats(bool telnet) {
  Node node;
  program_run::Process door(node.Door(telnet, 30));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Paging the sysop", kGenerous)) << door.callerBytes;
  std::unique_ptr<watch::WatchSession> sysop = node.Sysop();
  ASSERT_TRUE(sysop);
  EXPECT_TRUE(CatchUntil(*sysop, [](watch::WatchSession& s) {
    return ScreenOf(s) == "paging the sysop";
  })) << ScreenOf(*sysop);
  std::uint32_t bells = 0;
  EXPECT_TRUE(CatchUntil(*sysop, [&](watch::WatchSession& s) {
    bells += s.TakeBells();
    return bells > 0;
  })) << "the page rings for the sysop";

  ASSERT_TRUE(sysop->SendKeys(kChatKey));
  ASSERT_TRUE(door.WaitForText("* The sysop has come to chat with you.", kGenerous))
      << door.callerBytes;
  EXPECT_TRUE(CatchUntil(*sysop, [](watch::WatchSession& s) { return ScreenOf(s) == "chat"; }));
  ASSERT_TRUE(sysop->SendKeys("Hello Jane\r"));
  ASSERT_TRUE(door.WaitForText("Hello Jane", kGenerous)) << door.callerBytes;
  door.Send(telnet ? std::string("hi sysop\r\0", 10) : std::string("hi sysop\r"));
  ASSERT_TRUE(door.WaitForText("hi sysop", kGenerous)) << door.callerBytes;
  // The sysop's watcher sees the caller's words on the door's page.
  EXPECT_TRUE(CatchUntil(*sysop, [](watch::WatchSession& s) {
    const page::TextPage page = s.Page();
    for (int row = 1; row <= page::TextPage::kRows; ++row) {
      std::string text;
      for (int column = 1; column <= 8; ++column) {
        text.push_back(static_cast<char>(page.At(column, row).character));
      }
      if (text == "hi sysop") return true;
    }
    return false;
  }));
  ASSERT_TRUE(sysop->SendKeys(kChatKey));
  ASSERT_TRUE(door.WaitForText("[answered]", kGenerous)) << door.callerBytes;
  EXPECT_TRUE(CatchUntil(*sysop, [](watch::WatchSession& s) { return ScreenOf(s) == "lobby"; }))
      << ScreenOf(*sysop);
  door.Send("x");
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;

  TerminalScreen screen;
  screen.Feed(door.callerBytes);
  const int began = RowReading(screen, "* The sysop has come to chat with you.");
  ASSERT_GT(began, 0) << screen.Dump();
  EXPECT_EQ(screen.RowText(began + 1), "Hello Jane");
  EXPECT_EQ(screen.RowText(began + 2), "hi sysop");
  EXPECT_EQ(screen.Attribute(1, began + 1), 0x0E) << "the sysop's colour";
  EXPECT_EQ(screen.Attribute(1, began + 2), 0x0B) << "the caller's colour";
  EXPECT_EQ(screen.RowText(began + 3), "* The chat has ended; back to the door.");
  EXPECT_EQ(screen.RowText(began + 4), "[answered]");
}

TEST(ChatOnALine, SysopWatchingOnASocketCallersLineAnswersThePageAndChats) {
  SysopAnswersThePageAndChats(false);
}

TEST(ChatOnALine, SysopWatchingATelnetCallerAnswersThePageAndChats) {
  SysopAnswersThePageAndChats(true);
}

TEST(ChatOnALine, PageNobodyAnswersEndsWhenTheDoorsTimeIsUp) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "socket");
    Node node;
    program_run::Process door(node.Door(telnet, 2));
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("The sysop is not answering.", kGenerous)) << door.callerBytes;
    ASSERT_TRUE(door.WaitForText("[unanswered]", kGenerous)) << door.callerBytes;
    door.Send("x");
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
  }
}

// The list of running nodes names the page while it rings.
TEST(ChatOnALine, WatchListShowsThePage) {
  Node node;
  program_run::Process door(node.Door(false, 30));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Paging the sysop", kGenerous)) << door.callerBytes;
  const std::string list =
      program_run::Command({BRINVALE_BINARY, "watch", "--watch-dir=" + node.watchDirectory}).second;
  EXPECT_NE(list.find("paging the sysop"), std::string::npos) << list;
  door.Send("\x1b");
  ASSERT_TRUE(door.WaitForText("You stopped paging.", kGenerous)) << door.callerBytes;
  door.Send("x");
  ASSERT_TRUE(door.Finish(kGenerous));
}

// The example door's page, picked from its menu over telnet, answered by a
// watching sysop.
TEST(ChatOnALine, ExampleDoorsPageIsAnsweredWithAChat) {
  Node node;
  program_run::Launch launch = node.Door(true, 30);
  launch.program = TOOLS_DOOR_BINARY;
  launch.arguments = {"node1", "--log=none", "--node=1", "--watch-dir=" + node.watchDirectory};
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Your choice: ", kGenerous)) << door.callerBytes;
  door.Send("p");
  ASSERT_TRUE(door.WaitForText("Paging the sysop", kGenerous)) << door.callerBytes;
  std::unique_ptr<watch::WatchSession> sysop = node.Sysop();
  ASSERT_TRUE(sysop);
  ASSERT_TRUE(sysop->SendKeys(kChatKey));
  ASSERT_TRUE(door.WaitForText("* The sysop has come to chat with you.", kGenerous));
  ASSERT_TRUE(sysop->SendKeys("Hi!" + kChatKey));
  ASSERT_TRUE(door.WaitForText("Thanks for chatting", kGenerous)) << door.callerBytes;
  door.Send("xq");
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

}  // namespace

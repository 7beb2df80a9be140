#include "kit/shared_data.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>

#include "kit/door_session.h"
#include "kit/kit.h"
#include "platform/seam/system_log.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A door on the fakes, run in a directory of its own as a door runs in its
// door directory, with the kit's hook at every key read.
class SharedData : public DoorTest {
 protected:
  fixture::TempDir dir;
  FakeNoteLog log;
  std::filesystem::path before;

  void SetUp() override {
    DoorTest::SetUp();
    before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    platform::UseNoteLog(&log);
    OpenRemote();
    DoorState.OnKeyWait = &KitKeyWait;
    SetPublishedPlace("", std::nullopt);
  }
  void TearDown() override {
    SetPublishedPlace("", std::nullopt);
    platform::UseNoteLog(nullptr);
    std::filesystem::current_path(before);
    DoorTest::TearDown();
  }
  int Waited() const { return std::accumulate(clock.delays.begin(), clock.delays.end(), 0); }
};

TEST_F(SharedData, ALockHeldElsewhereIsWaitedForUntilItsTimeOutAndNoLonger) {
  for (int timeout : {0, 1, 40, 300, 5000}) {
    SCOPED_TRACE(timeout);
    DoorLock other("SCORES");
    ASSERT_TRUE(other.Held()) << other.Why();
    clock.delays.clear();
    const std::int64_t start = clock.milliseconds;
    DoorLock mine("SCORES", timeout);
    EXPECT_FALSE(mine.Held());
    EXPECT_EQ(clock.milliseconds - start, timeout);
    EXPECT_EQ(Waited(), timeout);
    // Waits that grow to 16 ms, not a spin of tries.
    EXPECT_LE(static_cast<int>(clock.delays.size()), timeout / 16 + 5);
    EXPECT_TRUE(Contains(mine.Why(), "another node held the lock SCORES for")) << mine.Why();
  }
}

TEST_F(SharedData, ALockLetGoDuringTheWaitIsTakenThen) {
  auto other = std::make_unique<DoorLock>("WORLD");
  ASSERT_TRUE(other->Held());
  clock.onDelay = [&](int) {
    if (clock.delays.size() == 3) other.reset();
  };
  DoorLock mine("WORLD", 5000);
  EXPECT_TRUE(mine.Held()) << mine.Why();
  // The try after the third wait found it free.
  EXPECT_EQ(clock.delays.size(), 3u);
  EXPECT_LT(Waited(), 100);
}

TEST_F(SharedData, ALockIsFreeAgainOnceLetGoOrGone) {
  {
    DoorLock first("BANK");
    ASSERT_TRUE(first.Held());
    first.Release();
    EXPECT_FALSE(first.Held());
    DoorLock second("BANK", 0);
    EXPECT_TRUE(second.Held());
  }
  DoorLock third("BANK", 0);
  EXPECT_TRUE(third.Held());
  EXPECT_TRUE(clock.delays.empty());
}

TEST_F(SharedData, LocksOfOtherNamesDoNotStandInEachOthersWay) {
  DoorLock scores("SCORES");
  DoorLock world("WORLD", 0);
  EXPECT_TRUE(scores.Held());
  EXPECT_TRUE(world.Held());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "SCORES.LCK"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "WORLD.LCK"));
}

TEST_F(SharedData, NoLockIsHeldAcrossAKeyRead) {
  DoorLock lock("SCORES");
  ASSERT_TRUE(lock.Held());
  DoorWriteShared(lock, "SCORES.DAT", "7");
  // Another node tries for the lock while this door waits for its caller.
  bool takenMeanwhile = false;
  clock.InSeconds(2, [&] {
    DoorLock other("SCORES", 0);
    takenMeanwhile = other.Held();
    line.Queue("x");
  });
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_TRUE(takenMeanwhile);
  EXPECT_FALSE(lock.Held());
  // What was read before the wait may be stale: it is not written back.
  EXPECT_FALSE(DoorWriteShared(lock, "SCORES.DAT", "8"));
  EXPECT_EQ(DoorReadShared("SCORES.DAT"), "7");
  EXPECT_TRUE(Contains(log.Texts(), "lock SCORES given up at a key read")) << log.Texts();
  EXPECT_TRUE(Contains(lock.Why(), "given up at a key read")) << lock.Why();
}

TEST_F(SharedData, EachKindOfKeyReadGivesTheLocksUp) {
  struct Case {
    const char* what;
    std::function<void()> read;
  };
  const std::vector<Case> cases = {
      {"DoorGetKey", [] { DoorGetKey(); }},
      {"DoorReadKey", [] { DoorReadKey(); }},
      {"DoorReadKey without waiting", [] { DoorReadKey(false); }},
      {"DoorAnswer", [] { DoorAnswer("x"); }},
      {"DoorInputLine", [] { DoorInputLine({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorLock lock("SCORES");
    ASSERT_TRUE(lock.Held());
    line.Queue("x\r");
    c.read();
    EXPECT_FALSE(lock.Held());
    line.incoming.clear();
  }
}

TEST_F(SharedData, BadNamesTakeNoLockAndMakeNoFile) {
  for (const std::string& name :
       std::vector<std::string>{"", ".hidden", "a/b", "../UP", "TWO WORDS", std::string(65, 'N')}) {
    SCOPED_TRACE(name);
    DoorLock lock(name, 0);
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(Contains(lock.Why(), "is no lock name")) << lock.Why();
    EXPECT_EQ(DoorReadShared(name), std::nullopt);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(SharedData, ASharedFileIsReadAndReplacedWholeUnderItsLock) {
  EXPECT_EQ(DoorReadShared("COUNTER.DAT"), "");
  DoorLock lock("COUNTER");
  ASSERT_TRUE(lock.Held());
  const std::string bytes("one\0two\r\n\xFF", 11);
  EXPECT_TRUE(DoorWriteShared(lock, "COUNTER.DAT", bytes));
  EXPECT_EQ(DoorReadShared("COUNTER.DAT"), bytes);
  EXPECT_TRUE(DoorWriteShared(lock, "COUNTER.DAT", "2"));
  EXPECT_EQ(DoorReadShared("COUNTER.DAT"), "2");
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // COUNTER.LCK and COUNTER.DAT
}

// A watch directory in which the nodes given have a door listening.
class NodeMessages : public SharedData {
 protected:
  fixture::TempDir watch;
  std::vector<int> sockets;

  void Listen(int node) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = watch.PathOf("node" + std::to_string(node) + ".sock");
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockets.push_back(s);
  }
  void TearDown() override {
    for (int s : sockets) ::close(s);
    SharedData::TearDown();
  }
  void As(int node) { SetPublishedPlace(watch.path().string(), node); }
  // The caller's next key read, and what it showed.
  std::string NextPrompt() {
    line.sent.clear();
    line.Queue("k");
    DoorGetKey();
    return line.sent;
  }
};

TEST_F(NodeMessages, AMessageIsShownAtTheOtherCallersNextKeyReadAndOnlyThere) {
  Listen(1);
  Listen(2);
  As(1);
  DoorState.UserName = "Ann Sender";
  ASSERT_EQ(DoorSendNodeMessage(2, "Dinner is ready"), NodeMessageSent::kSent);
  // Not for node 1's own caller.
  EXPECT_FALSE(Contains(NextPrompt(), "Message")) << line.sent;
  As(2);
  DoorState.UserName = "Bob Reader";
  const std::string shown = NextPrompt();
  EXPECT_TRUE(Contains(shown, "\r\n* Message from node 1, Ann Sender: Dinner is ready\r\n"))
      << shown;
  // Shown once: the next prompt has nothing.
  EXPECT_FALSE(Contains(NextPrompt(), "Message")) << line.sent;
}

TEST_F(NodeMessages, MessagesComeOldestFirstInTheirColour) {
  Listen(2);
  As(1);
  for (const char* text : {"first", "second", "third"}) {
    ASSERT_EQ(DoorSendNodeMessage(2, text), NodeMessageSent::kSent);
    clock.AdvanceSeconds(1);
  }
  As(2);
  DoorSetColour(7);
  const std::string shown = NextPrompt();
  const std::size_t first = shown.find("John Doe: first");
  const std::size_t second = shown.find("John Doe: second");
  const std::size_t third = shown.find("John Doe: third");
  ASSERT_NE(first, std::string::npos) << shown;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);
  EXPECT_TRUE(Contains(shown, "\x1B[1;33;40m\r\n* Message from node 1")) << shown;
  EXPECT_EQ(platform::Page().Attribute(), 7);
}

TEST_F(NodeMessages, AMessageCannotMoveTheCursorAndIsCutToItsLength) {
  Listen(2);
  As(1);
  ASSERT_EQ(DoorSendNodeMessage(2, "a\x1B[2J\rb" + std::string(200, 'z')), NodeMessageSent::kSent);
  As(2);
  const std::string shown = NextPrompt();
  EXPECT_TRUE(Contains(shown, ": a?[2J?b" + std::string(kNodeMessageLength - 7, 'z') + "\r\n"))
      << shown;
  EXPECT_FALSE(Contains(shown, "\x1B[2J")) << shown;
}

TEST_F(NodeMessages, OnlyANodeOnLineCanBeSentTo) {
  Listen(2);
  dir.Write("watch-file", "");
  struct Case {
    const char* what;
    std::string directory;
    int node;
    NodeMessageSent answer;
  };
  const std::vector<Case> cases = {
      {"a node with a door", watch.path().string(), 2, NodeMessageSent::kSent},
      {"a node with none", watch.path().string(), 3, NodeMessageSent::kNoSuchNode},
      {"node 0", watch.path().string(), 0, NodeMessageSent::kNoSuchNode},
      {"an unwatched session", "", 2, NodeMessageSent::kNotPublished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPublishedPlace(c.directory, c.directory.empty() ? std::nullopt : std::optional<int>(1));
    EXPECT_EQ(DoorSendNodeMessage(c.node, "hello"), c.answer);
  }
}

}  // namespace

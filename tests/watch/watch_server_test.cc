/*
 * Drives a door's watch server from both ends: it opens servers on Unix sockets in a temporary
 * directory, connects well-behaved sessions or raw sockets to them, and compares what arrives with
 * the door's own page and status. Apart from the start-up race near the end, server and watchers
 * share one thread, so a connection, hello or key has no effect until the test calls Service, and
 * page changes go out on Refresh. Time comes from the fixture's fake clock, so limits are reached
 * by advancing it and not by sleeping. A usual test opens a server, attaches watchers, changes the
 * page or DoorState, refreshes, drains the watchers and then checks the counters.
 */
#include "watch/watch_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/door_session.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "watch/watch_client.h"

namespace {

using watch::WatchServer;
using watch::WatchSession;

// Uses lstat, so a symbolic link reports its own mode and not its target's. A path that cannot be
// examined gives 0, which is neither a directory nor a socket to S_ISDIR and S_ISSOCK, so those
// checks fail without a separate existence test.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode;
}

// A link to nowhere counts as existing, because lstat does not follow it.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// A raw connection, for saying what a well-behaved watcher never would.
class RawWatcher {
 public:
  // The connect result is kept and not asserted, so a test that depends on it must check
  // Connected. For a Unix stream socket, connect succeeds once the connection is queued, before
  // the server has accepted it. The zeroed address and the "- 1" keep the copied path terminated.
  explicit RawWatcher(const std::string& path) {
    descriptor_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // The object owns its descriptor and a copy would close it a second time, which is why the flood
  // test stores these through unique_ptr.
  ~RawWatcher() { ::close(descriptor_); }
  bool Connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end the
  // whole test process. A failed ASSERT here returns from Send alone, and the calling test goes
  // on.
  void Send(std::string_view bytes) {
    ASSERT_EQ(::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Everything the door has sent so far; stops at the end of the stream.
  std::string Drain(bool* closed = nullptr) {
    // The poll has a zero timeout, so this takes what is already there and does not wait; call
    // Service or Refresh first. The flag is only ever set to true, so the caller must start it at
    // false.
    std::string got;
    char buffer[65536];
    while (true) {
      pollfd in{descriptor_, POLLIN, 0};
      if (::poll(&in, 1, 0) <= 0) break;
      ssize_t n = ::recv(descriptor_, buffer, sizeof buffer, 0);
      // Zero is an orderly end of stream. An error counts as closed too: Linux reports a reset
      // when the other end closes with bytes still unread, as can happen after malformed input.
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Makes the kernel hold as little for this watcher as it will.
  void ShrinkReceiveBuffer() {
    // One byte is less than the kernel will grant, so it falls back on its own minimum. Tests that
    // use this therefore write until a resync or a drop shows, and do not rely on a buffer size.
    int size = 1;
    ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }

 private:
  int descriptor_ = -1;
  bool connected_ = false;
};

// Counts calls of Summary over the whole process and is not reset between tests, so compare it
// with a value taken earlier in the same test.
int summaries = 0;

watch::WatchSummary Summary() {
  ++summaries;
  watch::WatchSummary summary;
  summary.userName = "John Doe";
  summary.speed = 38400;
  // The one field that follows the door's state. Tests change the status by setting
  // DoorState.SecondsLeft, while the other fields stay fixed.
  summary.secondsLeft = DoorState.SecondsLeft;
  summary.idleSeconds = 12;
  summary.screen = "callers";
  return summary;
}

class WatchServing : public DoorTest {
 protected:
  // Must stay declared before directory, whose initializer calls it; members are built in
  // declaration order.
  fixture::TempDir temp;
  // Just a name at this point. Several tests call mkdir on it and need that to succeed, so nothing
  // in the fixture may create it beforehand.
  std::string directory = temp.PathOf("watch");
  watch::WatchKeyboard keys{&keyboard};

  // A failure is recorded but does not stop the test, and null comes back, so callers assert the
  // pointer before using it. Tests that expect a refusal call WatchServer::Open directly, since
  // this helper would count the refusal as a failure.
  std::unique_ptr<WatchServer> Open(std::optional<int> node = std::nullopt) {
    watch::WatchServerOptions options;
    options.directory = directory;
    options.node = node;
    options.summary = &Summary;
    options.keyboard = &keys;
    auto opened = WatchServer::Open(options);
    EXPECT_TRUE(opened) << opened.Why();
    return opened ? std::move(*opened) : nullptr;
  }

  // A watcher that has said hello and holds the first page.
  std::unique_ptr<WatchSession> Watch(WatchServer& server, bool wantKeys = false) {
    auto connected = WatchSession::Connect(server.Path(), wantKeys);
    EXPECT_TRUE(connected) << connected.Why();
    if (!connected) return nullptr;
    std::unique_ptr<WatchSession> session = std::move(*connected);
    // The session and the server share this thread, so the server has to run between connecting
    // and waiting. One Service call both accepts the connection and answers its hello; without it
    // WaitForPage would have nothing to wait for.
    server.Service();
    // A page that does not come is recorded as a failure, yet the session is still returned; null
    // means that the connection itself failed.
    EXPECT_TRUE(session->WaitForPage(5000));
    return session;
  }

  // Repeats a non-waiting Receive until the message count stops growing, so it does not matter if
  // one call takes just part of what is queued.
  static void ReceiveAll(WatchSession& session) {
    while (true) {
      std::size_t before = session.Messages();
      session.Receive(0);
      if (session.Messages() == before) return;
    }
  }
};

TEST_F(WatchServing, AMissingDirectoryIsCreatedForTheUserAlone) {
  EXPECT_TRUE(watch::PrepareWatchDirectory(directory));
  EXPECT_TRUE(S_ISDIR(ModeOf(directory)));
  EXPECT_EQ(ModeOf(directory) & 0777, 0700u);
  EXPECT_TRUE(watch::PrepareWatchDirectory(directory)) << "an existing one is fine";
}

TEST_F(WatchServing, ADirectoryOthersCouldMeddleWithIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    bool refused;
  };
  // The write bits of group and others decide, that is mode & 022. 0770 leaves 020 and 0703 leaves
  // 002, so both are refused; 0711 and 0755 leave 0 and pass although others may enter. The sticky
  // bit does not excuse 01777.
  const std::vector<Case> cases = {
      {"0777", 0777, true},         {"group writable", 0770, true}, {"others writable", 0703, true},
      {"sticky 1777", 01777, true}, {"0700", 0700, false},          {"0711", 0711, false},
      {"0755", 0755, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(directory);
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    // mkdir filters its mode through the process's mask, so chmod sets the exact bits. With a mask
    // of 022, asking mkdir for 0777 would give 0755 and test the wrong case.
    ASSERT_EQ(::chmod(directory.c_str(), c.mode), 0);
    const platform::Result<void> ready = watch::PrepareWatchDirectory(directory);
    const std::string& reason = ready.Why();
    EXPECT_EQ(!ready, c.refused) << reason;
    if (c.refused) {
      EXPECT_NE(reason.find("written by others"), std::string::npos) << reason;
      // Opening a server must apply the same check by itself, and must refuse before a socket file
      // appears in the directory.
      watch::WatchServerOptions options;
      options.directory = directory;
      EXPECT_FALSE(WatchServer::Open(options));
      EXPECT_FALSE(Exists(watch::NodeSocketPath(directory, 1)));
    }
  }
}

TEST_F(WatchServing, ADirectoryOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  // Mode 0700 passes the permission check, which leaves the owner as the one ground for refusal.
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  ASSERT_EQ(::chown(directory.c_str(), 65534, 65534), 0);
  std::string reason = watch::PrepareWatchDirectory(directory).Why();
  EXPECT_NE(reason.find("belongs to another user"), std::string::npos) << reason;
}

TEST_F(WatchServing, WhatIsNoDirectoryIsRefused) {
  temp.Write("watch", "a file");
  EXPECT_NE(watch::PrepareWatchDirectory(directory).Why().find("is not a directory"),
            std::string::npos);
  // The parent "none" does not exist either, so this pins down that just the last part of the path
  // is created, not a whole chain.
  EXPECT_NE(watch::PrepareWatchDirectory(temp.PathOf("none/watch")).Why().find("cannot create"),
            std::string::npos);
  EXPECT_FALSE(watch::PrepareWatchDirectory("")) << "no directory named";
  EXPECT_EQ(watch::PrepareWatchDirectory("").Why(), "no watch directory given");
}

TEST_F(WatchServing, TheSocketIsTheUsersAloneAndGoesAtTheEnd) {
  auto server = Open(3);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Path(), directory + "/node3.sock");
  EXPECT_TRUE(S_ISSOCK(ModeOf(server->Path())));
  // The mask 077 covers every group and other bit, so any access beyond the owner's fails this.
  EXPECT_EQ(ModeOf(server->Path()) & 077, 0u);
  auto session = Watch(*server);
  ASSERT_TRUE(session);
  // End itself must remove the socket file, while the server object still exists. The check after
  // reset then shows that destroying the server does not bring the name back.
  server->End(page());
  EXPECT_FALSE(Exists(server->Path()));
  EXPECT_EQ(session->Receive(1000), WatchSession::State::kEnded);
  server.reset();
  EXPECT_FALSE(Exists(directory + "/node3.sock"));
}

TEST_F(WatchServing, ASocketLeftByADeadDoorIsTakenOver) {
  ASSERT_TRUE(watch::PrepareWatchDirectory(directory));
  // A door that died: its socket file stays, nobody listens on it.
  const std::string path = watch::NodeSocketPath(directory, 1);
  int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // bind creates the socket file and close does not remove it. With no listen call and no
  // descriptor left, connecting to the name is refused, which is how a stale socket differs from a
  // live one.
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(dead);
  ASSERT_TRUE(S_ISSOCK(ModeOf(path)));
  auto server = Open(1);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Node(), 1);
  EXPECT_TRUE(Watch(*server));
}

TEST_F(WatchServing, ALiveDoorsSocketIsNeverTaken) {
  auto first = Open();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Node(), 1);
  // Without a node asked for, the next free number is taken.
  auto second = Open();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Node(), 2);
  // Asked for a node a live door holds: refused, and the live door keeps it.
  watch::WatchServerOptions options;
  options.directory = directory;
  options.node = 1;
  // Asking for a given node does not fall through to the next free one as an open without a node
  // does; a taken number is an error.
  auto refused = WatchServer::Open(options);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.Why().find("already published by a running door"), std::string::npos)
      << refused.Why();
  first->Service();  // the probe's connection is let go
  EXPECT_EQ(first->Connected(), 0u);
  EXPECT_TRUE(Watch(*first));
}

TEST_F(WatchServing, AWatcherIsToldWhyNoDoorAnswers) {
  ASSERT_TRUE(watch::PrepareWatchDirectory(directory));
  const std::string dead = watch::NodeSocketPath(directory, 2);
  {
    // A door that died leaves its socket with nobody listening on it.
    platform::Result<platform::LocalSocket> died = platform::LocalSocket::Listen(dead);
    ASSERT_TRUE(died) << died.Why();
  }
  auto busy = Open(1);
  ASSERT_TRUE(busy);
  // The door takes no connection until it is serviced, so its backlog fills.
  std::vector<platform::LocalSocket> waiting;
  // Sixty-four is an upper bound; the loop ends at the first connection that is refused. Nothing
  // may service this door before the cases below run, or the backlog would empty and the last case
  // would connect.
  for (int i = 0; i < 64; ++i) {
    platform::Result<platform::LocalSocket> more = platform::LocalSocket::Connect(busy->Path());
    if (!more) break;
    waiting.push_back(std::move(*more));
  }
  // On Linux a socket address holds 108 bytes of path, so 120 letters overrun it however short the
  // directory name is.
  const std::string tooLong = directory + "/" + std::string(120, 'n') + ".sock";
  const std::string none = watch::NodeSocketPath(directory, 3);
  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {none, none + ": no door is running there"},
      {dead, dead + ": no door is running there"},
      {tooLong, tooLong + ": the name is too long for a socket"},
      {busy->Path(), busy->Path() + ": the door is not answering"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto connected = WatchSession::Connect(c.path, false);
    EXPECT_FALSE(connected);
    EXPECT_EQ(connected.Why(), c.why);
  }
}

TEST_F(WatchServing, SomethingElseInTheSocketsPlaceIsLeftAlone) {
  temp.Write("watch/node1.sock", "not a socket");
  // Gives the directory a mode that passes the permission check, so that the refusal comes from
  // the file in the socket's place and not from the directory.
  ASSERT_EQ(::chmod(directory.c_str(), 0700), 0);
  watch::WatchServerOptions options;
  options.directory = directory;
  options.node = 1;
  auto refused = WatchServer::Open(options);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.Why().find("not a socket"), std::string::npos) << refused.Why();
  EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/node1.sock"));
}

TEST_F(WatchServing, AWatcherGetsTheStatusAndPageThenTheChanges) {
  auto server = Open();
  ASSERT_TRUE(server);
  DoorState.SecondsLeft = 600;
  // Written before anyone watches, so it can reach the session only as part of the first full
  // page. What is written after Watch has to arrive as changes.
  page().Write("Hello");
  auto session = Watch(*server);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->Node(), 1);
  EXPECT_FALSE(session->KeysAllowed());
  ASSERT_TRUE(session->Status());
  EXPECT_EQ(session->Status()->userName, "John Doe");
  EXPECT_EQ(session->Status()->speed, 38400);
  EXPECT_EQ(session->Status()->secondsLeft, 600);
  EXPECT_EQ(session->Status()->screen, "callers");
  EXPECT_EQ(session->Page().Dump(), page().Dump());

  page().WriteLine(" world");
  page().PutText(70, 25, "TL", 0x3F);
  // Bells leave no mark on the page, so comparing dumps cannot show them; they are counted apart,
  // and two written here must be two taken below.
  page().Write("\a\a");
  DoorState.SecondsLeft = 599;
  server->Refresh(page());
  ReceiveAll(*session);
  EXPECT_EQ(session->Page().Dump(), page().Dump());
  EXPECT_EQ(session->Page().At(70, 25).attribute, 0x3F);
  EXPECT_EQ(session->Page().WhereY(), page().WhereY());
  EXPECT_EQ(session->TakeBells(), 2u);
  EXPECT_EQ(session->Status()->secondsLeft, 599);
}

TEST_F(WatchServing, SeveralWatchersSeeTheSamePage) {
  auto server = Open();
  ASSERT_TRUE(server);
  auto first = Watch(*server);
  // Falls between the two arrivals: the first watcher learns it as a change and the second finds
  // it in its opening page. Both must still end with the same dump.
  page().Write("between the two");
  server->Refresh(page());
  auto second = Watch(*server);
  ASSERT_TRUE(first && second);
  for (int i = 0; i < 30; ++i) {
    page().WriteLine("line " + std::to_string(i));
    server->Refresh(page());
  }
  ReceiveAll(*first);
  ReceiveAll(*second);
  EXPECT_EQ(first->Page().Dump(), page().Dump());
  EXPECT_EQ(second->Page().Dump(), page().Dump());
  EXPECT_EQ(server->Active(), 2u);
}

TEST_F(WatchServing, WatchersBeyondTheLimitAreTurnedAway) {
  auto server = Open();
  ASSERT_TRUE(server);
  std::vector<std::unique_ptr<WatchSession>> sessions;
  for (std::size_t i = 0; i < WatchServer::kMaxWatchers; ++i) sessions.push_back(Watch(*server));
  EXPECT_EQ(server->Active(), WatchServer::kMaxWatchers);
  RawWatcher oneTooMany(server->Path());
  oneTooMany.Send(watch::Encode(watch::WatcherHello{}));
  server->Service();
  bool closed = false;
  // Being turned away means closed without a byte, not even the server's hello, although this
  // newcomer sent a proper one.
  EXPECT_EQ(oneTooMany.Drain(&closed), "");
  EXPECT_TRUE(closed);
  // Destroying the session closes its end, but the server still counts it until it is next
  // serviced.
  sessions.pop_back();
  server->Service();  // the one that left makes room
  EXPECT_TRUE(Watch(*server));
}

// Whatever holds every place, a watcher that says hello and reads is served:
// a connection that never says hello, or a watcher that has stopped reading,
// gives way to it, and so does every one that comes after it.
TEST_F(WatchServing, AWatcherThatReadsIsServedWhateverHoldsTheOtherPlaces) {
  const std::string hello = watch::Encode(watch::WatcherHello{});
  struct Case {
    const char* name;
    bool greeted;        // the peers say hello
    int secondsStalled;  // how long they have held their places when the sysop comes
  };
  // Nine seconds stays below the stall limit, so no peer leaves because of its age. Whatever place
  // the sysop gets has to come from a peer giving way.
  const std::vector<Case> cases = {
      {"sixteen connections that never say hello", false, 0},
      {"sixteen silent connections nine seconds old", false, 9},
      {"sixteen greeted watchers that never read, just greeted", true, 0},
      {"sixteen greeted watchers that have not read for nine seconds", true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = Open();
    ASSERT_TRUE(server);
    std::vector<std::unique_ptr<RawWatcher>> peers;
    // Sends as many peers as there are places, servicing the door after each. The vector keeps
    // every peer from both floods open, so a place can become free only when the server closes a
    // connection. An ASSERT in here leaves the lambda and not the test.
    auto flood = [&] {
      for (std::size_t i = 0; i < WatchServer::kMaxWatchers; ++i) {
        peers.push_back(std::make_unique<RawWatcher>(server->Path()));
        ASSERT_TRUE(peers.back()->Connected());
        if (c.greeted) peers.back()->Send(hello);
        server->Service();  // the listening socket queues only a few
      }
    };
    flood();
    ASSERT_EQ(server->Connected(), WatchServer::kMaxWatchers);
    ASSERT_EQ(server->Active(), c.greeted ? WatchServer::kMaxWatchers : 0u);
    // Steps one second at a time with a refresh in each, as a waiting door would, instead of one
    // jump that the server would see just once.
    for (int s = 0; s < c.secondsStalled; ++s) {
      clock.AdvanceSeconds(1);
      server->Refresh(page());
    }
    auto sysop = Watch(*server);
    ASSERT_TRUE(sysop) << "turned away";
    // The total stays at the limit: sixteen peers, less the one let go, plus the sysop.
    EXPECT_EQ(server->Connected(), WatchServer::kMaxWatchers) << "one peer gave way";
    // Sixteen more of the same come while the sysop watches and reads.
    flood();
    page().PutText(1, 1, "after the second flood", 7);
    server->Refresh(page());
    ReceiveAll(*sysop);
    EXPECT_EQ(sysop->CurrentState(), WatchSession::State::kWaiting) << "the sysop was let go";
    EXPECT_EQ(sysop->Page().Dump(), page().Dump());
    EXPECT_LE(server->Connected(), WatchServer::kMaxWatchers);
  }
}

// Sixteen watchers that read hold their places: a newcomer is turned away
// and none of them is let go for it.
TEST_F(WatchServing, WatchersThatReadKeepTheirPlacesAgainstANewcomer) {
  auto server = Open();
  ASSERT_TRUE(server);
  std::vector<std::unique_ptr<WatchSession>> sessions;
  for (std::size_t i = 0; i < WatchServer::kMaxWatchers; ++i) sessions.push_back(Watch(*server));
  // Every session reads in each of these seconds, so none looks stalled when the newcomers arrive
  // and there is nobody to displace.
  for (int s = 0; s < 3; ++s) {
    clock.AdvanceSeconds(1);
    page().PutText(1, 1, "second " + std::to_string(s), 7);
    server->Refresh(page());
    for (auto& session : sessions) ReceiveAll(*session);
  }
  for (const bool greets : {false, true}) {
    SCOPED_TRACE(greets ? "a newcomer that says hello" : "a silent newcomer");
    RawWatcher newcomer(server->Path());
    if (greets) newcomer.Send(watch::Encode(watch::WatcherHello{}));
    server->Service();
    bool closed = false;
    EXPECT_EQ(newcomer.Drain(&closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(server->Active(), WatchServer::kMaxWatchers);
    // A newcomer refused at the door is not counted as dropped, so zero here means that no
    // established watcher lost its place.
    EXPECT_EQ(server->Dropped(), 0u);
  }
}

TEST_F(WatchServing, AMalformedWatcherIsClosedAndOthersCarryOn) {
  const std::string hello = watch::Encode(watch::WatcherHello{});
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Byte strings that contain zeros are given an explicit length, because the plain string
  // constructor would stop at the first zero and send a shorter message. Each case is sent by a
  // fresh connection while one good watcher stays attached.
  const std::vector<Case> cases = {
      {"garbage first", "GET / HTTP/1.0\r\n\r\n"},
      {"keys before its hello", watch::Encode(watch::Keys{"x"})},
      {"keys from a read-only watcher", hello + watch::Encode(watch::Keys{"x"})},
      {"a second hello", hello + hello},
      {"an unknown message", hello + std::string("\x90\x00\x00", 3)},
      {"a frame too long", hello + std::string("\x82\xFF\x00", 3)},
      {"a door's message", watch::Encode(watch::End{})},
      {"another protocol version", std::string("\x81\x07\x00"
                                               "BRVW\x03\x00\x00",
                                               10)},
  };
  auto server = Open();
  ASSERT_TRUE(server);
  auto good = Watch(*server);
  ASSERT_TRUE(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawWatcher bad(server->Path());
    ASSERT_TRUE(bad.Connected());
    bad.Send(c.bytes);
    server->Service();
    bool closed = false;
    bad.Drain(&closed);
    EXPECT_TRUE(closed);
    // The one left is the good watcher. The bad peer must be gone after a single Service, and none
    // of its keys may have reached the queue, even when a valid hello came before them.
    EXPECT_EQ(server->Connected(), 1u);
    EXPECT_EQ(keys.Queued(), 0u);
  }
  page().Write("still here");
  server->Refresh(page());
  ReceiveAll(*good);
  EXPECT_EQ(good->CurrentState(), WatchSession::State::kWaiting);
  EXPECT_EQ(good->Page().Dump(), page().Dump());
}

TEST_F(WatchServing, AnotherVersionIsToldOursBeforeItIsClosed) {
  auto server = Open();
  ASSERT_TRUE(server);
  RawWatcher old(server->Path());
  // The literal is split because B is a hexadecimal digit: written together, the escape would run
  // on into the text. The length of 10 keeps the zeros inside the message.
  old.Send(
      std::string("\x81\x07\x00"
                  "BRVW\x03\x00\x00",
                  10));
  server->Service();
  bool closed = false;
  std::string got = old.Drain(&closed);
  EXPECT_TRUE(closed);
  // The door's hello is the whole answer; no status or page follows it to a peer that speaks
  // another version.
  EXPECT_EQ(got, watch::Encode(watch::DoorHello{watch::kVersion, 1, false}));
}

TEST_F(WatchServing, WatcherKeysComeBeforeTheLocalKeyboardsAndKeepTheirOrder) {
  auto server = Open();
  ASSERT_TRUE(server);
  auto session = Watch(*server, true);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->KeysAllowed());
  // The local key is waiting before the watcher sends anything, so reading it last shows
  // precedence and not order of arrival.
  keyboard.keys = {'L'};
  // Contains a zero byte, so the length is given; all four bytes must come out unchanged and in
  // order.
  ASSERT_TRUE(session->SendKeys(std::string("ab\0\x48", 4)));
  EXPECT_EQ(keys.Queued(), 0u);
  server->Service();
  std::string read;
  while (keys.KeyPressed()) read.push_back(static_cast<char>(keys.ReadKey()));
  EXPECT_EQ(read, std::string("ab\0\x48L", 5));
  // Zero is also a value that occurs in the watcher's keys, so the loop above ends on KeyPressed
  // and not on what ReadKey returns.
  EXPECT_EQ(keys.ReadKey(), 0) << "an empty keyboard reads as no key";
}

TEST_F(WatchServing, AFloodOfWatcherKeysIsBounded) {
  auto server = Open();
  ASSERT_TRUE(server);
  auto session = Watch(*server, true);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->SendKeys(std::string(1000, 'k')));
  server->Service();
  // The queue stops exactly at its limit when 1000 keys arrive at once, and the sender keeps its
  // connection.
  EXPECT_EQ(keys.Queued(), watch::WatchKeyboard::kMaxQueued);
  EXPECT_EQ(server->Active(), 1u);
}

TEST_F(WatchServing, WatchersKeysReachTheDoorsInputLoop) {
  auto server = Open();
  ASSERT_TRUE(server);
  platform::UseKeyboard(&keys);
  platform::AddPageView(server.get());
  // DoorGetKey runs the door's own wait loop, and this handler is what lets that wait service the
  // watcher's socket. The key sent below is still in the socket when DoorGetKey starts.
  platform::AddWakeSource(
      server->ListenDescriptor(), [](void* s) { static_cast<WatchServer*>(s)->Service(); },
      server.get());
  OpenLocal();
  auto session = Watch(*server, true);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->SendKeys("y"));
  EXPECT_EQ(DoorGetKey(), 'y');
  // The platform was given plain pointers to a server that dies with this test, so both
  // registrations are taken back while it is still alive; the second needs its descriptor.
  platform::RemovePageView(server.get());
  platform::RemoveWakeSource(server->ListenDescriptor());
}

TEST_F(WatchServing, AWatcherThatFallsBehindGetsAFreshPageAndOneThatStopsIsDropped) {
  auto server = Open();
  ASSERT_TRUE(server);
  RawWatcher stopped(server->Path());
  stopped.ShrinkReceiveBuffer();
  stopped.Send(watch::Encode(watch::WatcherHello{}));
  server->Service();
  auto reading = Watch(*server);
  ASSERT_TRUE(reading);
  // Every cell changes at every wait: far more than the backlog holds.
  for (int i = 0; i < 200 && server->Dropped() == 0; ++i) {
    // The letter depends on pass plus row, so no cell keeps its value: row 1 is 'b' in pass 0 and
    // 'c' in pass 1. That is 25 rows of 80 cells, 2000 changes at each refresh.
    for (int row = 1; row <= 25; ++row) {
      page().PutText(1, row, std::string(80, static_cast<char>('a' + (i + row) % 26)),
                     static_cast<std::uint8_t>(i));
    }
    server->Refresh(page());
    if (i % 3 == 0) ReceiveAll(*reading);
  }
  EXPECT_GE(server->Resyncs(), 1u);
  // The test does not advance the clock in this loop, so the drop comes from the amount unsent and
  // not from the time limit. The reader, which catches up every third pass, must not be the one
  // dropped.
  EXPECT_EQ(server->Dropped(), 1u);
  EXPECT_EQ(server->Active(), 1u);
  bool closed = false;
  stopped.Drain(&closed);
  EXPECT_TRUE(closed);
  ReceiveAll(*reading);
  EXPECT_EQ(reading->Page().Dump(), page().Dump());
}

TEST_F(WatchServing, AWatcherThatTakesNothingForLongIsDropped) {
  auto server = Open();
  ASSERT_TRUE(server);
  RawWatcher silent(server->Path());
  server->Service();
  EXPECT_EQ(server->Connected(), 1u);
  // The limit itself is still allowed: the connection stays at exactly kStallSeconds and goes one
  // second later.
  clock.AdvanceSeconds(WatchServer::kStallSeconds);
  server->Refresh(page());
  EXPECT_EQ(server->Connected(), 1u) << "not yet";
  clock.AdvanceSeconds(1);
  server->Refresh(page());
  EXPECT_EQ(server->Connected(), 0u) << "a connection that never said hello";
}

TEST_F(WatchServing, WithNoWatcherNothingIsSent) {
  auto server = Open();
  ASSERT_TRUE(server);
  RawWatcher quiet(server->Path());
  server->Service();
  // Takes the difference because the counter carries over from earlier tests. A connection without
  // a hello must not cause a summary to be built.
  const int before = summaries;
  for (int i = 0; i < 10; ++i) {
    page().Write("unseen");
    server->Refresh(page());
  }
  EXPECT_EQ(quiet.Drain(), "") << "nothing before a hello";
  EXPECT_EQ(summaries, before) << "no watcher, no work at a wait";
}

TEST_F(WatchServing, AWatcherThatTakesNothingForTenSecondsIsDropped) {
  auto server = Open();
  ASSERT_TRUE(server);
  RawWatcher stuck(server->Path());
  stuck.ShrinkReceiveBuffer();
  stuck.Send(watch::Encode(watch::WatcherHello{}));
  server->Service();
  // Fill what the system holds for it, until it has just been given a fresh page.
  for (int i = 0; i < 200 && server->Resyncs() == 0; ++i) {
    for (int row = 1; row <= 25; ++row) {
      page().PutText(1, row, std::string(80, static_cast<char>('a' + (i + row) % 26)), 7);
    }
    server->Refresh(page());
  }
  ASSERT_EQ(server->Resyncs(), 1u);
  // Changing the page before each refresh gives the server something new for the stuck watcher,
  // whose socket is still full.
  page().PutText(1, 1, "x", 7);
  clock.AdvanceSeconds(WatchServer::kStallSeconds);
  server->Refresh(page());
  EXPECT_EQ(server->Dropped(), 0u) << "ten seconds are allowed";
  page().PutText(1, 1, "y", 7);
  clock.AdvanceSeconds(1);
  server->Refresh(page());
  EXPECT_EQ(server->Dropped(), 1u);
  EXPECT_EQ(server->Connected(), 0u);
}

}  // namespace

namespace {

// The door's wait loop as the platform runs it, one second at a time: the
// views are told before the wait, the wake handlers run after it.
void WaitASecond(WatchServer& server, FakeClock& clock, page::TextPage& page, int second) {
  page.PutText(1, 1, "second " + std::to_string(second), 7);
  DoorState.SecondsLeft -= 1;  // the status changes at every wait, as it does on line
  server.Refresh(page);
  clock.AdvanceSeconds(1);
  server.Service();
}

TEST_F(WatchServing, NoWatcherHoldsAPlacePastItsLimitWhileTheDoorWaits) {
  const std::string hello = watch::Encode(watch::WatcherHello{});
  struct Case {
    const char* name;
    std::function<void(RawWatcher&, int second)> act;  // what it does each second
  };
  const std::vector<Case> cases = {
      {"never says a thing", [](RawWatcher&, int) {}},
      {"sends half a hello",
       [&](RawWatcher& w, int s) {
         if (s == 0) w.Send(hello.substr(0, 5));
       }},
      {"spells its hello out a byte a second",
       [&](RawWatcher& w, int s) {
         // Holds back the last byte, so the hello is never complete: a ten-byte hello would send
         // nine, in seconds 0 to 8. Arriving bytes must not extend the time a peer has for its
         // greeting.
         if (s + 1 < static_cast<int>(hello.size()))
           w.Send(hello.substr(static_cast<std::size_t>(s), 1));
       }},
      {"says hello and never reads",
       [&](RawWatcher& w, int s) {
         // Unlike the stalled peers in the tests above, this one leaves its receive buffer at the
         // usual size, so the small writes of each second may all be accepted by the kernel. The
         // limit must hold all the same.
         if (s == 0) w.Send(hello);
       }},
      {"says hello and stops reading after its page",
       [&](RawWatcher& w, int s) {
         if (s == 0) w.Send(hello);
         if (s == 1) w.Drain();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorState.SecondsLeft = 3600;
    auto server = Open();
    ASSERT_TRUE(server);
    auto reading = Watch(*server);  // a watcher that keeps up throughout
    ASSERT_TRUE(reading);
    RawWatcher slow(server->Path());  // and one that takes what there is every nine seconds
    slow.Send(hello);
    RawWatcher peer(server->Path());
    ASSERT_TRUE(peer.Connected());
    server->Service();
    ASSERT_EQ(server->Connected(), 3u);
    int second = 0;
    // Ends as soon as anyone is let go; thirty rounds is the bound if nobody is. The increment
    // runs before the condition is tested again, so second is then the number of rounds completed.
    for (; second < 30 && server->Connected() == 3; ++second) {
      c.act(peer, second);
      WaitASecond(*server, clock, page(), second);
      ReceiveAll(*reading);
      // Reads in rounds 0, 9, 18 and so on. Gaps of nine seconds stay inside the limit, so this
      // watcher must keep its place although it is often behind.
      if (second % 9 == 0) slow.Drain();
    }
    EXPECT_GE(second, WatchServer::kStallSeconds) << "let go too soon";
    // Two rounds of slack cover the boundary, which is itself allowed, and the rounding to whole
    // seconds. With a limit of ten, 10 to 12 rounds pass.
    EXPECT_LE(second, WatchServer::kStallSeconds + 2) << "held a place past its limit";
    bool closed = false;
    peer.Drain(&closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(server->Connected(), 2u) << "only the one past its limit goes";
    EXPECT_EQ(reading->CurrentState(), WatchSession::State::kWaiting);
    EXPECT_EQ(reading->Page().Dump(), page().Dump()) << "the one that reads is still served";
  }
}

// A watcher is sent what changed at a wait, the status and the page's
// changes together, in one write, as the sysop's terminal is.
TEST_F(WatchServing, AWatcherIsSentOneWriteAWaitHoldingAllThatChanged) {
  DoorState.SecondsLeft = 600;
  auto server = Open();
  ASSERT_TRUE(server);
  auto connected = WatchSession::Connect(server->Path(), false);
  ASSERT_TRUE(connected) << connected.Why();
  std::unique_ptr<WatchSession> session = std::move(*connected);
  // Connects by hand and not through Watch, which would service the door before the count could be
  // taken.
  std::size_t before = server->Writes();
  server->Service();
  EXPECT_EQ(server->Writes() - before, 1u) << "the hello, the status and the page";
  ASSERT_TRUE(session->WaitForPage(5000));
  struct Wait {
    const char* name;
    bool figure;  // the status bar's figure changes
    bool status;  // the status changes
    std::size_t writes;
  };
  // When both change, one write is expected and not two; when nothing changes, none at all. The
  // first wait writes "1:00" and each later figure differs, so a true figure flag is a real
  // change.
  const std::vector<Wait> waits = {
      {"both, as each second at a prompt", true, true, 1},
      {"both again", true, true, 1},
      {"the status alone", false, true, 1},
      {"the page alone", true, false, 1},
      {"nothing", false, false, 0},
  };
  int second = 0;
  for (const Wait& w : waits) {
    SCOPED_TRACE(w.name);
    ++second;
    if (w.figure) page().PutText(74, 25, std::to_string(second) + ":00", 0x3F);
    if (w.status) DoorState.SecondsLeft -= 1;
    before = server->Writes();
    server->Refresh(page());
    EXPECT_EQ(server->Writes() - before, w.writes);
    ReceiveAll(*session);
    ASSERT_TRUE(session->Status());
    EXPECT_EQ(session->Status()->secondsLeft, DoorState.SecondsLeft);
    EXPECT_EQ(session->Page().Dump(), page().Dump());
  }
}

// A watcher may ask while the door sleeps at a prompt, long after the loop
// last charged the clock: it is told the figures of the moment it asks.
TEST_F(WatchServing, AWatcherWhoAsksWhileTheDoorSleepsIsToldTheFiguresOfThatMoment) {
  watch::WatchServerOptions options;
  options.directory = directory;
  // Uses SessionSummary because the fixture's Summary returns a constant idle time, which could
  // not show which moment the figures belong to.
  options.summary = &SessionSummary;
  auto opened = WatchServer::Open(options);
  ASSERT_TRUE(opened) << opened.Why();
  std::unique_ptr<WatchServer> server = std::move(*opened);
  platform::AddPageView(server.get());
  platform::AddWakeSource(
      server->ListenDescriptor(), [](void* s) { static_cast<WatchServer*>(s)->Service(); },
      server.get());
  OpenRemote(3600);  // with the inactivity limit of 180 s
  std::unique_ptr<RawWatcher> watcher;
  // Runs while DoorGetKey below is waiting: the watcher arrives 21 seconds in, and the key at 23
  // seconds ends the call. The watcher is declared outside so that it outlives the callback and
  // can be drained afterwards.
  clock.InSeconds(21, [&] {
    watcher = std::make_unique<RawWatcher>(server->Path());
    watcher->Send(watch::Encode(watch::WatcherHello{}));
  });
  clock.InSeconds(23, [&] { keyboard.keys.push_back('x'); });
  EXPECT_EQ(DoorGetKey(), 'x');
  platform::RemovePageView(server.get());
  platform::RemoveWakeSource(server->ListenDescriptor());
  ASSERT_TRUE(watcher);
  // The first wait was a long one, so the loop was not waking every second and a recent pass
  // cannot account for the figures being right.
  ASSERT_EQ(clock.waitSeconds.front(), 120) << "the door slept towards its idle warning";

  watch::DoorReader reader;
  reader.Feed(watcher->Drain());
  std::optional<watch::Status> first;
  // Takes the first status and ignores later ones, because a refresh after the watcher arrived
  // could carry newer figures. Joining at 21 seconds must give 3600 - 21 = 3579 left.
  while (auto message = reader.Next()) {
    if (auto* status = std::get_if<watch::Status>(&*message)) {
      first = *status;
      break;
    }
  }
  ASSERT_TRUE(first) << "no status came";
  EXPECT_EQ(first->secondsLeft, 3600 - 21);
  EXPECT_EQ(first->idleSeconds, 21);
  EXPECT_EQ(first->userName, "John Doe");
}

// A second watcher who comes in the middle of a wait shares the first one's
// page but is told the figures of its own moment.
TEST_F(WatchServing, ALaterWatcherIsToldTheFiguresOfTheMomentItCame) {
  watch::WatchServerOptions options;
  options.directory = directory;
  options.summary = &SessionSummary;
  auto opened = WatchServer::Open(options);
  ASSERT_TRUE(opened) << opened.Why();
  std::unique_ptr<WatchServer> server = std::move(*opened);
  OpenRemote(3600);
  auto early = Watch(*server);
  ASSERT_TRUE(early);
  ASSERT_TRUE(early->Status());
  EXPECT_EQ(early->Status()->secondsLeft, 3600);
  clock.AdvanceSeconds(5);  // no pass of the loop in between
  auto late = Watch(*server);
  ASSERT_TRUE(late);
  ASSERT_TRUE(late->Status());
  // Five seconds after opening with 3600, the newcomer must be told 3595. The early watcher hears
  // of it at the Refresh below.
  EXPECT_EQ(late->Status()->secondsLeft, 3595);
  EXPECT_EQ(late->Status()->idleSeconds, 5);
  server->Refresh(page());
  ReceiveAll(*early);
  ReceiveAll(*late);
  EXPECT_EQ(early->Status()->secondsLeft, 3595) << "the next wait tells everyone";
  EXPECT_EQ(late->Status()->secondsLeft, 3595);
}

// Leaves a socket file that nobody listens on, as a door killed outright does.
void LeaveStaleSocket(const std::string& path) {
  // The name must be free, since bind fails on an existing file; callers clear it first. A failed
  // ASSERT returns from this helper alone.
  int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(dead);
}

TEST_F(WatchServing, DoorsStartingTogetherOverStaleSocketsAllPublish) {
  constexpr int kDoors = 12;
  // Binding sets the process's file mode mask for a moment; threads share it.
  const mode_t mask = ::umask(022);
  // The outcome depends on how the threads interleave, so the start is repeated many times, each
  // from a new directory with nodes 1 and 2 stale.
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(directory);
    ASSERT_TRUE(watch::PrepareWatchDirectory(directory));
    LeaveStaleSocket(watch::NodeSocketPath(directory, 1));
    LeaveStaleSocket(watch::NodeSocketPath(directory, 2));
    // Sized before the threads start, so each thread writes its own slot and the vectors never
    // reallocate. No lock is needed, as the results are read after the joins.
    std::vector<std::unique_ptr<WatchServer>> servers(kDoors);
    std::vector<std::string> reasons(kDoors);
    std::vector<std::thread> doors;
    for (int i = 0; i < kDoors; ++i) {
      // The index is captured by value; by reference, a thread could read it after the loop had
      // moved on.
      doors.emplace_back([&, i] {
        watch::WatchServerOptions options;
        options.directory = directory;
        auto opened = WatchServer::Open(options);
        if (opened) {
          servers[static_cast<std::size_t>(i)] = std::move(*opened);
        } else {
          reasons[static_cast<std::size_t>(i)] = opened.Why();
        }
      });
    }
    for (std::thread& door : doors) door.join();
    // Each door let go of the others' probes, as its first wait does.
    for (auto& server : servers) {
      if (server) server->Service();
    }
    std::set<int> nodes;
    for (int i = 0; i < kDoors; ++i) {
      const auto& server = servers[static_cast<std::size_t>(i)];
      ASSERT_TRUE(server) << reasons[static_cast<std::size_t>(i)];
      nodes.insert(server->Node());
      // Its socket file is its own: a watcher who connects reaches this door.
      RawWatcher watcher(server->Path());
      ASSERT_TRUE(watcher.Connected()) << server->Path();
      server->Service();
      // The connection went by path, so it lands on whichever server is bound there now. If
      // another door had replaced this one's file, the count here would be 0.
      EXPECT_EQ(server->Connected(), 1u) << server->Path() << " leads to another door";
    }
    // A set drops duplicates, so twelve entries mean that no two doors claimed the same node.
    EXPECT_EQ(nodes.size(), static_cast<std::size_t>(kDoors));
    if (HasFailure()) break;
  }
  ::umask(mask);
}

TEST_F(WatchServing, WhatIsNoSocketKeepsItsNameAndTheDoorTakesTheNext) {
  ASSERT_TRUE(watch::PrepareWatchDirectory(directory));
  const std::string name = watch::NodeSocketPath(directory, 1);
  const std::string live = temp.PathOf("elsewhere.sock");
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a file", [&] { temp.Write("watch/node1.sock", "not a socket"); }},
      {"a directory", [&] { ASSERT_EQ(::mkdir(name.c_str(), 0700), 0); }},
      {"a link to nowhere", [&] { ASSERT_EQ(::symlink("/nonexistent", name.c_str()), 0); }},
      {"a link to a stale socket",
       [&] {
         LeaveStaleSocket(live);
         ASSERT_EQ(::symlink(live.c_str(), name.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not what it points to, so the socket elsewhere needs its own
    // removal before the next case binds it again.
    std::filesystem::remove_all(name);
    std::filesystem::remove(live);
    c.make();
    const mode_t before = ModeOf(name);
    // Declared inside the loop, so the server ends with each case and node 2 is free again for the
    // next one.
    auto server = Open();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Node(), 2);
    EXPECT_EQ(ModeOf(name), before) << "left as it was";
    // Only the last case creates a socket at the far end of a link, so the check below does not
    // apply to the others.
    if (!std::string(c.name).ends_with("stale socket")) continue;
    EXPECT_TRUE(S_ISSOCK(ModeOf(live))) << "what a link points to is not removed either";
  }
}

}  // namespace

#include "platform/rendezvous/local_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "tests/support/fixtures.h"

namespace {

class LocalSocket : public ::testing::Test {
 protected:
  fixture::TempDir dir;
  std::string path = dir.PathOf("node1.sock");
};

TEST_F(LocalSocket, AWatcherConnectsToADoorListeningAndIsAccepted) {
  platform::Result<platform::LocalSocket> door = platform::LocalSocket::Listen(path);
  ASSERT_TRUE(door) << door.Why();
  platform::Result<platform::LocalSocket> watcher = platform::LocalSocket::Connect(path);
  ASSERT_TRUE(watcher) << watcher.Why();
  EXPECT_TRUE(watcher->IsOpen());
  platform::LocalSocket accepted = door->Accept();
  ASSERT_TRUE(accepted.IsOpen());
  ASSERT_TRUE(watcher->SendAll("hello"));
  char buffer[8];
  platform::LocalSocket::Transfer got = accepted.ReceiveSome(buffer, sizeof buffer);
  EXPECT_EQ(got.outcome, platform::LocalSocket::Transfer::kMoved);
  EXPECT_EQ(std::string(buffer, got.bytes), "hello");
}

// The watch layer takes each of these failures for something different (a
// free node, a stale socket to take back, a name it cannot use), so each
// must come with the system's number as well as its words.
TEST_F(LocalSocket, FailuresCarryTheSystemsNumberAndWords) {
  const std::string tooLong = dir.PathOf(std::string(120, 'n'));
  const std::string stale = dir.PathOf("stale.sock");
  {
    // A door that died leaves its socket file behind with nobody listening.
    platform::Result<platform::LocalSocket> died = platform::LocalSocket::Listen(stale);
    ASSERT_TRUE(died) << died.Why();
  }
  platform::Result<platform::LocalSocket> door = platform::LocalSocket::Listen(path);
  ASSERT_TRUE(door) << door.Why();

  struct Case {
    const char* step;
    platform::Result<platform::LocalSocket> result;
    std::errc cause;
  };
  Case cases[] = {
      {"connecting where no socket is", platform::LocalSocket::Connect(dir.PathOf("none.sock")),
       std::errc::no_such_file_or_directory},
      {"connecting to a socket nobody listens on", platform::LocalSocket::Connect(stale),
       std::errc::connection_refused},
      {"connecting by a name too long for a socket", platform::LocalSocket::Connect(tooLong),
       std::errc::filename_too_long},
      {"listening by a name too long for a socket", platform::LocalSocket::Listen(tooLong),
       std::errc::filename_too_long},
      {"listening where a door listens already", platform::LocalSocket::Listen(path),
       std::errc::address_in_use},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_FALSE(c.result);
    EXPECT_TRUE(c.result.FailedWith(c.cause)) << c.result.Code() << " " << c.result.Why();
    EXPECT_EQ(c.result.Why(), std::make_error_code(c.cause).message());
  }
}

TEST_F(LocalSocket, ADoorWhoseBacklogIsFullIsBusyNotGone) {
  platform::Result<platform::LocalSocket> door = platform::LocalSocket::Listen(path);
  ASSERT_TRUE(door) << door.Why();
  // Nobody is accepted, so the backlog fills and a connection waits no more.
  std::vector<platform::LocalSocket> queued;
  platform::Result<platform::LocalSocket> last = platform::LocalSocket::Connect(path);
  for (int i = 0; i < 64 && last; ++i) {
    queued.push_back(std::move(*last));
    last = platform::LocalSocket::Connect(path);
  }
  ASSERT_FALSE(last) << "the backlog never filled";
  EXPECT_TRUE(last.FailedWith(std::errc::resource_unavailable_try_again)) << last.Why();
}

}  // namespace

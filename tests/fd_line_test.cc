#include "platform/fd_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace {

using platform::FdLine;

constexpr int kPort = 0;
// Long enough for any machine under load, short enough to fail rather than
// hang when a byte never comes.
constexpr int kPeerTimeoutMs = 5000;
constexpr std::size_t kScreenful = 4000;
constexpr std::size_t kFewWrites = 4;

void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// The two ends of a connection to the caller: the line's descriptors and the
// caller's (the peer's).
struct Connection {
  int lineRead = -1;
  int lineWrite = -1;
  int peerRead = -1;
  int peerWrite = -1;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    ClosePeer();
    ClosePair(lineRead, lineWrite);
  }

  void ClosePeer() { ClosePair(peerRead, peerWrite); }

 private:
  // A socket serves both ways under one descriptor: closed once.
  static void ClosePair(int& readEnd, int& writeEnd) {
    if (writeEnd == readEnd) writeEnd = -1;
    CloseIfOpen(readEnd);
    CloseIfOpen(writeEnd);
  }

 public:
  void PeerSends(std::string_view bytes) const {
    ASSERT_EQ(::write(peerWrite, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything that arrives at the peer until count bytes are there, or the
  // wait runs out, or the line's end is closed.
  std::string PeerReceives(std::size_t count) const {
    std::string got;
    while (got.size() < count) {
      pollfd in{peerRead, POLLIN, 0};
      if (::poll(&in, 1, kPeerTimeoutMs) <= 0) break;
      char buffer[1024];
      ssize_t n = ::read(peerRead, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// One bidirectional socket, as a telnet or rlogin daemon hands over.
std::unique_ptr<Connection> SocketConnection() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return nullptr;
  auto c = std::make_unique<Connection>();
  c->lineRead = c->lineWrite = ends[0];
  c->peerRead = c->peerWrite = ends[1];
  return c;
}

// Two pipes, as a parent that runs the door with its standard input and
// output redirected.
std::unique_ptr<Connection> PipeConnection() {
  int toLine[2];
  int fromLine[2];
  if (::pipe(toLine) != 0) return nullptr;
  if (::pipe(fromLine) != 0) {
    ::close(toLine[0]);
    ::close(toLine[1]);
    return nullptr;
  }
  auto c = std::make_unique<Connection>();
  c->lineRead = toLine[0];
  c->peerWrite = toLine[1];
  c->peerRead = fromLine[0];
  c->lineWrite = fromLine[1];
  return c;
}

struct Kind {
  const char* name;
  std::unique_ptr<Connection> (*make)();
};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

class FdLineTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    connection = GetParam().make();
    ASSERT_NE(connection, nullptr) << "could not make the descriptors";
    line = std::make_unique<FdLine>(connection->lineRead, connection->lineWrite);
    ASSERT_TRUE(line->Initialise(kPort));
  }

  void TearDown() override {
    line.reset();
    connection.reset();
  }

  void Transmit(std::string_view bytes) {
    for (char c : bytes) line->Transmit(kPort, static_cast<std::uint8_t>(c));
  }

  std::string ReceiveAll(std::size_t count) {
    std::string got;
    for (std::size_t i = 0; i < count; ++i) got.push_back(static_cast<char>(line->Receive(kPort)));
    return got;
  }

  std::unique_ptr<Connection> connection;
  std::unique_ptr<FdLine> line;
};

std::string Pattern(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i % 251));
  return bytes;
}

TEST_P(FdLineTest, DeliversTransmittedBytesInOrderOnceDrainedOrFlushed) {
  Transmit("Hello");
  line->Drain();
  EXPECT_EQ(connection->PeerReceives(5), "Hello");

  Transmit(std::string("\x1B[2J\r\n\xC4\x00", 7));
  line->FlushOutput(kPort);
  EXPECT_EQ(connection->PeerReceives(7), std::string("\x1B[2J\r\n\xC4\x00", 7));
}

TEST_P(FdLineTest, SendsAScreenfulTransmittedByteByByteInAFewWrites) {
  const std::string screen = Pattern(kScreenful);
  Transmit(screen);
  line->Drain();

  EXPECT_LE(line->WriteCalls(), kFewWrites);
  EXPECT_EQ(connection->PeerReceives(kScreenful), screen);
}

TEST_P(FdLineTest, SendsOnItsOwnWhenTheBufferFills) {
  const std::string bytes = Pattern(FdLine::kBufferSize);
  Transmit(bytes);
  EXPECT_EQ(connection->PeerReceives(bytes.size()), bytes) << "without a drain";
}

TEST_P(FdLineTest, PushesOutWhatItHoldsBeforeWaitingForTheCaller) {
  Transmit("Press Enter");
  connection->PeerSends("\r");
  EXPECT_EQ(line->Receive(kPort), '\r');
  EXPECT_EQ(connection->PeerReceives(11), "Press Enter");
}

TEST_P(FdLineTest, ReportsAndReturnsTheCallersBytesInOrder) {
  EXPECT_FALSE(line->Status(kPort).dataReady);

  connection->PeerSends("ab\xFF");
  pollfd in{connection->lineRead, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, kPeerTimeoutMs), 1);
  platform::PortStatus status = line->Status(kPort);
  EXPECT_TRUE(status.dataReady);
  EXPECT_TRUE(status.carrier);

  EXPECT_EQ(ReceiveAll(3), "ab\xFF");
  EXPECT_FALSE(line->Status(kPort).dataReady);
  EXPECT_TRUE(line->Status(kPort).carrier);
}

TEST_P(FdLineTest, ReadsAClosedPeerAsALostCarrier) {
  EXPECT_TRUE(line->Status(kPort).carrier);
  EXPECT_GE(line->InputDescriptor(), 0);
  connection->ClosePeer();

  platform::PortStatus status = line->Status(kPort);
  EXPECT_FALSE(status.carrier);
  EXPECT_FALSE(status.dataReady);
  EXPECT_EQ(line->InputDescriptor(), -1) << "nothing left to wait on";
  EXPECT_EQ(line->Receive(kPort), 0) << "a receive must not wait for ever";
}

TEST_P(FdLineTest, SurvivesWritingToAPeerThatHasGone) {
  connection->ClosePeer();
  Transmit(Pattern(kScreenful));
  line->Drain();
  Transmit("more");
  line->FlushOutput(kPort);

  EXPECT_FALSE(line->Status(kPort).carrier);
  EXPECT_FALSE(line->Carrier());
}

TEST_P(FdLineTest, HandsOverTheLastBytesOfAPeerBeforeReportingItGone) {
  connection->PeerSends("bye");
  connection->ClosePeer();

  platform::PortStatus status = line->Status(kPort);
  EXPECT_TRUE(status.dataReady);
  EXPECT_TRUE(status.carrier);
  EXPECT_EQ(ReceiveAll(3), "bye");
  EXPECT_FALSE(line->Status(kPort).carrier);
}

TEST_P(FdLineTest, ReceiveWaitsForAByteThatIsNotThereYet) {
  std::promise<void> started;
  std::future<void> receiving = started.get_future();
  std::future<std::uint8_t> received = std::async(std::launch::async, [&] {
    started.set_value();
    return line->Receive(kPort);
  });
  receiving.wait();
  connection->PeerSends("k");

  if (received.wait_for(std::chrono::milliseconds(kPeerTimeoutMs)) != std::future_status::ready) {
    connection->ClosePeer();  // lets the receive give up so the test can end
    ADD_FAILURE() << "the byte never came through";
  }
  EXPECT_EQ(received.get(), 'k');
}

INSTANTIATE_TEST_SUITE_P(Descriptors, FdLineTest,
                         ::testing::Values(Kind{"Socket", SocketConnection},
                                           Kind{"Pipes", PipeConnection}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FdLine, InitialisesOnlyWithValidDescriptors) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  {
    FdLine line(ends[0], ends[0]);
    EXPECT_TRUE(line.Initialise(kPort));
    EXPECT_FALSE(line.DriverInfo(kPort).empty());
  }
  ::close(ends[0]);
  ::close(ends[1]);

  FdLine none(-1, -1);
  EXPECT_FALSE(none.Initialise(kPort));
  FdLine noOutput(0, -1);
  EXPECT_FALSE(noOutput.Initialise(kPort));
  EXPECT_FALSE(none.DriverInfo(kPort).empty());
}

}  // namespace

#include "platform/line/fd_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "codec/key_sequence.h"
#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/pty_terminal.h"

namespace {

using codec::KeySequenceDecoder;
using platform::Charset;
using platform::FdLine;
using platform::LineSetup;
namespace scan = codec::scan;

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
  // A pipe brings keys written down beforehand: its end counts once the door
  // waits for a key after them, not at the look after the last one.
  bool endsAtTheNextWait;
};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

class FdLineOnEachKind : public ::testing::TestWithParam<Kind> {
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

TEST_P(FdLineOnEachKind, DeliversTransmittedBytesInOrderOnceDrainedOrFlushed) {
  Transmit("Hello");
  line->Drain();
  EXPECT_EQ(connection->PeerReceives(5), "Hello");

  Transmit(std::string("\x1B[2J\r\n\xC4\x00", 7));
  line->FlushOutput(kPort);
  EXPECT_EQ(connection->PeerReceives(7), std::string("\x1B[2J\r\n\xC4\x00", 7));
}

TEST_P(FdLineOnEachKind, SendsAScreenfulTransmittedByteByByteInAFewWrites) {
  const std::string screen = Pattern(kScreenful);
  Transmit(screen);
  line->Drain();

  EXPECT_LE(line->WriteCalls(), kFewWrites);
  EXPECT_EQ(connection->PeerReceives(kScreenful), screen);
}

TEST_P(FdLineOnEachKind, SendsOnItsOwnWhenTheBufferFills) {
  const std::string bytes = Pattern(FdLine::kBufferSize);
  Transmit(bytes);
  EXPECT_EQ(connection->PeerReceives(bytes.size()), bytes) << "without a drain";
}

TEST_P(FdLineOnEachKind, PushesOutWhatItHoldsBeforeWaitingForTheCaller) {
  Transmit("Press Enter");
  connection->PeerSends("\r");
  EXPECT_EQ(line->Receive(kPort), '\r');
  EXPECT_EQ(connection->PeerReceives(11), "Press Enter");
}

TEST_P(FdLineOnEachKind, ReportsAndReturnsTheCallersBytesInOrder) {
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

TEST_P(FdLineOnEachKind, ReadsAClosedPeerAsALostCarrier) {
  EXPECT_TRUE(line->Status(kPort).carrier);
  EXPECT_GE(line->InputDescriptor(), 0);
  connection->ClosePeer();

  platform::PortStatus status = line->Status(kPort);
  EXPECT_FALSE(status.carrier);
  EXPECT_FALSE(status.dataReady);
  EXPECT_EQ(line->InputDescriptor(), -1) << "nothing left to wait on";
  EXPECT_EQ(line->Receive(kPort), 0) << "a receive must not wait for ever";
}

TEST_P(FdLineOnEachKind, SurvivesWritingToAPeerThatHasGone) {
  connection->ClosePeer();
  Transmit(Pattern(kScreenful));
  line->Drain();
  Transmit("more");
  line->FlushOutput(kPort);

  EXPECT_FALSE(line->Status(kPort).carrier);
  EXPECT_FALSE(line->Carrier());
}

TEST_P(FdLineOnEachKind, HandsOverTheLastBytesOfAPeerBeforeReportingItGone) {
  connection->PeerSends("bye");
  connection->ClosePeer();

  platform::PortStatus status = line->Status(kPort);
  EXPECT_TRUE(status.dataReady);
  EXPECT_TRUE(status.carrier);
  EXPECT_EQ(ReceiveAll(3), "bye");
  if (GetParam().endsAtTheNextWait) {
    for (int look = 0; look < 3; ++look) {
      EXPECT_TRUE(line->Status(kPort).carrier) << "look " << look << " after the last key";
    }
    // The door's wait for the next key: the line is ready at once, with its end.
    const int waitedOn = line->InputDescriptor();
    ASSERT_GE(waitedOn, 0) << "a wait that nothing would end";
    pollfd ready{waitedOn, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 0), 1);
    line->AfterWait(true);
  }
  EXPECT_FALSE(line->Status(kPort).carrier);
  EXPECT_EQ(line->InputDescriptor(), -1) << "nothing left to wait on";
}

TEST_P(FdLineOnEachKind, ReceiveWaitsForAByteThatIsNotThereYet) {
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

INSTANTIATE_TEST_SUITE_P(Descriptors, FdLineOnEachKind,
                         ::testing::Values(Kind{"Socket", SocketConnection, false},
                                           Kind{"Pipes", PipeConnection, true}),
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

// ---------------------------------------------------------------------------
// The caller's line on real descriptors: what the door's keys and the
// caller's screen become on the way, and how a line ends.

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A socket pair: the line's end and the caller's.
class SocketPair {
 public:
  int line = -1;
  int peer = -1;
  SocketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
      line = ends[0];
      peer = ends[1];
    }
  }
  ~SocketPair() {
    ClosePeer();
    if (line >= 0) ::close(line);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  void ClosePeer() {
    if (peer >= 0) ::close(peer);
    peer = -1;
  }
  void Send(std::string_view bytes) const {
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Waits until the line's end has something to read.
  void AwaitAtLine() const {
    pollfd in{line, POLLIN, 0};
    ASSERT_EQ(::poll(&in, 1, kPeerTimeoutMs), 1);
  }
  // Everything that has reached the caller until `count` bytes are there.
  std::string Received(std::size_t count) const {
    std::string got;
    while (got.size() < count) {
      pollfd in{peer, POLLIN, 0};
      if (::poll(&in, 1, kPeerTimeoutMs) <= 0) break;
      char buffer[4096];
      ssize_t n = ::read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
};

LineSetup LineOf(bool telnet, Charset charset) {
  LineSetup setup;
  setup.name = "fd 7";
  setup.telnet = telnet;
  setup.charset = charset;
  return setup;
}

std::string ReceiveWaiting(FdLine& line) {
  std::string keys;
  while (line.Status(kPort).dataReady) keys.push_back(static_cast<char>(line.Receive(kPort)));
  return keys;
}

TEST(Line, IsNotWatchedBeforeTheDoorOpensIt) {
  SocketPair pair;
  FdLine line(pair.line, pair.line);
  pair.Send("x");
  EXPECT_EQ(line.InputDescriptor(), -1) << "a local session must not wake for the line";
  ASSERT_TRUE(line.Initialise(kPort));
  EXPECT_EQ(line.InputDescriptor(), pair.line);
}

TEST(Line, IdentifiesItselfByTransportAndEncoding) {
  struct Case {
    std::string name;
    bool telnet;
    Charset charset;
    std::string info;
  };
  const std::vector<Case> cases = {
      {"stdio", false, Charset::kCp437, "Brinvale line: stdio"},
      {"fd 5", false, Charset::kCp437, "Brinvale line: fd 5"},
      {"tcp 127.0.0.1:2323", true, Charset::kUtf8, "Brinvale line: tcp 127.0.0.1:2323 telnet utf8"},
      {"serial /dev/ttyS0", false, Charset::kUtf8, "Brinvale line: serial /dev/ttyS0 utf8"},
  };
  for (const Case& c : cases) {
    LineSetup setup;
    setup.name = c.name;
    setup.telnet = c.telnet;
    setup.charset = c.charset;
    FdLine line(-1, -1, setup);
    EXPECT_EQ(line.DriverInfo(kPort), c.info);
  }
}

struct InputCase {
  const char* name;
  bool telnet;
  Charset charset;
  std::string received;
  std::string keys;
};

TEST(Line, HandsTheDoorOnlyKeys) {
  const std::vector<InputCase> cases = {
      {"plain bytes", false, Charset::kCp437, "ab\xFF", "ab\xFF"},
      {"CR LF is one Enter", false, Charset::kCp437, "\r\n\r\n", "\r\r"},
      {"NUL is no key", false, Charset::kCp437, Bytes({0, 'a', 0, 0}), "a"},
      {"telnet commands removed", true, Charset::kCp437,
       Bytes({255, 253, 1, 'a', 255, 250, 31, 0, 80, 0, 25, 255, 240, 255, 255, '\r', 0}),
       Bytes({'a', 255, '\r'})},
      {"telnet CR LF is one Enter", true, Charset::kCp437, "\r\n", "\r"},
      {"UTF-8 to code page 437", false, Charset::kUtf8, "é─€x", "\x82\xC4x"},
      {"telnet and UTF-8 together", true, Charset::kUtf8, Bytes({0xC3, 255, 241, 0xA9, '\r', '\n'}),
       "\x82\r"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    FdLine line(pair.line, pair.line, LineOf(c.telnet, c.charset));
    ASSERT_TRUE(line.Initialise(kPort));
    pair.Send(c.received);
    pair.AwaitAtLine();
    EXPECT_EQ(ReceiveWaiting(line), c.keys);
    EXPECT_TRUE(line.Carrier());
  }
}

struct OutputCase {
  const char* name;
  bool telnet;
  Charset charset;
  std::string sent;
  std::string arrives;
};

TEST(Line, SendsTheDoorsBytesAsTheCallersTerminalNeedsThem) {
  const std::string offer = Bytes({255, 251, 1, 255, 251, 3, 255, 253, 31});
  const std::vector<OutputCase> cases = {
      {"code page 437 untouched", false, Charset::kCp437, "\xC4\xFF\x1B[2J", "\xC4\xFF\x1B[2J"},
      {"telnet doubles FF after its offer", true, Charset::kCp437, "J\xFFn",
       offer + Bytes({'J', 255, 255, 'n'})},
      {"UTF-8 leaves the clear and its home as they are", false, Charset::kUtf8,
       "\x1B[2J\x1B[H\xDA\xC4", "\x1B[2J\x1B[H┌─"},
      {"UTF-8 over telnet has no FF to double", true, Charset::kUtf8, "\xFF", offer + "\xC2\xA0"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    FdLine line(pair.line, pair.line, LineOf(c.telnet, c.charset));
    ASSERT_TRUE(line.Initialise(kPort));
    for (char byte : c.sent) line.Transmit(kPort, static_cast<std::uint8_t>(byte));
    line.FlushOutput(kPort);
    EXPECT_EQ(pair.Received(c.arrives.size()), c.arrives);
  }
}

TEST(Line, AnswersTelnetRequestsItDoesNotSupport) {
  SocketPair pair;
  FdLine line(pair.line, pair.line, LineOf(true, Charset::kCp437));
  ASSERT_TRUE(line.Initialise(kPort));
  // NAWS is asked for, so its WILL is a yes; LINEMODE is not.
  pair.Send(Bytes({255, 253, 24, 255, 251, 31, 255, 251, 34}));
  pair.AwaitAtLine();
  EXPECT_FALSE(line.Status(kPort).dataReady);
  line.Drain();
  const std::string expected =
      Bytes({255, 251, 1, 255, 251, 3, 255, 253, 31, 255, 252, 24, 255, 254, 34});
  EXPECT_EQ(pair.Received(expected.size()), expected);
}

TEST(Line, GivesTheWindowSizeATelnetClientSendsAndEachChange) {
  for (Charset charset : {Charset::kCp437, Charset::kUtf8}) {
    SCOPED_TRACE(charset == Charset::kUtf8 ? "UTF-8" : "code page 437");
    SocketPair pair;
    FdLine line(pair.line, pair.line, LineOf(true, charset));
    ASSERT_TRUE(line.Initialise(kPort));
    EXPECT_EQ(line.CallerScreenSize(), platform::ScreenSize{}) << "nothing said yet";
    pair.Send(Bytes({255, 251, 31, 255, 250, 31, 0, 100, 0, 40, 255, 240}) + "a");
    pair.AwaitAtLine();
    EXPECT_TRUE(line.Status(kPort).dataReady);
    EXPECT_EQ(line.CallerScreenSize(), (platform::ScreenSize{100, 40}));
    EXPECT_EQ(line.Receive(kPort), 'a') << "the size is no key";
    pair.Send(Bytes({255, 250, 31, 0, 132, 0, 50, 255, 240}));
    pair.AwaitAtLine();
    EXPECT_FALSE(line.Status(kPort).dataReady);
    EXPECT_EQ(line.CallerScreenSize(), (platform::ScreenSize{132, 50}));
  }
}

TEST(Line, OnAPtyGivesItsWindowSizeAndReadsItAgainWhenTold) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  auto resize = [&](unsigned short columns, unsigned short rows) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ASSERT_EQ(::ioctl(pty.Master(), TIOCSWINSZ, &size), 0);
  };
  resize(100, 40);
  FdLine line(pty.Slave(), pty.Slave(), LineOf(false, Charset::kCp437));
  EXPECT_EQ(line.CallerScreenSize(), platform::ScreenSize{}) << "read when the line opens";
  ASSERT_TRUE(line.Initialise(kPort));
  EXPECT_EQ(line.CallerScreenSize(), (platform::ScreenSize{100, 40}));
  resize(120, 50);
  EXPECT_EQ(line.CallerScreenSize(), (platform::ScreenSize{100, 40})) << "until told";
  line.NoteWindowChange();
  EXPECT_EQ(line.CallerScreenSize(), (platform::ScreenSize{120, 50}));
  line.Deinitialise(kPort);
}

TEST(Line, APlainSocketOrPipeHasNoWindowSize) {
  SocketPair pair;
  FdLine line(pair.line, pair.line, LineOf(false, Charset::kCp437));
  ASSERT_TRUE(line.Initialise(kPort));
  // Telnet bytes on a line that is not telnet are the caller's keys.
  pair.Send(Bytes({255, 250, 31, 0, 100, 0, 40, 255, 240}));
  pair.AwaitAtLine();
  line.NoteWindowChange();
  EXPECT_EQ(line.CallerScreenSize(), platform::ScreenSize{});
}

TEST(Line, SeesAHangUpBehindTypedAheadKeysOnTheNextLook) {
  SocketPair pair;
  FdLine line(pair.line, pair.line);
  ASSERT_TRUE(line.Initialise(kPort));
  pair.Send("xy");
  pair.ClosePeer();
  EXPECT_TRUE(line.Status(kPort).dataReady);
  platform::PortStatus second = line.Status(kPort);
  EXPECT_FALSE(second.carrier) << "the keys still queued must not hide the hang-up";
}

TEST(Line, SeesAHangUpWhenItsKeyQueueIsFull) {
  SocketPair pair;
  FdLine line(pair.line, pair.line);
  ASSERT_TRUE(line.Initialise(kPort));
  pair.Send(std::string(3 * FdLine::kInputLimit, 'a'));
  pair.ClosePeer();
  bool carrier = true;
  for (int look = 0; look < 100 && carrier; ++look) carrier = line.Status(kPort).carrier;
  EXPECT_FALSE(carrier);
  EXPECT_TRUE(line.Status(kPort).dataReady) << "the queued keys are still there";
}

TEST(Line, RestsWhileTheCallerSendsNothingButNuls) {
  SocketPair pair;
  FdLine line(pair.line, pair.line);
  ASSERT_TRUE(line.Initialise(kPort));
  // More than one look reads, so the flood is still there after it.
  const std::string flood(200 * 1024, '\0');
  std::thread sender([&] { ::send(pair.peer, flood.data(), flood.size(), MSG_NOSIGNAL); });
  pair.AwaitAtLine();
  EXPECT_FALSE(line.Status(kPort).dataReady);
  EXPECT_EQ(line.InputDescriptor(), -1) << "a wait must not wake for NULs";
  while (!line.Status(kPort).dataReady && line.InputDescriptor() == -1) {
  }
  sender.join();
  pair.Send("k");
  pair.AwaitAtLine();
  // The rest of the flood is read away until the key comes.
  while (!line.Status(kPort).dataReady) {
  }
  EXPECT_EQ(line.Receive(kPort), 'k');
  EXPECT_GE(line.InputDescriptor(), 0);
}

TEST(Line, CallerWhoTakesNothingWithinTheBoundIsGone) {
  SocketPair pair;
  int small = 4096;
  ::setsockopt(pair.line, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(pair.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  LineSetup setup;
  setup.stallLimitMs = 0;  // the first full buffer is the end
  FdLine line(pair.line, pair.line, setup);
  ASSERT_TRUE(line.Initialise(kPort));
  for (int i = 0; i < 1 << 20 && line.Carrier(); ++i) line.Transmit(kPort, 'x');
  line.Drain();
  EXPECT_FALSE(line.Carrier());
  EXPECT_FALSE(line.Status(kPort).carrier);
}

TEST(Line, CallerWhoReadsSlowlyGetsEverything) {
  SocketPair pair;
  int small = 4096;
  ::setsockopt(pair.line, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  FdLine line(pair.line, pair.line);
  ASSERT_TRUE(line.Initialise(kPort));
  const std::size_t total = 256 * 1024;
  std::string got;
  std::thread reader([&] { got = pair.Received(total); });
  for (std::size_t i = 0; i < total; ++i) line.Transmit(kPort, static_cast<std::uint8_t>(i % 200));
  line.Drain();
  reader.join();
  EXPECT_TRUE(line.Carrier());
  ASSERT_EQ(got.size(), total);
  EXPECT_EQ(static_cast<std::uint8_t>(got[total - 1]), (total - 1) % 200);
}

// A pseudo-terminal as a BBS sets up a serial line: 7 data bits with even
// parity, XON/XOFF, output processing, canonical input with echo.
class TerminalLine : public ::testing::Test {
 protected:
  int master = -1;
  int slave = -1;
  termios before{};

  void SetUp() override {
    PtyEnds ends = OpenPtyEnds();
    master = ends.master;
    slave = ends.device;
    ASSERT_GE(slave, 0) << "no pseudo-terminal";
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    t.c_iflag |= IXON | IXOFF | ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
  }
  void TearDown() override {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  termios Now() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(slave, &t), 0);
    return t;
  }
};

TEST_F(TerminalLine, ChangesOnlyWhatReadingSingleKeysNeedsAndPutsItBack) {
  {
    FdLine line(slave, slave);
    ASSERT_TRUE(line.Initialise(kPort));
    termios during = Now();
    const tcflag_t keyFlags = ICANON | ECHO | ISIG;
    EXPECT_EQ(during.c_lflag, before.c_lflag & ~keyFlags);
    EXPECT_EQ(during.c_iflag, before.c_iflag & ~static_cast<tcflag_t>(ICRNL));
    EXPECT_EQ(during.c_oflag, before.c_oflag) << "output processing stays";
    EXPECT_EQ(during.c_cflag, before.c_cflag) << "speed and line format stay";
    EXPECT_EQ(during.c_cc[VMIN], 1);
    EXPECT_EQ(during.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
  }
  termios after = Now();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

TEST_F(TerminalLine, WithoutModemLinesTheHangUpIsTheCarrier) {
  LineSetup setup;
  setup.modemCarrier = true;  // a pseudo-terminal has no DCD to ask
  FdLine line(slave, slave, setup);
  ASSERT_TRUE(line.Initialise(kPort));
  EXPECT_TRUE(line.Status(kPort).carrier);
  ASSERT_EQ(::write(master, "\r", 1), 1);
  pollfd in{slave, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, kPeerTimeoutMs), 1);
  EXPECT_EQ(ReceiveWaiting(line), "\r") << "CR arrives as CR";
  ::close(master);
  master = -1;
  EXPECT_FALSE(line.Status(kPort).carrier);
}

class DoorOnLine : public DoorTest {};

TEST_F(DoorOnLine, HangUpBehindTypedAheadKeysEndsTheSessionAtTheFirstPrompt) {
  SocketPair pair;
  FdLine real(pair.line, pair.line);
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  pair.Send("xy");
  pair.ClosePeer();
  int keys = 0;
  EXPECT_EQ(ExitCodeOf([&] {
              for (int i = 0; i < 3; ++i) {
                if (DoorGetKey() != 0) ++keys;
              }
            }),
            0);
  EXPECT_LE(keys, 1) << "no second screen after the caller has gone";
  EXPECT_NE(page().Dump().find("* Lost Carrier!"), std::string::npos);
  platform::UseLine(nullptr);
}

// Keys piped to the door (a script's, a preview's) are all the door's, each
// passing its prompt; the end of the pipe ends the session at the prompt
// after the last of them, as a caller who hung up there.
TEST_F(DoorOnLine, KeysOfAPipeAreEachTakenBeforeItsEndEndsTheSession) {
  struct Case {
    const char* what;
    std::string keys;
    int taken;
  };
  const std::vector<Case> cases = {
      {"two keys", "xy", 2},
      {"one Enter, typed as CR LF", "\r\n", 1},
      {"a lone escape, handed on once its wait is over", "\x1B", 1},
      {"nothing at all", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Connection> pipes = PipeConnection();
    ASSERT_NE(pipes, nullptr);
    FdLine real(pipes->lineRead, pipes->lineWrite);
    platform::UseLine(&real);
    InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
    if (!c.keys.empty()) pipes->PeerSends(c.keys);
    CloseIfOpen(pipes->peerWrite);
    int keys = 0;
    EXPECT_EQ(ExitCodeOf([&] {
                for (int i = 0; i < 4; ++i) {
                  if (DoorGetKey() != 0) ++keys;
                }
              }),
              0);
    EXPECT_EQ(keys, c.taken);
    EXPECT_NE(page().Dump().find("* Lost Carrier!"), std::string::npos);
    platform::UseLine(nullptr);
  }
}

// Bytes waiting at the line's end that it has not read yet.
int Unread(int descriptor) {
  int count = 0;
  return ::ioctl(descriptor, FIONREAD, &count) == 0 ? count : -1;
}

// A socket pair whose buffers hold a whole flood, so that the test sends it
// before the line reads a byte.
constexpr std::size_t kWakeUpFill = 64 * 1024;
void RoomFor(const SocketPair& pair, int bytes) {
  ::setsockopt(pair.peer, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  ::setsockopt(pair.line, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

TEST_F(DoorOnLine, LineRestsOnlyBrieflyAfterAWakeUpOfJunkAndReadsNothingMeanwhile) {
  SocketPair pair;
  RoomFor(pair, 1 << 20);
  FdLine real(pair.line, pair.line);
  ASSERT_TRUE(real.Initialise(kPort));
  pair.Send(std::string(3 * kWakeUpFill, '\0') + "k");
  pair.AwaitAtLine();
  EXPECT_FALSE(real.Status(kPort).dataReady);
  EXPECT_EQ(real.InputDescriptor(), -1) << "the wait must not wake at once for more junk";
  const std::int64_t due = real.HeldUntilMs();
  ASSERT_GT(due, clock.milliseconds) << "a rest that no wait ends is a deaf line";
  EXPECT_LE(due - clock.milliseconds, 100) << "the rest is short";
  const int unread = Unread(pair.line);
  EXPECT_GE(unread, static_cast<int>(kWakeUpFill)) << "one wake-up read the whole flood";
  for (int look = 0; look < 10; ++look) EXPECT_FALSE(real.Status(kPort).dataReady);
  EXPECT_EQ(Unread(pair.line), unread) << "a resting line reads nothing";
  int rests = 0;
  while (!real.Status(kPort).dataReady && rests < 10) {
    ASSERT_GE(real.HeldUntilMs(), 0) << "each rest ends at a known time";
    clock.milliseconds = real.HeldUntilMs();
    EXPECT_GE(real.InputDescriptor(), 0) << "after the rest the line is watched again";
    ++rests;
  }
  EXPECT_EQ(real.Receive(kPort), 'k');
  EXPECT_LE(rests, 3);
  EXPECT_EQ(real.HeldUntilMs(), -1);
}

TEST_F(DoorOnLine, KeyBehindAFloodOfJunkComesWithinASecondNotAtTheNextGuard) {
  struct Case {
    const char* name;
    LineSetup setup;
    std::string junk;
  };
  auto repeated = [](const std::string& piece, std::size_t size) {
    std::string junk;
    while (junk.size() < size) junk += piece;
    return junk;
  };
  const std::size_t size = 5 * kWakeUpFill;
  const std::vector<Case> cases = {
      {"NULs", LineOf(false, Charset::kCp437), std::string(size, '\0')},
      {"NULs over telnet and UTF-8", LineOf(true, Charset::kUtf8), std::string(size, '\0')},
      {"0FFh on a UTF-8 line", LineOf(false, Charset::kUtf8), std::string(size, '\xFF')},
      {"late terminal-type answers", LineOf(true, Charset::kCp437),
       repeated(Bytes({255, 250, 24, 0}) + "xterm" + Bytes({255, 240}), size)},
      {"telnet NOPs", LineOf(true, Charset::kCp437), repeated(Bytes({255, 241}), size)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    RoomFor(pair, 1 << 21);
    FdLine real(pair.line, pair.line, c.setup);
    platform::UseLine(&real);
    InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
    pair.Send(c.junk + "\r");
    pair.AwaitAtLine();
    const std::int64_t start = clock.milliseconds;
    const int waits = clock.idleWaits;
    EXPECT_EQ(DoorGetKey(), '\r');
    EXPECT_LT(clock.milliseconds - start, 1000) << "the key waited for a guard";
    EXPECT_GE(clock.idleWaits - waits, 4) << "one wake-up read more than its fill";
    platform::UseLine(nullptr);
  }
}

TEST_F(DoorOnLine, NulFromTheCallerNeitherResetsIdleNorSkipsTheWait) {
  InitDoor(1, 2400, "A", "A", 3600, kAnsi, 25);
  DoorState.WaitForKey = false;
  DoorState.IdleSeconds = 100;
  line.Queue(std::string(1, '\0'));
  EXPECT_EQ(DoorGetKey(), 0);
  EXPECT_EQ(DoorState.IdleSeconds, 100);
  EXPECT_EQ(clock.idleWaits, 1);

  line.Queue(std::string("\0\0z", 3));
  DoorState.WaitForKey = true;
  EXPECT_EQ(DoorGetKey(), 'z');
  EXPECT_EQ(clock.idleWaits, 3) << "one wait for each NUL";
  EXPECT_EQ(DoorState.IdleSeconds, 0) << "a real key is the caller";
}

struct ProbeCase {
  const char* name;
  bool telnet;
  std::string peerSends;  // already on the line when the door opens it
  std::string shows;      // the end of the driver's identification
  std::string keys;       // what the door reads afterwards, in order
};

// The caller's terminal as the door opens the line with --charset=auto: what
// it answers decides the character set within the opening second.
TEST_F(DoorOnLine, AutoCharsetDrawsInWhatTheTerminalAnswers) {
  const std::string will = Bytes({255, 251, 24});
  auto is = [](const std::string& type) {
    return Bytes({255, 250, 24, 0}) + type + Bytes({255, 240});
  };
  const std::vector<ProbeCase> cases = {
      {"answers column 2", false, "\x1B[5;2R", " utf8", ""},
      {"answers column 4", false, "\x1B[5;4R", " cp437", ""},
      {"never answers", false, "", " cp437", ""},
      {"answers garbage", false, "\x1B[0;99999R", " cp437", ""},
      {"answers with twenty digits", false, "\x1B[1;" + std::string(20, '9') + "R", " cp437", ""},
      {"answers with twenty digits, then a key", false, "\x1B[1;" + std::string(20, '1') + "Rq",
       " cp437", "q"},
      {"answers with a number past 64 bits, then a good answer", false,
       "\x1B[99999999999999999999;1R\x1B[1;2R", " utf8", ""},
      {"an answer cut short when the time to answer ends", false, "\x1B[1;" + std::string(20, '9'),
       " cp437", ""},
      {"keys around the answer stay in order", false, "a\x1B[A\x1B[1;2Rb\r", " utf8",
       Bytes({'a', 72, 'b', '\r'})},
      {"a key typed before the answer is read in its character set", false, "\xC3\xA9\x1B[1;2R",
       " utf8", "\x82"},
      {"the same key from a code page 437 terminal", false, "\x82\x1B[1;4R", " cp437", "\x82"},
      {"a telnet type of the xterm kin decides without an answer", true,
       will + is("xterm-256color"), " telnet utf8", ""},
      {"an ANSI-BBS telnet type decides without an answer", true, will + is("syncterm"),
       " telnet cp437", ""},
      {"the answer outweighs the type", true, will + is("xterm") + "\x1B[1;4R", " telnet cp437",
       ""},
      {"a client that declines everything and answers column 4", true,
       Bytes({255, 252, 24, 255, 254, 1, 255, 254, 3}) + "\x1B[1;4R", " telnet cp437", ""},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SocketPair pair;
    LineSetup setup = LineOf(c.telnet, Charset::kAuto);
    FdLine real(pair.line, pair.line, setup);
    platform::UseLine(&real);
    pair.Send(c.peerSends);
    const std::int64_t opened = clock.milliseconds;
    InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
    EXPECT_EQ(clock.milliseconds - opened, 1000) << "the probe costs no time beyond the wait";
    EXPECT_TRUE(DoorState.FossilId.str().ends_with(c.shows)) << DoorState.FossilId.str();
    DoorWrite("\xC4");
    real.Drain();
    const std::string offer =
        c.telnet ? Bytes({255, 251, 1, 255, 251, 3, 255, 253, 24, 255, 253, 31}) : std::string();
    const std::string probe = "\r\xE2\x94\x80\x1B[6n\r\x1B[K";
    // A telnet client that agreed was asked for its type in the meantime.
    const std::string asked =
        c.peerSends.starts_with(will) ? Bytes({255, 250, 24, 1, 255, 240}) : std::string();
    const std::string glyph = c.shows.ends_with("utf8") ? "\xE2\x94\x80" : "\xC4";
    const std::string expected = offer + probe + asked + glyph;
    EXPECT_EQ(pair.Received(expected.size()), expected);
    EXPECT_EQ(ReceiveWaiting(real), c.keys);
    platform::UseLine(nullptr);
  }
}

TEST_F(DoorOnLine, AutoCharsetTakesALateAnswerOutOfTheKeysAndKeepsItsChoice) {
  SocketPair pair;
  FdLine real(pair.line, pair.line, LineOf(false, Charset::kAuto));
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  EXPECT_TRUE(DoorState.FossilId.str().ends_with(" cp437"));
  // The answer comes in two pieces close together, with keys around it.
  pair.Send("x\x1B[1;");
  pair.AwaitAtLine();
  EXPECT_EQ(ReceiveWaiting(real), "x");
  clock.milliseconds += 10;
  pair.Send("2Ry");
  pair.AwaitAtLine();
  EXPECT_EQ(ReceiveWaiting(real), "y");
  DoorWrite("\xC4");
  real.Drain();
  const std::string expected = std::string(codec::CharsetProbe()) + "\xC4";
  EXPECT_EQ(pair.Received(expected.size()), expected) << "the screens go on as they began";
  // Once an answer has come, the same bytes are keys again: xterm's
  // Shift+F3, then Up.
  pair.Send("\x1B[1;2R\x1B[A");
  pair.AwaitAtLine();
  EXPECT_EQ(ReceiveWaiting(real), Bytes({0x56, 72}));
  platform::UseLine(nullptr);
}

TEST_F(DoorOnLine, AutoCharsetDropsAnAnswerCutShortAndLetsAnEscapeKeyThrough) {
  SocketPair pair;
  FdLine real(pair.line, pair.line, LineOf(false, Charset::kAuto));
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  pair.Send("\x1B[12");
  pair.AwaitAtLine();
  EXPECT_EQ(ReceiveWaiting(real), "");
  EXPECT_GE(real.HeldUntilMs(), clock.milliseconds);
  clock.milliseconds = real.HeldUntilMs();
  EXPECT_EQ(ReceiveWaiting(real), "") << "an answer cut short is the terminal's, not keys";
  pair.Send("\x1B");
  pair.AwaitAtLine();
  EXPECT_EQ(ReceiveWaiting(real), "");
  clock.milliseconds += 50;
  EXPECT_EQ(ReceiveWaiting(real), "\x1B");
  platform::UseLine(nullptr);
}

// Keys as callers' terminals send them reach the door as one key each, on
// every kind of line, and a lone ESC is still a key of its own.

std::string Key(std::uint8_t code) {
  return std::string(1, static_cast<char>(code));
}

// The line's clock is the session's, put in place by the fixture.
class LineKeys : public DoorTest {};

TEST_F(LineKeys, OneKeyPressIsOneKeyOnEveryKindOfLine) {
  struct Case {
    const char* name;
    bool telnet;
    Charset charset;
    std::string received;
  };
  // Up, Page Up, F1, Enter and a letter: what a caller presses at the prompts.
  const std::string keys = "\x1b[A\x1b[5~\x1bOP\r\nq";
  const std::vector<Case> cases = {
      {"plain line", false, Charset::kCp437, keys},
      {"telnet", true, Charset::kCp437, "\xff\xfb\x01" + keys},
      {"telnet, a command inside a key", true, Charset::kCp437,
       "\x1b[\xff\xf1"
       "A\x1b[5~\x1bOP\r\nq"},
      {"UTF-8", false, Charset::kUtf8, keys},
      {"telnet and UTF-8", true, Charset::kUtf8, keys},
  };
  const std::string expected = Key(scan::kUp) + Key(scan::kPageUp) + Key(scan::kF1) + "\rq";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    FdLine real(pair.line, pair.line, LineOf(c.telnet, c.charset));
    ASSERT_TRUE(real.Initialise(kPort));
    pair.Send(c.received);
    pair.AwaitAtLine();
    EXPECT_EQ(ReceiveWaiting(real), expected);
  }
}

TEST_F(LineKeys, ALoneEscIsHandedOnOnceItsWaitIsOver) {
  SocketPair pair;
  FdLine real(pair.line, pair.line);
  ASSERT_TRUE(real.Initialise(kPort));
  pair.Send("\x1b");
  pair.AwaitAtLine();
  EXPECT_FALSE(real.Status(kPort).dataReady) << "it may begin a sequence";
  EXPECT_EQ(real.HeldUntilMs(), clock.milliseconds + KeySequenceDecoder::kWaitMs);
  clock.milliseconds += KeySequenceDecoder::kWaitMs - 1;
  EXPECT_FALSE(real.Status(kPort).dataReady);
  clock.milliseconds += 1;
  EXPECT_EQ(ReceiveWaiting(real), "\x1b");
  EXPECT_EQ(real.HeldUntilMs(), -1);
}

TEST_F(LineKeys, AReceiveOfAHeldEscWaitsOnlyOutTheWait) {
  SocketPair pair;
  FdLine real(pair.line, pair.line);
  ASSERT_TRUE(real.Initialise(kPort));
  pair.Send("\x1b");
  pair.AwaitAtLine();
  const std::int64_t before = clock.milliseconds;
  EXPECT_EQ(real.Receive(kPort), 0x1B);
  EXPECT_EQ(clock.milliseconds - before, KeySequenceDecoder::kWaitMs);
}

TEST_F(LineKeys, TheDoorTakesEachKeyPressAsOneKeyAndALoneEscWithoutWaitingASecond) {
  SocketPair pair;
  FdLine real(pair.line, pair.line);
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  pair.Send("\x1b[5~\x1b[A");
  pair.AwaitAtLine();
  EXPECT_EQ(DoorGetKey(), scan::kPageUp);
  EXPECT_EQ(DoorGetKey(), scan::kUp);

  pair.Send("\x1b");
  pair.AwaitAtLine();
  const std::int64_t before = clock.milliseconds;
  EXPECT_EQ(DoorGetKey(), 0x1B);
  EXPECT_EQ(clock.milliseconds - before, KeySequenceDecoder::kWaitMs)
      << "the wait for the rest of a sequence is short";
  platform::UseLine(nullptr);
}

// A terminal's answers are no key at a prompt on any line: the door reads
// none and the caller stays as idle as before them; a key after them counts.
TEST_F(DoorOnLine, TerminalAnswersAreNoKeyAndKeepNoCallerFromBeingIdle) {
  struct Case {
    const char* name;
    bool telnet;
    Charset charset;
  };
  const std::vector<Case> cases = {
      {"a socket", false, Charset::kCp437},
      {"telnet", true, Charset::kCp437},
      {"UTF-8", false, Charset::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SocketPair pair;
    FdLine real(pair.line, pair.line, LineOf(c.telnet, c.charset));
    platform::UseLine(&real);
    InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
    DoorState.IdleSeconds = 100;
    pair.Send("\x1B[0n\x1B[?1;2c\x1B[8;25;80t");
    pair.AwaitAtLine();
    // A pass may only notice what came; the next reads it.
    for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(DoorReadKey(false).IsKey()) << pass;
    EXPECT_GE(DoorState.IdleSeconds, 100) << "the answers kept the caller from being idle";
    pair.Send("\x1B[?64;1;2;6;9;15;16;17;18;21;22cx");
    const DoorKey key = DoorReadKey();
    EXPECT_TRUE(key.IsCharacter('x')) << DoorKeyText(key);
    EXPECT_EQ(DoorState.IdleSeconds, 0);
    platform::UseLine(nullptr);
  }
}

}  // namespace

// Output handed over a text at a time must be the output of a byte at a time:
// on the caller's line under every encoding, on the local page, and through
// the door's writers.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <random>
#include <string>
#include <vector>

#include "door/door.h"
#include "page/text_page.h"
#include "platform/line/fd_line.h"
#include "tests/support/fakes.h"

namespace {

using page::TextPage;
using platform::Charset;
using platform::FdLine;
using platform::LineSetup;

constexpr int kPort = 0;
constexpr int kPeerTimeoutMs = 5000;

// Bytes a door really sends mixed with those that each encoding treats
// specially: 0FFh, escape sequences with a clear screen, code page 437
// glyphs, control bytes; long enough to fill the line's buffer a few times.
std::string Mixed(std::size_t size, unsigned seed) {
  static const std::vector<std::string> pieces = {"Caller 17",
                                                  "\x1B[2J",
                                                  "\x1B[1;33;44m",
                                                  "\x1B[23;80H",
                                                  "\xFF",
                                                  "\xFF\xFF",
                                                  "\xC4\xC4\xB3\xB0\xDB",
                                                  "\r\n",
                                                  "\x07",
                                                  "\x16\x01\x0C",
                                                  "\x1B",
                                                  "[",
                                                  "2J",
                                                  std::string(1, '\0'),
                                                  "NEW!",
                                                  std::string(300, 'x'),
                                                  "\x80\x9B\xFE"};
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) bytes += pieces[random() % pieces.size()];
  return bytes;
}

// A line on one end of a socket pair whose other end is read on a thread
// until it closes, so any amount of output fits. The pair keeps the bounds of
// each send, so the writes the line made can be told apart.
class Captured {
 public:
  explicit Captured(LineSetup setup) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return;
    peer_ = ends[1];
    line_ = ends[0];
    fd_line_ = std::make_unique<FdLine>(line_, line_, setup);
    fd_line_->Initialise(kPort);
    received_ = std::async(std::launch::async, [this] {
      std::string got;
      while (true) {
        pollfd in{peer_, POLLIN, 0};
        if (::poll(&in, 1, kPeerTimeoutMs) <= 0) break;
        char buffer[65536];
        ssize_t n = ::read(peer_, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        writes_.push_back(static_cast<std::size_t>(n));
      }
      return got;
    });
  }
  ~Captured() {
    if (fd_line_) Finish();
    if (peer_ >= 0) ::close(peer_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  bool Ready() const { return fd_line_ != nullptr; }
  FdLine& line() { return *fd_line_; }

  // Everything the caller received, once the line has let go of it.
  std::string Finish() {
    fd_line_.reset();
    ::shutdown(line_, SHUT_WR);
    ::close(line_);
    return received_.get();
  }
  // The size of each write, in order; read only after Finish.
  const std::vector<std::size_t>& writes() const { return writes_; }

 private:
  int line_ = -1;
  int peer_ = -1;
  std::unique_ptr<FdLine> fd_line_;
  std::vector<std::size_t> writes_;
  std::future<std::string> received_;
};

struct Encoding {
  const char* name;
  bool telnet;
  Charset charset;
};

const std::vector<Encoding> kEncodings = {
    {"cp437", false, Charset::kCp437},
    {"cp437 telnet", true, Charset::kCp437},
    {"utf8", false, Charset::kUtf8},
    {"utf8 telnet", true, Charset::kUtf8},
};

TEST(BlockTransmit, SendsTheSameBytesInTheSameWritesAsByteByByteUnderEveryEncoding) {
  const std::string bytes = Mixed(3 * FdLine::kBufferSize + 517, 1);
  // Blocks of every size from one byte to more than the buffer holds.
  const std::vector<std::size_t> blockSizes = {
      1, 2, 3, 7, 64, 255, 4096, FdLine::kBufferSize - 1, FdLine::kBufferSize + 3};
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.name);
    LineSetup setup;
    setup.telnet = e.telnet;
    setup.charset = e.charset;

    Captured single(setup);
    ASSERT_TRUE(single.Ready());
    for (char c : bytes) single.line().Transmit(kPort, static_cast<std::uint8_t>(c));
    const std::string expected = single.Finish();
    ASSERT_GT(expected.size(), bytes.size() / 2);

    for (std::size_t block : blockSizes) {
      SCOPED_TRACE("blocks of " + std::to_string(block));
      Captured blocks(setup);
      ASSERT_TRUE(blocks.Ready());
      std::string_view rest = bytes;
      while (!rest.empty()) {
        blocks.line().TransmitBytes(kPort, rest.substr(0, block));
        rest.remove_prefix(std::min(block, rest.size()));
      }
      EXPECT_EQ(blocks.Finish(), expected);
      EXPECT_EQ(blocks.writes(), single.writes());
    }
  }
}

TEST(BlockTransmit, DoublesEveryFFOnATelnetLineWhereverItFallsInTheBlock) {
  struct Case {
    const char* name;
    std::string block;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"alone", "\xFF", "\xFF\xFF"},
      {"first", "\xFFz", "\xFF\xFFz"},
      {"last", "a\xFF", "a\xFF\xFF"},
      {"two together", "\xFF\xFF", "\xFF\xFF\xFF\xFF"},
      {"apart",
       "a\xFF"
       "b\xFF"
       "c",
       "a\xFF\xFF"
       "b\xFF\xFF"
       "c"},
      {"none", "abc", "abc"},
  };
  LineSetup setup;
  setup.telnet = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Captured line(setup);
    ASSERT_TRUE(line.Ready());
    line.line().TransmitBytes(kPort, c.block);
    const std::string got = line.Finish();
    const std::string offer = codec::telnet::Offer();
    ASSERT_EQ(got.substr(0, offer.size()), offer);
    EXPECT_EQ(got.substr(offer.size()), c.sent);
  }
}

TEST(BlockTransmit, SendsNothingOnceTheLineIsAbandoned) {
  Captured line(LineSetup{});
  ASSERT_TRUE(line.Ready());
  line.line().TransmitBytes(kPort, "kept");
  line.line().Drain();
  line.line().Abandon();
  line.line().TransmitBytes(kPort, Mixed(2 * FdLine::kBufferSize, 2));
  EXPECT_EQ(line.Finish(), "kept");
}

// Every cell, the cursor, the attribute and the bell count.
void ExpectSamePage(const TextPage& a, const TextPage& b) {
  for (int row = 1; row <= TextPage::kRows; ++row) {
    for (int column = 1; column <= TextPage::kColumns; ++column) {
      ASSERT_EQ(a.At(column, row).character, b.At(column, row).character)
          << "column " << column << " row " << row;
      ASSERT_EQ(a.At(column, row).attribute, b.At(column, row).attribute)
          << "column " << column << " row " << row;
    }
  }
  EXPECT_EQ(a.WhereX(), b.WhereX());
  EXPECT_EQ(a.WhereY(), b.WhereY());
  EXPECT_EQ(a.Bells(), b.Bells());
}

TEST(TextPageBlockWrite, ShowsWhatTheSameBytesOneAtATimeShow) {
  struct Case {
    const char* name;
    int top, bottom;  // the window
    int column, row;  // where the cursor starts
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a run ending at column 80", 1, 23, 71, 1, "0123456789"},
      {"a run wrapping past column 80", 1, 23, 75, 2, "0123456789abc"},
      {"runs between controls", 1, 23, 1, 1, "ab\rcd\nef\x08gh\x07ij\r\n"},
      {"backspace at column 1", 1, 23, 1, 3, "\x08\x08z"},
      {"a run that scrolls the window", 1, 23, 1, 23, std::string(200, 'q') + "end"},
      {"a window below the top", 5, 12, 60, 8, std::string(500, 'w') + "\r\nlast"},
      {"a one-row window", 10, 10, 1, 1, std::string(170, 'o') + "\n\n" + "x"},
      {"the whole page", 1, 25, 1, 25, std::string(2100, 'p')},
      {"mixed door output", 1, 23, 1, 1, Mixed(5000, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage single;
    TextPage block;
    for (TextPage* page : {&single, &block}) {
      page->SetWindow(c.top, c.bottom);
      page->SetAttribute(0x1E);
      page->ClearWindow();
      page->GotoXY(c.column, c.row);
      page->SetAttribute(0x4F);
    }
    for (char byte : c.bytes) single.Write(static_cast<std::uint8_t>(byte));
    block.Write(c.bytes);
    ExpectSamePage(single, block);
  }
}

// A line that keeps each block it is handed, to see how the door hands them.
class BlockLine final : public platform::Line {
 public:
  std::vector<std::string> blocks;
  std::string sent;

  bool Initialise(int) override { return true; }
  std::string DriverInfo(int) override { return {}; }
  void Transmit(int, std::uint8_t byte) override {
    blocks.emplace_back(1, static_cast<char>(byte));
    sent.push_back(static_cast<char>(byte));
  }
  void TransmitBytes(int, std::string_view bytes) override {
    blocks.emplace_back(bytes);
    sent.append(bytes);
  }
  std::uint8_t Receive(int) override { return 0; }
  platform::PortStatus Status(int) override { return {false, true}; }
  void FlushOutput(int) override {}
  void Deinitialise(int) override {}
  void Drain() override {}
};

class DoorBlockOutput : public DoorTest {
 protected:
  BlockLine blockLine;

  void SetUp() override {
    DoorTest::SetUp();
    OpenRemote();
    platform::UseLine(&blockLine);
  }
};

TEST_F(DoorBlockOutput, HandsTheLineEachTextAndEachControlSequenceWhole) {
  const std::string text = "Caller \xFF with a long name \xC4\xC4";
  DoorWrite(text);
  DoorSetColour(0x1E);
  DoorGotoXY(80, 23);
  DoorWriteLn("end", 2);
  EXPECT_EQ(blockLine.blocks, (std::vector<std::string>{text, kCsi + "1;33;44m", kCsi + "23;80H",
                                                        "end", "\r\n", "\r\n"}));
}

TEST_F(DoorBlockOutput, EchoesATextWithBellsLocallyLessTheBellsUnlessAsked) {
  const std::string text =
      "\x07"
      "ab\x07\x07"
      "cd\x07";
  for (bool localBell : {false, true}) {
    SCOPED_TRACE(localBell ? "LocalBell" : "no LocalBell");
    platform::ResetPage();
    blockLine.sent.clear();
    DoorState.LocalBell = localBell;
    DoorWrite(text);
    EXPECT_EQ(blockLine.sent, text);
    EXPECT_EQ(page().RowText(1), "abcd");
    EXPECT_EQ(page().WhereX(), 5);
    EXPECT_EQ(page().Bells(), localBell ? 4 : 0);
  }
}

TEST_F(DoorBlockOutput, AnsiCursorNumbersOfEveryWidthHaveNoLeadingZeros) {
  struct Case {
    std::uint8_t column, row;
    std::string sent;
  };
  // Rows beyond the window are sent all the same; only the local move is
  // ignored.
  const std::vector<Case> cases = {{1, 1, kCsi + "1;1H"},       {9, 10, kCsi + "10;9H"},
                                   {99, 100, kCsi + "100;99H"}, {255, 255, kCsi + "255;255H"},
                                   {0, 0, kCsi + "0;0H"},       {10, 9, kCsi + "9;10H"}};
  for (const Case& c : cases) {
    blockLine.sent.clear();
    DoorGotoXY(c.column, c.row);
    EXPECT_EQ(blockLine.sent, c.sent) << int(c.column) << "," << int(c.row);
  }
}

}  // namespace

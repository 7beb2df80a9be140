// Telnet as the caller's line applies it: commands out of the data, answers
// only where one is owed, FF doubled on the way out.

#include "codec/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using codec::telnet::Decoder;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct TelnetCase {
  const char* name;
  std::string received;
  std::string data;
  std::string replies;
};

TEST(TelnetDecoder, RemovesCommandsAndAnswersOnlyWhatNeedsAnAnswer) {
  const std::vector<TelnetCase> cases = {
      {"plain text", "Hi\r", "Hi\r", ""},
      {"doubled FF is one data byte", Bytes({'a', 255, 255, 'b'}), Bytes({'a', 255, 'b'}), ""},
      {"CR NUL is CR", Bytes({'\r', 0, 'x'}), "\rx", ""},
      {"CR LF is kept for the folder", "\r\n", "\r\n", ""},
      {"NUL not after CR passes", Bytes({'a', 0}), Bytes({'a', 0}), ""},
      {"DO ECHO is the yes to our offer", Bytes({255, 253, 1, 'k'}), "k", ""},
      {"DO SGA is the yes to our offer", Bytes({255, 253, 3}), "", ""},
      {"DO an option we do not have", Bytes({255, 253, 24}), "", Bytes({255, 252, 24})},
      {"WILL SGA is welcome", Bytes({255, 251, 3}), "", Bytes({255, 253, 3})},
      {"WILL NAWS is refused", Bytes({255, 251, 31}), "", Bytes({255, 254, 31})},
      {"WONT and DONT need no answer", Bytes({255, 252, 1, 255, 254, 3, 'z'}), "z", ""},
      {"two-byte commands vanish", Bytes({255, 241, 'a', 255, 246, 'b', 255, 249}), "ab", ""},
      {"sub-negotiation vanishes whole", Bytes({'<', 255, 250, 31, 0, 80, 0, 25, 255, 240, '>'}),
       "<>", ""},
      {"IAC IAC inside a sub-negotiation does not end it",
       Bytes({255, 250, 24, 255, 255, 'x', 255, 240, 'y'}), "y", ""},
      {"the same request is answered once", Bytes({255, 253, 24, 255, 253, 24}), "",
       Bytes({255, 252, 24})},
  };
  for (const TelnetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Decoder decoder;
    std::string data, replies;
    for (char byte : c.received) decoder.Feed(static_cast<std::uint8_t>(byte), data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
  }
}

TEST(TelnetDecoder, FollowsACommandSplitAcrossReads) {
  Decoder decoder;
  std::string data, replies;
  const std::string stream = Bytes({'a', 255, 250, 31, 0, 80, 255, 240, 255, 253, 24, 'b'});
  for (char byte : stream) {
    decoder.Feed(static_cast<std::uint8_t>(byte), data, replies);  // one byte at a time
  }
  EXPECT_EQ(data, "ab");
  EXPECT_EQ(replies, Bytes({255, 252, 24}));
}

struct TerminalTypeCase {
  const char* name;
  bool asked;
  std::string received;
  std::string data;
  std::string replies;
  std::string type;
};

TEST(TelnetDecoder, AsksAClientThatAgreesForItsTerminalTypeOnce) {
  const std::string send = Bytes({255, 250, 24, 1, 255, 240});
  const std::vector<TerminalTypeCase> cases = {
      {"unasked, WILL TERMINAL-TYPE is refused as before", false, Bytes({255, 251, 24}), "",
       Bytes({255, 254, 24}), ""},
      {"unasked, a type is not taken", false, Bytes({255, 250, 24, 0, 'x', 255, 240}), "", "", ""},
      {"asked, WILL is answered with SEND", true, Bytes({255, 251, 24}), "", send, ""},
      {"asked twice over, SEND goes once", true, Bytes({255, 251, 24, 255, 251, 24}), "", send, ""},
      {"asked, WONT needs no answer", true, Bytes({255, 252, 24, 'k'}), "k", "", ""},
      {"the IS reply names the type", true,
       Bytes({255, 251, 24, 255, 250, 24, 0, 'X', 'T', 'E', 'R', 'M', 255, 240, 'z'}), "z", send,
       "XTERM"},
      {"an IS before the client agreed is not taken", true,
       Bytes({255, 250, 24, 0, 'a', 'n', 's', 'i', 255, 240}), "", "", ""},
      {"a SEND from the client is no type", true, Bytes({255, 251, 24, 255, 250, 24, 1, 255, 240}),
       "", send, ""},
      {"controls and blanks are left out", true,
       Bytes({255, 251, 24, 255, 250, 24, 0, 'a', 27, ' ', 'b', 0xC3, 255, 255, 'c', 255, 240}), "",
       send, "abc"},
      {"a long type is cut", true,
       Bytes({255, 251, 24, 255, 250, 24, 0}) + std::string(60, 'x') + Bytes({255, 240}), "", send,
       std::string(40, 'x')},
  };
  for (const TerminalTypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Decoder decoder;
    if (c.asked) decoder.AskForTerminalType();
    std::string data, replies;
    for (char byte : c.received) decoder.Feed(static_cast<std::uint8_t>(byte), data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(decoder.TerminalType(), c.type);
  }
}

TEST(TelnetOffer, AsksForTheTerminalTypeOnlyWhenToldToAndForTheWindowSizeLast) {
  EXPECT_EQ(codec::telnet::Offer(), Bytes({255, 251, 1, 255, 251, 3, 255, 253, 31}));
  EXPECT_EQ(codec::telnet::OfferAskingTerminalType(),
            Bytes({255, 251, 1, 255, 251, 3, 255, 253, 24, 255, 253, 31}));
}

struct WindowSizeCase {
  const char* name;
  bool asked;
  std::string received;
  std::string replies;
  int width;
  int height;
};

TEST(TelnetDecoder, TakesTheWindowSizeTheClientSendsOnceAsked) {
  const std::string will = Bytes({255, 251, 31});
  auto naws = [](std::initializer_list<int> size) {
    return Bytes({255, 250, 31}) + Bytes(size) + Bytes({255, 240});
  };
  const std::vector<WindowSizeCase> cases = {
      {"unasked, WILL NAWS is refused as before", false, will, Bytes({255, 254, 31}), 0, 0},
      {"unasked, a size is not taken", false, naws({0, 100, 0, 40}), "", 0, 0},
      {"asked, WILL is the yes and needs no answer", true, will, "", 0, 0},
      {"asked, WONT needs no answer", true, Bytes({255, 252, 31}), "", 0, 0},
      {"100 by 40", true, will + naws({0, 100, 0, 40}), "", 100, 40},
      {"the high bytes count", true, will + naws({1, 4, 0, 60}), "", 260, 60},
      {"a size before the WILL is taken too", true, naws({0, 132, 0, 50}), "", 132, 50},
      {"255 comes doubled", true, will + naws({0, 255, 255, 0, 255, 255}), "", 255, 255},
      {"the last size wins", true, will + naws({0, 80, 0, 24}) + naws({0, 120, 0, 30}), "", 120,
       30},
      {"a dimension the client does not know is 0", true, will + naws({0, 0, 0, 30}), "", 0, 30},
      {"a short size says nothing", true, will + naws({0, 100, 0}), "", 0, 0},
      {"a long size says nothing", true, will + naws({0, 100, 0, 40, 0}), "", 0, 0},
      {"a terminal type is no size", true, Bytes({255, 250, 24, 0, 'a', 'b', 'c', 'd', 255, 240}),
       "", 0, 0},
  };
  for (const WindowSizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Decoder decoder;
    if (c.asked) decoder.AskForWindowSize();
    std::string data, replies;
    for (char byte : c.received + "k") {
      decoder.Feed(static_cast<std::uint8_t>(byte), data, replies);
    }
    EXPECT_EQ(data, "k") << "the negotiation ended where it should";
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(decoder.WindowWidth(), c.width);
    EXPECT_EQ(decoder.WindowHeight(), c.height);
  }
}

TEST(TelnetEncoder, DoublesOnlyTheFFByte) {
  std::string out;
  for (int byte : std::vector<int>{0, 'A', 0xFE, 0xFF, 0x0D})
    codec::telnet::Escape(static_cast<std::uint8_t>(byte), out);
  EXPECT_EQ(out, Bytes({0, 'A', 0xFE, 0xFF, 0xFF, 0x0D}));
}

}  // namespace

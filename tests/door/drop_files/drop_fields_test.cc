/*
 * Checks the conversions that turn single drop-file fields into numbers, names, nodes and screen
 * sizes, and then TakeDropCaller, which copies a gathered DropCaller into DoorState. A number that
 * cannot be read is an empty optional, and DropNode and DropScreenSize turn that, or a value out
 * of range, into 0. TakeDropCaller in turn takes 0 as not given and keeps what the session had.
 */
#include "door/drop_files/drop_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"

namespace {

// Its negative, -2147483647, is the lower bound as well, one above the least 32-bit number.
constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

TEST(DropFields, NumbersAreWholeDecimalsWithBlanksAroundAndOnlyDigitsRefuseASign) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> number;
    std::optional<std::int32_t> digits;
  };
  // Blanks may stand around a number but not inside it or after its sign. A value too large is
  // held at the bound and not refused, and "$10" is no number here, unlike in the DORINFO1.DEF
  // reader.
  const std::vector<Case> cases = {
      {"42", 42, 42},
      {" \t42\t ", 42, 42},
      {"007", 7, 7},
      {"-5", -5, std::nullopt},
      {"+5", 5, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"- 5", std::nullopt, std::nullopt},
      {"4 2", std::nullopt, std::nullopt},
      {"5x", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt},
      {"$10", std::nullopt, std::nullopt},
      // A count past 32 bits is held at the largest, either way.
      {"2147483647", kMost, kMost},
      {"99999999999999999999", kMost, kMost},
      {"-99999999999999999999", -kMost, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    EXPECT_EQ(DropNumber(c.text), c.number);
    EXPECT_EQ(DropDigits(c.text), c.digits);
  }
}

TEST(DropFields, NamesLoseControlCharactersAndTheBlanksAroundThem) {
  struct Case {
    std::string text;
    std::string name;
  };
  // Just the control byte of an escape sequence goes, so "[2J" stays in the name. 7Fh counts as a
  // control character; bytes from 80h up do not.
  const std::vector<Case> cases = {
      {"John Doe", "John Doe"},
      {"  John Doe \t", "John Doe"},
      {"\x1B[2JJohn\x07", "[2JJohn"},
      {"Jo\x7Fhn", "John"},
      {"\t\x01 \x1F", ""},
      // Code page 437's own letters are names too.
      {"J\x94rg", "J\x94rg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DropName(c.text), c.name) << '"' << c.text << '"';
  }
}

TEST(DropFields, NodesAndScreenSizesOutsideTheirRangeSayNothing) {
  struct Case {
    std::optional<std::int32_t> number;
    std::uint8_t node;
    int screen;
  };
  // The last node is 255 and the last screen size 1000; 256 is therefore no node but still a size.
  const std::vector<Case> cases = {
      {std::nullopt, 0, 0}, {0, 0, 0},       {1, 1, 1},    {255, 255, 255},
      {256, 0, 256},        {1000, 0, 1000}, {1001, 0, 0}, {-1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number ? std::to_string(*c.number) : "none");
    EXPECT_EQ(DropNode(c.number), c.node);
    EXPECT_EQ(DropScreenSize(c.number), c.screen);
  }
}

class DropCallerTaken : public DoorTest {};

TEST_F(DropCallerTaken, FillsTheRecordAndKeepsItsOwnNodeAndScreenWhereTheFileSaysNone) {
  DoorState.NodeNumber = 7;
  DoorState.ScreenWidth = 132;
  DoorState.ScreenHeight = 50;
  // Node, width and height are left unset, so the 7, 132 and 50 put into the record above must
  // survive the first take.
  DropCaller caller;
  caller.baudRate = 38400;
  caller.userName = "John Doe";
  caller.userAlias = "JD";
  caller.secondsLeft = 600;
  caller.graphicsMode = kAnsi;
  TakeDropCaller(caller, 3);
  EXPECT_EQ(DoorState.ComPort, 3);
  EXPECT_EQ(DoorState.BaudRate, 38400);
  EXPECT_EQ(DoorState.UserName, "John Doe");
  EXPECT_EQ(DoorState.UserAlias, "JD");
  EXPECT_EQ(DoorState.SecondsLeft, 600);
  EXPECT_EQ(DoorState.GraphicsMode, kAnsi);
  EXPECT_EQ(DoorState.NodeNumber, 7);
  EXPECT_EQ(DoorState.ScreenWidth, 132);
  EXPECT_EQ(DoorState.ScreenHeight, 50);

  caller.node = 2;
  caller.screenWidth = 100;
  caller.screenHeight = 40;
  // The port is left out this time, and the 3 from the first take must not remain.
  TakeDropCaller(caller);
  EXPECT_EQ(DoorState.ComPort, 1) << "a port the file does not name is the first";
  EXPECT_EQ(DoorState.NodeNumber, 2);
  EXPECT_EQ(DoorState.ScreenWidth, 100);
  EXPECT_EQ(DoorState.ScreenHeight, 40);
}

}  // namespace

/*
 * Checks how the lines of DOOR32.SYS become a Door32Sys and how that value reaches the session
 * record. One table of cases pairs the bytes of a file with the fields expected, or with nothing
 * where the file must be refused. The table is run twice, once through ParseDoor32Sys on the whole
 * text and once through Door32SysParser in small pieces, and both must agree with it. Further
 * tests pin the wording of refusals, and the last two go through the disk and DoorState.
 */
#include "door/drop_files/door32_sys.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

using Lines = std::vector<std::string>;

// What a Linux BBS writes for an ANSI caller on a telnet socket, descriptor 5.
const Lines kTelnet = {"2",  "5", "38400", "Mystic BBS 1.12", "17", "John Doe", "JD", "100",
                       "45", "1", "3"};

// The end follows the last line too, so a case without a final line end has to cut it off
// afterwards.
std::string Join(const Lines& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// The number counts from 1 and must be 1 to 11, since it is used as an index without a check. The
// copy keeps kTelnet whole for the other cases.
std::string WithLine(std::size_t number, std::string text) {
  Lines lines = kTelnet;
  lines[number - 1] = std::move(text);
  return Join(lines);
}

std::string Without(std::size_t fromLine) {
  Lines lines = kTelnet;
  lines.resize(fromLine - 1);
  return Join(lines);
}

// The cases fill this by position, so a field added or moved here changes the meaning of those
// lists.
struct Expected {
  CommType comm;
  int handle;
  std::int32_t baud;
  std::string name;
  std::string alias;
  std::int32_t seconds;
  std::uint8_t graphics;
  std::uint8_t node;
};

// The file gives 45 minutes and the record holds seconds: 45 * 60 = 2700. The cases that change
// one line start from this value.
const Expected kTelnetRead = {CommType::kTelnet, 5, 38400, "John Doe", "JD", 2700, kAnsi, 3};

// The expectation is taken by value, so the change works on a copy and kTelnetRead stays as it is.
// The callable must take its argument by reference, or its change would be lost.
Expected With(Expected e, auto change) {
  change(e);
  return e;
}

struct Case {
  std::string what;
  std::string bytes;
  std::optional<Expected> expected;  // nothing: refused
};

std::vector<Case> Cases() {
  const std::string longName(200, 'N');
  // Times are held in whole minutes that fit 32 bits: 35791394 * 60 = 2147483640, and one minute
  // more would overflow, so -35791395 minutes gives -2147483640. A handle of exactly -1 means no
  // handle, while -5 and -10 are refused. Strings with a NUL inside are given their length, as
  // they would otherwise end at it. In the last case the literal is split after \x1A, because a 5
  // right behind it would be read as part of the hex escape.
  return {
      {"a telnet socket, CR LF", Join(kTelnet), kTelnetRead},
      {"LF alone", Join(kTelnet, "\n"), kTelnetRead},
      {"CR alone", Join(kTelnet, "\r"), kTelnetRead},
      {"no line end after the node", Join(kTelnet).substr(0, Join(kTelnet).size() - 2),
       kTelnetRead},
      {"DOS end-of-file mark ends it", Join(kTelnet) + "\x1A" + "garbage\r\n", kTelnetRead},
      {"blanks around numbers", WithLine(2, "  5 \t"), kTelnetRead},
      {"a local session ignores handle and speed",
       Join({"0", "0", "38400", "BBS", "1", "Sysop", "", "255", "60", "0", "1"}),
       Expected{CommType::kLocal, -1, 0, "Sysop", "Sysop", 3600, kPlainText, 1}},
      {"handle -1 on a socket: the caller is on standard input and output", WithLine(2, "-1"),
       With(kTelnetRead, [](Expected& e) { e.handle = kNoHandle; })},
      {"handle -1 with blanks", WithLine(2, " -1 "),
       With(kTelnetRead, [](Expected& e) { e.handle = kNoHandle; })},
      {"a local session with handle -1",
       Join({"0", "-1", "0", "BBS", "1", "Sysop", "", "255", "60", "0", "1"}),
       Expected{CommType::kLocal, -1, 0, "Sysop", "Sysop", 3600, kPlainText, 1}},
      {"a serial line", WithLine(1, "1"),
       With(kTelnetRead, [](Expected& e) { e.comm = CommType::kSerial; })},
      {"speed 0 on a socket is still a caller", WithLine(3, "0"),
       With(kTelnetRead, [](Expected& e) { e.baud = 115200; })},
      {"a speed that is no number", WithLine(3, "fast"),
       With(kTelnetRead, [](Expected& e) { e.baud = 115200; })},
      {"a huge speed is held at the largest", WithLine(3, std::string(60, '9')),
       With(kTelnetRead, [](Expected& e) { e.baud = 2147483647; })},
      {"a huge time left does not wrap", WithLine(9, "99999999999999"),
       With(kTelnetRead, [](Expected& e) { e.seconds = 2147483640; })},
      {"a negative time left is no time left, as in DOOR.SYS", WithLine(9, "-1"),
       With(kTelnetRead, [](Expected& e) { e.seconds = -60; })},
      {"a signed time left", WithLine(9, " +45 "), kTelnetRead},
      {"a time left far below zero is held in whole minutes", WithLine(9, "-99999999999"),
       With(kTelnetRead, [](Expected& e) { e.seconds = -2147483640; })},
      {"a time left one minute past what fits", WithLine(9, "-35791395"),
       With(kTelnetRead, [](Expected& e) { e.seconds = -2147483640; })},
      {"an empty alias is the real name", WithLine(7, ""),
       With(kTelnetRead, [](Expected& e) { e.alias = "John Doe"; })},
      {"an overlong name is cut to the record's width", WithLine(6, longName),
       With(kTelnetRead, [&](Expected& e) { e.name = std::string(35, 'N'); })},
      {"control characters and NULs leave the name",
       WithLine(6, std::string("Jo\x1B[2Jhn\0 Doe", 13)),
       With(kTelnetRead, [](Expected& e) { e.name = "Jo[2Jhn Doe"; })},
      {"AVATAR", WithLine(10, "2"), With(kTelnetRead, [](Expected& e) { e.graphics = kAvatar; })},
      {"RIP shows ANSI", WithLine(10, "3"), kTelnetRead},
      {"an unknown emulation is plain text", WithLine(10, "9"),
       With(kTelnetRead, [](Expected& e) { e.graphics = kPlainText; })},
      {"no emulation or node", Without(10),
       With(kTelnetRead,
            [](Expected& e) {
              // The last two lines may be absent: the file is still read, with plain text and node
              // 0 in their place.
              e.graphics = kPlainText;
              e.node = 0;
            })},
      {"a node out of range is not given", WithLine(11, "256"),
       With(kTelnetRead, [](Expected& e) { e.node = 0; })},
      {"empty file", "", std::nullopt},
      {"comm type 3", WithLine(1, "3"), std::nullopt},
      {"negative comm type", WithLine(1, "-1"), std::nullopt},
      {"a handle that is no number", WithLine(2, "five"), std::nullopt},
      {"a negative handle", WithLine(2, "-5"), std::nullopt},
      {"a handle past any descriptor", WithLine(2, "99999999999"), std::nullopt},
      {"a handle at the largest 32-bit number", WithLine(2, "2147483647"), std::nullopt},
      {"minus one and more", WithLine(2, "-10"), std::nullopt},
      {"minus alone", WithLine(2, "-"), std::nullopt},
      {"a NUL in the handle", WithLine(2, std::string("5\0", 2)), std::nullopt},
      {"a handle line of 100000 digits", WithLine(2, std::string(100000, '0') + "5"), std::nullopt},
      {"stops before the time left", Without(9), std::nullopt},
      {"a time left that is no number", WithLine(9, "45 minutes"), std::nullopt},
      {"two signs on the time left", WithLine(9, "--5"), std::nullopt},
      {"a blank after the sign", WithLine(9, "- 5"), std::nullopt},
      {"a sign alone", WithLine(9, "-"), std::nullopt},
      {"the end-of-file mark before the handle",
       "2\r\n\x1A"
       "5\r\n",
       std::nullopt},
  };
}

// A failed ASSERT here leaves only this helper, so the calling loop goes on to its next case. Once
// the first check has passed, a refused result means that nothing was expected, and a good one
// means that the expectation can be read.
void ExpectRead(const platform::Result<Door32Sys>& got, const std::optional<Expected>& expected) {
  ASSERT_EQ(static_cast<bool>(got), expected.has_value()) << got.Why();
  if (!got) {
    EXPECT_FALSE(got.Why().empty());
    return;
  }
  EXPECT_EQ(got->commType, expected->comm);
  EXPECT_EQ(got->handle, expected->handle);
  EXPECT_EQ(got->baudRate, expected->baud);
  EXPECT_EQ(got->userName, expected->name);
  EXPECT_EQ(got->userAlias, expected->alias);
  EXPECT_EQ(got->secondsLeft, expected->seconds);
  EXPECT_EQ(got->graphicsMode, expected->graphics);
  EXPECT_EQ(got->node, expected->node);
}

TEST(Door32Sys, ReadsEachFileOrSaysWhyNot) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ExpectRead(ParseDoor32Sys(c.bytes), c.expected);
  }
}

TEST(Door32Sys, HandleOutOfRangeIsRefusedNamingItsLine) {
  // The three numbers stand for different limits: past 32 bits, the largest signed 32-bit number,
  // and 2 to the power 64, which would wrap to 0 in 64-bit arithmetic and look like a good handle.
  for (const char* handle : {"99999999999", "2147483647", "18446744073709551616"}) {
    SCOPED_TRACE(handle);
    const platform::Result<Door32Sys> read = ParseDoor32Sys(WithLine(2, handle));
    EXPECT_FALSE(read);
    EXPECT_TRUE(read.Why().starts_with("line 2, the comm handle")) << read.Why();
  }
}

TEST(Door32Sys, ReadsTheSameWhereverTheFileIsCut) {
  // A CR at the end of one read and its LF at the start of the next is one
  // line end, not an empty line between.
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Pieces of 2 bytes split the telnet file as "2", CR and then LF, "5", which parts the first
    // line end. Pieces of 3 bytes end exactly on that line end, and pieces of 7 stop inside the
    // speed.
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      Door32SysParser parser;
      for (std::size_t at = 0; at < c.bytes.size(); at += cut) {
        // substr shortens the last piece to what is left. For the empty file the loop does not
        // run, so Finish has to cope without any Feed before it.
        parser.Feed(std::string_view(c.bytes).substr(at, cut));
      }
      ExpectRead(parser.Finish(), c.expected);
    }
  }
}

TEST(Door32Sys, TimeLeftThatIsNoNumberIsRefusedWithTheRuleForNoTimeLeft) {
  for (const char* minutes : {"45 minutes", "--5", "", "-"}) {
    SCOPED_TRACE(minutes);
    const platform::Result<Door32Sys> read = ParseDoor32Sys(WithLine(9, minutes));
    ASSERT_FALSE(read);
    // The whole sentence is compared, so the parser's wording and this text have to change
    // together.
    EXPECT_EQ(read.Why(),
              "line 9, the minutes left, must be a whole number (0 or less is no time left: the "
              "session ends on the time limit at its first wait)");
  }
}

class Door32SysFile : public DoorTest {
 protected:
  // GoogleTest makes a new fixture object for each test, so a file written by one test is not in
  // the directory of the next.
  fixture::TempDir directory;
};

TEST_F(Door32SysFile, FillsTheSessionRecordFromAFileInAnyCase) {
  directory.Write("door32.sys", Join(kTelnet));
  platform::Result<Door32Sys> file = ReadDoor32Sys(directory.DosPathOf(""));
  ASSERT_TRUE(file) << file.Why();
  // Reading alone leaves the record to this call, which is why the checks on DoorState come after
  // it.
  TakeDoor32Sys(*file);
  EXPECT_EQ(DoorState.BaudRate, 38400);
  EXPECT_EQ(DoorState.UserName, "John Doe");
  EXPECT_EQ(DoorState.UserAlias, "JD");
  EXPECT_EQ(DoorState.SecondsLeft, 2700);
  EXPECT_EQ(DoorState.GraphicsMode, kAnsi);
  EXPECT_EQ(DoorState.NodeNumber, 3);
}

TEST_F(Door32SysFile, SaysWhatIsMissingOrWrong) {
  // Must come before the Write below, because this read relies on the directory holding no
  // DOOR32.SYS yet.
  platform::Result<Door32Sys> missing = ReadDoor32Sys(directory.DosPathOf(""));
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.Why().find("DOOR32.SYS"), std::string::npos) << missing.Why();
  directory.Write("DOOR32.SYS", WithLine(1, "7"));
  platform::Result<Door32Sys> wrong = ReadDoor32Sys(directory.DosPathOf(""));
  EXPECT_FALSE(wrong);
  EXPECT_EQ(wrong.Why(),
            "DOOR32.SYS: line 1, the comm type, must be 0 (local), 1 (serial) or 2 "
            "(telnet)");
}

}  // namespace

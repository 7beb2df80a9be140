/*
 * Checks how the text of a DOOR.SYS drop file becomes a record, and how that record reaches
 * DoorState. Cases() makes file bytes by editing a copy of kRemote and the wanted result by
 * editing a copy of kRemoteRead, or names the problem text when the file is refused. The same
 * table runs twice, once through ParseDoorSys on whole bytes and once through DoorSysParser fed in
 * pieces, and ExpectRead judges both. The DoorSysFile tests go through a real file instead, with
 * ReadDoorSys and then TakeDoorSys, and their successive reads build on the DoorState left by the
 * one before.
 */
#include "door/drop_files/door_sys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

using Lines = std::vector<std::string>;

// What a BBS writes for an ANSI caller on node 2: all 52 lines.
const Lines kRemote = {
    "COM1:",
    "38400",
    "8",
    "2",
    "38400",
    "Y",
    "N",
    "Y",
    "Y",
    "John Doe",
    "Springfield",
    "555-1212",
    "555-1213",
    "SECRET",
    "100",
    "42",
    "12/24/26",
    "2700",
    "45",
    "GR",
    "24",
    "N",
    "1,2,3",
    "1",
    "12/31/99",
    "17",
    "Z",
    "0",
    "0",
    "0",
    "9999",
    "01/01/80",
    "C:\\BBS\\MAIN",
    "C:\\BBS\\GEN",
    "Sam Sysop",
    "JD",
    "00:05",
    "Y",
    "N",
    "Y",
    "7",
    "0",
    "12/24/26",
    "12:00",
    "11:00",
    "9999",
    "0",
    "0",
    "0",
    "None",
    "0",
    "0",
};

std::string Join(const Lines& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// Numbers count from 1, as the problem texts do, so WithLine(18, ...) writes lines[17]. The number
// must be 1 to 52: a 0 would wrap the unsigned index round.
std::string WithLine(std::size_t number, std::string text) {
  Lines lines = kRemote;
  lines[number - 1] = std::move(text);
  return Join(lines);
}

std::string Without(std::size_t fromLine) {
  Lines lines = kRemote;
  lines.resize(fromLine - 1);
  return Join(lines);
}

struct Expected {
  std::int32_t port;
  std::int32_t baud;
  std::string name;
  std::string alias;
  std::int32_t seconds;
  std::uint8_t graphics;
  std::uint8_t node;
  std::int32_t height;
};

const Expected kRemoteRead = {1, 38400, "John Doe", "JD", 2700, kAnsi, 2, 24};

// Works on its own copy, so kRemoteRead stays as it is and a row states just the fields in which
// it differs.
Expected With(Expected e, auto change) {
  change(e);
  return e;
}

struct Case {
  std::string what;
  std::string bytes;
  std::optional<Expected> expected;  // nothing: refused
  std::string problem;               // when refused
};

// Compared in full with Why(), so a change of wording in the parser has to be made here too.
const std::string kBadPort =
    "line 1, the port, must be COM0: (a local session) or COM1: to COM255:";
const std::string kBadTime =
    "line 18, the seconds left, or line 19, the minutes left, must be a whole number (0 or less is "
    "no time left: the session ends on the time limit at its first wait)";

std::vector<Case> Cases() {
  return {
      {"52 lines, CR LF", Join(kRemote), kRemoteRead, ""},
      {"LF alone", Join(kRemote, "\n"), kRemoteRead, ""},
      {"CR alone", Join(kRemote, "\r"), kRemoteRead, ""},
      {"the end-of-file mark ends it", Join(kRemote) + "\x1A" + "junk", kRemoteRead, ""},
      {"an old file of 31 lines has no alias", Without(32),
       With(kRemoteRead, [](Expected& e) { e.alias = "John Doe"; }), ""},
      {"lines after the 52nd, however long", Join(kRemote) + std::string(100000, 'x') + "\r\n",
       kRemoteRead, ""},
      {"a local session", WithLine(1, "COM0:"),
       With(kRemoteRead,
            [](Expected& e) {
              e.port = 0;
              e.baud = 0;
            }),
       ""},
      {"the port without a colon, any case", WithLine(1, " com2 "),
       With(kRemoteRead, [](Expected& e) { e.port = 2; }), ""},
      {"speed 0 on a port is still a caller", WithLine(2, "0"),
       With(kRemoteRead, [](Expected& e) { e.baud = 115200; }), ""},
      {"a speed that is no number", WithLine(2, "38400 BPS"),
       With(kRemoteRead, [](Expected& e) { e.baud = 115200; }), ""},
      {"the minutes when the seconds say nothing", WithLine(18, ""),
       With(kRemoteRead, [](Expected& e) { e.seconds = 45 * 60; }), ""},
      {"a huge time is held, not wrapped", WithLine(18, std::string(40, '9')),
       With(kRemoteRead, [](Expected& e) { e.seconds = 2147483647; }), ""},
      {"negative seconds end the session at once", WithLine(18, "-30"),
       With(kRemoteRead, [](Expected& e) { e.seconds = -30; }), ""},
      {"seconds at the least 32-bit number are held one above it", WithLine(18, "-2147483648"),
       With(kRemoteRead, [](Expected& e) { e.seconds = -2147483647; }), ""},
      {"seconds far below zero stay as given", WithLine(18, "-2147483590"),
       With(kRemoteRead, [](Expected& e) { e.seconds = -2147483590; }), ""},
      {"minutes far below zero are held in whole minutes",
       [] {
         Lines lines = kRemote;
         lines[17] = "";
         // Held at -35791394 minutes, which is -2147483640 seconds. One minute further down would
         // leave the 32-bit range.
         lines[18] = "-99999999999";
         return Join(lines);
       }(),
       With(kRemoteRead, [](Expected& e) { e.seconds = -2147483640; }), ""},
      {"NG is plain text", WithLine(20, "NG"),
       With(kRemoteRead, [](Expected& e) { e.graphics = kPlainText; }), ""},
      {"7E is plain text", WithLine(20, "7E"),
       With(kRemoteRead, [](Expected& e) { e.graphics = kPlainText; }), ""},
      {"RIP shows ANSI", WithLine(20, "rip"), kRemoteRead, ""},
      {"a node out of range is not given", WithLine(4, "300"),
       With(kRemoteRead, [](Expected& e) { e.node = 0; }), ""},
      {"a page length of 40 is the screen's height", WithLine(21, " 40 "),
       With(kRemoteRead, [](Expected& e) { e.height = 40; }), ""},
      {"a page length of 0 gives no height", WithLine(21, "0"),
       With(kRemoteRead, [](Expected& e) { e.height = 0; }), ""},
      {"a page length that is no number gives no height", WithLine(21, "24 lines"),
       With(kRemoteRead, [](Expected& e) { e.height = 0; }), ""},
      {"a page length past 255 gives no height", WithLine(21, "256"),
       With(kRemoteRead, [](Expected& e) { e.height = 0; }), ""},
      {"a negative page length gives no height", WithLine(21, "-24"),
       With(kRemoteRead, [](Expected& e) { e.height = 0; }), ""},
      {"a file of 20 lines gives no height", Without(21),
       With(kRemoteRead,
            [](Expected& e) {
              e.height = 0;
              e.alias = "John Doe";
            }),
       ""},
      {"control characters leave the name", WithLine(10, std::string("Jo\x1B[2Jhn\0 Doe", 13)),
       With(kRemoteRead, [](Expected& e) { e.name = "Jo[2Jhn Doe"; }), ""},
      {"an overlong name is cut", WithLine(10, std::string(500, 'N')),
       With(kRemoteRead, [](Expected& e) { e.name = std::string(35, 'N'); }), ""},
      {"an empty alias is the name", WithLine(36, ""),
       With(kRemoteRead, [](Expected& e) { e.alias = "John Doe"; }), ""},
      {"empty file", "", std::nullopt, kBadPort},
      {"a port that is no COM port", WithLine(1, "LPT1:"), std::nullopt, kBadPort},
      {"COM without a number", WithLine(1, "COM:"), std::nullopt, kBadPort},
      {"COM256", WithLine(1, "COM256:"), std::nullopt, kBadPort},
      {"COM-1", WithLine(1, "COM-1:"), std::nullopt, kBadPort},
      {"a port line of 100000 characters", WithLine(1, "COM1" + std::string(100000, ' ')),
       std::nullopt, kBadPort},
      {"no time at all", Without(18), std::nullopt, kBadTime},
      {"neither time a number",
       [] {
         Lines lines = kRemote;
         lines[17] = "2700 s";
         lines[18] = "lots";
         return Join(lines);
       }(),
       std::nullopt, kBadTime},
  };
}

void ExpectRead(const platform::Result<DoorSys>& got, const Case& c) {
  // An ASSERT leaves this helper at once, so past this point the result and the expectation agree,
  // and the dereference of c.expected below has a value to reach.
  ASSERT_EQ(static_cast<bool>(got), c.expected.has_value()) << got.Why();
  if (!got) {
    EXPECT_EQ(got.Why(), c.problem);
    return;
  }
  const Expected& e = *c.expected;
  EXPECT_EQ(got->comPort, e.port);
  EXPECT_EQ(got->baudRate, e.baud);
  EXPECT_EQ(got->userName, e.name);
  EXPECT_EQ(got->userAlias, e.alias);
  EXPECT_EQ(got->secondsLeft, e.seconds);
  EXPECT_EQ(got->graphicsMode, e.graphics);
  EXPECT_EQ(got->node, e.node);
  EXPECT_EQ(got->screenHeight, e.height);
}

TEST(DoorSys, ReadsEachFileOrSaysWhichLineIsWrong) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ExpectRead(ParseDoorSys(c.bytes), c);
  }
}

TEST(DoorSys, ReadsTheSameWhereverTheFileIsCut) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Pieces of one byte part each CR from its LF; 2 and 5 move the cuts to other places. The
    // parser has to carry a half-read line, and a CR still waiting for its LF, from one Feed to
    // the next.
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      DoorSysParser parser;
      // The empty file makes no call to Feed at all, so Finish alone must refuse it with the
      // port's problem.
      for (std::size_t at = 0; at < c.bytes.size(); at += cut) {
        // substr shortens the last piece when fewer than cut bytes are left.
        parser.Feed(std::string_view(c.bytes).substr(at, cut));
      }
      ExpectRead(parser.Finish(), c);
    }
  }
}

class DoorSysFile : public DoorTest {
 protected:
  fixture::TempDir directory;
};

TEST_F(DoorSysFile, FillsTheSessionRecordFromAFileInAnyCase) {
  directory.Write("door.sys", Join(kRemote));
  platform::Result<DoorSys> file = ReadDoorSys(directory.DosPathOf(""));
  ASSERT_TRUE(file) << file.Why();
  TakeDoorSys(*file);
  EXPECT_EQ(DoorState.ComPort, 1);
  EXPECT_EQ(DoorState.BaudRate, 38400);
  EXPECT_EQ(DoorState.UserName, "John Doe");
  EXPECT_EQ(DoorState.UserAlias, "JD");
  EXPECT_EQ(DoorState.SecondsLeft, 2700);
  EXPECT_EQ(DoorState.GraphicsMode, kAnsi);
  EXPECT_EQ(DoorState.NodeNumber, 2);
  EXPECT_EQ(DoorState.ScreenHeight, 24);
  EXPECT_EQ(DoorScreenSize().height, 24);
  // A height other than the first file's 24, so that the third read, which gives none, shows the
  // 40 being kept.
  directory.Write("door.sys", WithLine(21, "40"));
  file = ReadDoorSys(directory.DosPathOf(""));
  ASSERT_TRUE(file) << file.Why();
  TakeDoorSys(*file);
  EXPECT_EQ(DoorScreenSize().height, 40);
  EXPECT_EQ(DoorScreenSize().width, 80) << "DOOR.SYS gives no width";
  // A file that gives no height leaves the one the session had.
  directory.Write("door.sys", WithLine(21, "0"));
  file = ReadDoorSys(directory.DosPathOf(""));
  ASSERT_TRUE(file) << file.Why();
  TakeDoorSys(*file);
  EXPECT_EQ(DoorScreenSize().height, 40);
  // A local session's port 0 is the first port, as DORINFO1.DEF's is.
  directory.Write("door.sys", WithLine(1, "COM0:"));
  file = ReadDoorSys(directory.DosPathOf(""));
  ASSERT_TRUE(file) << file.Why();
  TakeDoorSys(*file);
  EXPECT_EQ(DoorState.ComPort, 1);
  // The first file also gave port 1, so in DoorState it is the speed that sets a local session
  // apart from it.
  EXPECT_EQ(DoorState.BaudRate, 0);
}

TEST_F(DoorSysFile, SaysWhatIsMissingOrWrong) {
  // Must come before the first Write, while the directory has no drop file in it.
  platform::Result<DoorSys> missing = ReadDoorSys(directory.DosPathOf(""));
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.Why().find("DOOR.SYS"), std::string::npos) << missing.Why();
  directory.Write("DOOR.SYS", WithLine(1, "COM"));
  platform::Result<DoorSys> wrong = ReadDoorSys(directory.DosPathOf(""));
  EXPECT_FALSE(wrong);
  // ReadDoorSys puts the file's name in front of the parser's own problem text.
  EXPECT_EQ(wrong.Why(), "DOOR.SYS: " + kBadPort);
}

}  // namespace

/*
 * Checks how a 19-line drop file becomes a BbsdevDrp and how that value reaches the session
 * record. The parsing tests patch single lines of one good file and pass the text with a fixed
 * clock, because the time left is worked out as the logoff minus that clock. Reads return a
 * platform::Result, so success or failure is asserted before the value or Why() is looked at. Only
 * the last test uses the disk and the shared DoorState: it reads a file, hands the result to
 * TakeBbsdevDrp and then checks the record.
 */
#include "door/drop_files/bbsdev_drp.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

// 2026-08-29T19:30:00Z, half an hour before the logoff the file gives.
constexpr std::int64_t kNow = 1788031800;

const std::vector<std::string> kStdio = {
    "1.0",
    "stdio",
    "",
    "Jörg",
    "550e8400",
    "100",
    "40",
    "Y",
    "N",
    "",
    "2026-08-29T20:00:00Z",
    "UTF-8",
    "de-DE",
    "Test BBS 3.21",
    "Test BBS",
    "Sam Sysop",
    "50",
    "3",
    "N",
};

// Builds the good file with some lines replaced, keyed by line number counted from 1: File({{2,
// "local"}}) changes only the second line. A smaller count cuts the file short; it must not pass
// 19, since kStdio is indexed without a check. The map is taken by value because its operator[]
// needs a map that is not const.
std::string File(std::map<int, std::string> changed = {}, const std::string& end = "\r\n",
                 std::size_t lines = 19) {
  std::string file;
  for (std::size_t i = 0; i < lines; ++i) {
    const int line = static_cast<int>(i) + 1;
    file += (changed.count(line) ? changed[line] : kStdio[i]) + end;
  }
  return file;
}

TEST(UnixSecondsOf, ReadsRfc3339TimesInUtcAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // Offsets are subtracted to reach UTC: 12:00 at -08:00 and 21:30 at +01:30 are both 20:00Z,
  // which is kNow + 1800. A fraction is dropped, not rounded, so 20:00:00.999 gives the same
  // second. Second 60 is accepted but counted as 59. The leap day is accepted in 2024 and refused
  // in 2026.
  const std::vector<Case> cases = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-08-29T20:00:00Z", kNow + 1800},
      {"2026-08-29t20:00:00z", kNow + 1800},
      {"2026-08-29 20:00:00Z", kNow + 1800},
      {"2026-08-29T12:00:00-08:00", kNow + 1800},
      {"2026-08-29T21:30:00+01:30", kNow + 1800},
      {"2026-08-29T20:00:00.999Z", kNow + 1800},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2000-03-01T00:00:00Z", 951868800},
      {"2026-08-29T20:00:60Z", kNow + 1800 + 59},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-08-29T24:00:00Z", std::nullopt},
      {"2026-08-29T20:00:00", std::nullopt},
      {"2026-08-29T20:00:00.Z", std::nullopt},
      {"2026-08-29T20:00:00+0100", std::nullopt},
      {"2026-08-29T20:00:00+24:00", std::nullopt},
      {"26-08-29T20:00:00Z", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnixSecondsOf(c.text), c.seconds);
  }
}

TEST(BbsdevDrp, ReadsTheLineTheCallerTheScreenTheCharsetAndTheTimeToTheLogoff) {
  struct Case {
    const char* what;
    std::string file;
    BbsdevComm comm;
    int descriptor;
    std::string name;  // code page 437
    int width, height;
    std::uint8_t graphics;
    std::int32_t seconds;
    std::string charset;
    std::uint8_t node;
  };
  const std::vector<Case> cases = {
      {"stdio, as BinktermPHP writes it", File(), BbsdevComm::kStdio, -1, "J\x94rg", 100, 40, kAnsi,
       1800, "UTF-8", 3},
      {"LF line ends", File({}, "\n"), BbsdevComm::kStdio, -1, "J\x94rg", 100, 40, kAnsi, 1800,
       "UTF-8", 3},
      {"a socket on descriptor 5", File({{2, "socket"}, {3, "5"}}), BbsdevComm::kSocket, 5,
       "J\x94rg", 100, 40, kAnsi, 1800, "UTF-8", 3},
      {"a serial line", File({{2, "serial"}, {3, "7"}}), BbsdevComm::kSerial, 7, "J\x94rg", 100, 40,
       kAnsi, 1800, "UTF-8", 3},
      {"local, in capitals", File({{2, "LOCAL"}}), BbsdevComm::kLocal, -1, "J\x94rg", 100, 40,
       kAnsi, 1800, "UTF-8", 3},
      {"no logoff: the most a session counts", File({{11, ""}}), BbsdevComm::kStdio, -1, "J\x94rg",
       100, 40, kAnsi, 59999, "UTF-8", 3},
      {"a logoff gone by", File({{11, "2026-08-29T19:00:00Z"}}), BbsdevComm::kStdio, -1, "J\x94rg",
       100, 40, kAnsi, 0, "UTF-8", 3},
      {"no ANSI, code page 437, no node", File({{8, "N"}, {12, "IBM437"}, {18, ""}}),
       BbsdevComm::kStdio, -1, "J\x94rg", 100, 40, kPlainText, 1800, "IBM437", 0},
      {"a later 1.x", File({{1, "1.2"}}), BbsdevComm::kStdio, -1, "J\x94rg", 100, 40, kAnsi, 1800,
       "UTF-8", 3},
      {"an alias longer than a name", File({{4, std::string(50, 'a')}}), BbsdevComm::kStdio, -1,
       std::string(35, 'a'), 100, 40, kAnsi, 1800, "UTF-8", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Result<BbsdevDrp> read = ParseBbsdevDrp(c.file, kNow);
    // A failed ASSERT leaves the whole test, so the fields below are not read from a refused
    // result, and the later cases do not run either.
    ASSERT_TRUE(read) << read.Why();
    EXPECT_EQ(read->comm, c.comm);
    EXPECT_EQ(read->descriptor, c.descriptor);
    EXPECT_EQ(read->userName, c.name);
    EXPECT_EQ(read->screenWidth, c.width);
    EXPECT_EQ(read->screenHeight, c.height);
    EXPECT_EQ(read->graphicsMode, c.graphics);
    EXPECT_EQ(read->secondsLeft, c.seconds);
    EXPECT_EQ(read->charset, c.charset);
    EXPECT_EQ(read->node, c.node);
  }
}

TEST(BbsdevDrp, RefusesWhatADoorCannotUseNamingTheLine) {
  struct Case {
    const char* what;
    std::string file;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"another major version", File({{1, "2.0"}}), "line 1, the format version"},
      {"no version", File({{1, ""}}), "line 1"},
      {"cut short", File({}, "\r\n", 18), "ends after line 18; the file has 19 lines"},
      {"an empty file", "", "line 1"},
      {"a FOSSIL port", File({{2, "fossil"}, {3, "0"}}),
       "line 2, the communications type, is fossil"},
      {"a type of no kind", File({{2, "pigeon"}}), "line 2, the communications type, must be"},
      {"a socket without its descriptor", File({{2, "socket"}, {3, ""}}), "line 3"},
      {"a socket with a negative descriptor", File({{2, "socket"}, {3, "-1"}}), "line 3"},
      {"a socket past any descriptor", File({{2, "socket"}, {3, "99999999999"}}), "line 3"},
      {"no alias", File({{4, " "}}), "line 4, the caller's alias, is empty"},
      {"a width that is no number", File({{6, "wide"}}), "line 6, the screen width"},
      {"no height", File({{7, "0"}}), "line 7, the screen height"},
      {"ANSI neither Y nor N", File({{8, "yes"}}), "line 8"},
      {"a logoff that is no time", File({{11, "soon"}}), "line 11, the time of logoff"},
      {"no charset", File({{12, ""}}), "line 12, the character set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Result<BbsdevDrp> read = ParseBbsdevDrp(c.file, kNow);
    ASSERT_FALSE(read);
    // Only a part of the reason is compared, so the wording around it may change, but the line
    // number may not.
    EXPECT_NE(read.Why().find(c.why), std::string::npos) << read.Why();
  }
}

TEST(BbsdevDrp, ReadInPiecesAsFromWhole) {
  const std::string file = File({{13, std::string(100000, 'x')}});
  BbsdevDrpParser parser;
  // The view points at the loop variable, which the next turn overwrites, so the parser has to
  // keep its own copy of what it needs between calls.
  for (char c : file) parser.Feed(std::string_view(&c, 1));
  platform::Result<BbsdevDrp> pieces = parser.Finish(kNow);
  ASSERT_TRUE(pieces) << pieces.Why();
  EXPECT_EQ(pieces->node, 3);
  EXPECT_EQ(pieces->secondsLeft, 1800);
}

class BbsdevDrpFile : public DoorTest {};

TEST_F(BbsdevDrpFile, ReadFromItsPathItFillsTheSessionRecord) {
  fixture::TempDir dir;
  // Written in lower case and read back in capitals, so the lookup has to ignore case even where
  // the file system does not.
  dir.Write("bbsdev.drp", File());
  platform::Result<BbsdevDrp> read = ReadBbsdevDrp(dir.PathOf("BBSDEV.DRP"), kNow);
  ASSERT_TRUE(read) << read.Why();
  TakeBbsdevDrp(*read, 115200);
  EXPECT_EQ(DoorState.UserName, "J\x94rg");
  EXPECT_EQ(DoorState.UserAlias, "J\x94rg");
  EXPECT_EQ(DoorState.BaudRate, 115200);
  EXPECT_EQ(DoorState.SecondsLeft, 1800);
  EXPECT_EQ(DoorState.ScreenWidth, 100);
  EXPECT_EQ(DoorState.ScreenHeight, 40);
  EXPECT_EQ(DoorScreenSize().width, 100) << "the door is given the file's screen";
  EXPECT_EQ(DoorScreenSize().height, 40);
  EXPECT_EQ(DoorState.NodeNumber, 3);
  // DoorState still holds 115200 from the first file. The 0 checked below therefore shows that a
  // local session overwrites the speed and ignores the one passed in.
  dir.Write("bbsdev.drp", File({{2, "local"}}));
  platform::Result<BbsdevDrp> local = ReadBbsdevDrp(dir.PathOf("BBSDEV.DRP"), kNow);
  ASSERT_TRUE(local);
  TakeBbsdevDrp(*local, 115200);
  EXPECT_EQ(DoorState.BaudRate, 0) << "a local session has no speed";
  platform::Result<BbsdevDrp> missing = ReadBbsdevDrp(dir.PathOf("NONE.DRP"), kNow);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.Why().find("there is no such file"), std::string::npos) << missing.Why();
}

}  // namespace

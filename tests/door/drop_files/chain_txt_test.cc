#include "door/drop_files/chain_txt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

// What Synchronet writes for an ANSI caller at 38400 bit/s on a 132x50
// screen with 45 minutes left: all 31 lines.
const std::vector<std::string> kRemote = {
    "27",           "JDOE",       "John Doe",   "",        "25",    "M", "100",      "10/14/26",
    "132",          "50",         "255",        "0",       "0",     "1", "0",        "2700",
    "C:\\GFILES\\", "C:\\DATA\\", "261022.LOG", "BBS.LOG", "38400", "1", "Test BBS", "Sam Sysop",
    "64000",        "0",          "1079",       "19",      "2",     "2", "8N1",
};

// Line numbers in the map count from 1, so File({{21, "KB"}}) replaces kRemote[20]. A count below
// 31 drops lines from the end; one above it would index past kRemote.
std::string File(std::map<int, std::string> changed = {}, const std::string& end = "\r\n",
                 std::size_t lines = 31) {
  std::string file;
  for (std::size_t i = 0; i < lines; ++i) {
    const int line = static_cast<int>(i) + 1;
    file += (changed.count(line) ? changed[line] : kRemote[i]) + end;
  }
  return file;
}

TEST(ChainTxt, ReadsTheCallerTheTimeTheSpeedAndTheScreen) {
  struct Case {
    const char* what;
    std::string file;
    std::int32_t baud;
    std::string name, alias;
    std::int32_t seconds;
    std::uint8_t graphics;
    int width, height;
  };
  // Speed 0 has two sources to keep apart: KB means a local session and gives 0, while the number
  // 0 means a remote caller of unknown speed and gives 115200. Either name stands in for the other
  // when one is missing. Only the escape byte leaves the name, so the "[2J" after it stays. An
  // unusable screen size is reported as 0 by 0 and does not refuse the file.
  const std::vector<Case> cases = {
      {"as Synchronet writes it", File(), 38400, "John Doe", "JDOE", 2700, kAnsi, 132, 50},
      {"LF line ends and no ANSI", File({{14, "0"}}, "\n"), 38400, "John Doe", "JDOE", 2700,
       kPlainText, 132, 50},
      {"a local session", File({{21, "KB"}}), 0, "John Doe", "JDOE", 2700, kAnsi, 132, 50},
      {"kb in lower case", File({{21, " kb "}}), 0, "John Doe", "JDOE", 2700, kAnsi, 132, 50},
      {"speed 0 on a remote line", File({{21, "0"}}), 115200, "John Doe", "JDOE", 2700, kAnsi, 132,
       50},
      {"seconds with decimals, as WWIV writes them", File({{16, "   3600.00"}}), 38400, "John Doe",
       "JDOE", 3600, kAnsi, 132, 50},
      {"no real name: the alias", File({{3, ""}}), 38400, "JDOE", "JDOE", 2700, kAnsi, 132, 50},
      {"no alias: the real name", File({{2, ""}}), 38400, "John Doe", "John Doe", 2700, kAnsi, 132,
       50},
      {"control characters left out of names", File({{3, "John\x1b[2J Doe"}}), 38400, "John[2J Doe",
       "JDOE", 2700, kAnsi, 132, 50},
      {"no screen size", File({{9, ""}, {10, "x"}}), 38400, "John Doe", "JDOE", 2700, kAnsi, 0, 0},
      {"a screen size no screen has", File({{9, "0"}, {10, "99999"}}), 38400, "John Doe", "JDOE",
       2700, kAnsi, 0, 0},
      {"negative seconds are none", File({{16, "-5"}}), 38400, "John Doe", "JDOE", 0, kAnsi, 132,
       50},
      {"the 21 lines read are enough", File({}, "\r\n", 21), 38400, "John Doe", "JDOE", 2700, kAnsi,
       132, 50},
      {"1Ah ends it", File({}, "\r\n", 21) + "\x1a" + "garbage", 38400, "John Doe", "JDOE", 2700,
       kAnsi, 132, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Result<ChainTxt> read = ParseChainTxt(c.file);
    ASSERT_TRUE(read) << read.Why();
    EXPECT_EQ(read->baudRate, c.baud);
    EXPECT_EQ(read->userName, c.name);
    EXPECT_EQ(read->userAlias, c.alias);
    EXPECT_EQ(read->secondsLeft, c.seconds);
    EXPECT_EQ(read->graphicsMode, c.graphics);
    EXPECT_EQ(read->screenWidth, c.width);
    EXPECT_EQ(read->screenHeight, c.height);
  }
}

TEST(ChainTxt, RefusesAFileWithoutTheTimeOrTheSpeedNamingTheLine) {
  struct Case {
    const char* what;
    std::string file;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"no seconds", File({{16, ""}}), "line 16, the seconds left"},
      {"seconds that are no number", File({{16, "lots"}}), "line 16, the seconds left"},
      {"seconds with letters after the point", File({{16, "60.5x"}}), "line 16"},
      {"an overlong seconds line", File({{16, "1" + std::string(100, '0')}}), "line 16"},
      {"no speed", File({{21, ""}}), "line 21, the speed, must be KB"},
      {"a speed that is a word", File({{21, "fast"}}), "line 21"},
      {"a negative speed", File({{21, "-2400"}}), "line 21"},
      {"cut before the speed", File({}, "\r\n", 20), "line 21"},
      {"an empty file", "", "line 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Result<ChainTxt> read = ParseChainTxt(c.file);
    ASSERT_FALSE(read);
    EXPECT_NE(read.Why().find(c.why), std::string::npos) << read.Why();
  }
}

TEST(ChainTxt, ReadInPiecesAsFromWholeAndAnyLongLineCostsOnlyItsPrefix) {
  const std::string file = File({{4, std::string(100000, 'x')}});
  ChainTxtParser parser;
  for (char c : file) parser.Feed(std::string_view(&c, 1));
  platform::Result<ChainTxt> pieces = parser.Finish();
  platform::Result<ChainTxt> whole = ParseChainTxt(file);
  // Both results are asserted together because the comparison below reads through both of them.
  ASSERT_TRUE(pieces && whole);
  EXPECT_EQ(pieces->userName, whole->userName);
  EXPECT_EQ(pieces->secondsLeft, 2700);
  EXPECT_EQ(pieces->screenWidth, 132);
}

class ChainTxtFile : public DoorTest {};

TEST_F(ChainTxtFile, ReadFromTheDropDirectoryInAnyCaseItFillsTheSessionRecord) {
  fixture::TempDir dir;
  dir.Write("chain.txt", File());
  // ReadChainTxt is given the directory and adds the file name itself. The file was written in
  // lower case, so the name has to be matched without regard to case.
  platform::Result<ChainTxt> read = ReadChainTxt(dir.PathOf("") + "/");
  ASSERT_TRUE(read) << read.Why();
  TakeChainTxt(*read);
  EXPECT_EQ(DoorState.UserName, "John Doe");
  EXPECT_EQ(DoorState.UserAlias, "JDOE");
  EXPECT_EQ(DoorState.BaudRate, 38400);
  EXPECT_EQ(DoorState.SecondsLeft, 2700);
  EXPECT_EQ(DoorState.ScreenWidth, 132);
  EXPECT_EQ(DoorState.ScreenHeight, 50);
  EXPECT_EQ(DoorScreenSize().width, 132) << "the door is given the file's screen";
  EXPECT_EQ(DoorScreenSize().height, 50);
  dir.Write("chain.txt", File({{16, "x"}}));
  platform::Result<ChainTxt> bad = ReadChainTxt(dir.PathOf("") + "/");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.Why().starts_with("CHAIN.TXT: line 16")) << bad.Why();
}

}  // namespace

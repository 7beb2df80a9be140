/*
 * Writes DORINFO1.DEF files into a temporary directory and checks what ReadDropFile leaves in the
 * global DoorState. Most tests change one line of kTypical and look at the field it feeds; the
 * line tables first set that field to a value the file cannot give, so a 0 is seen to be written
 * and not merely left. Failures take two ways: a file that cannot be opened sets DoorError and
 * leaves the caller's fields alone, while a read error ends the program through the exit handler,
 * which a test replaces with one that throws.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

using Lines = std::array<std::string, 12>;

// What a BBS typically leaves for a remote ANSI caller with an hour left.
const Lines kTypical = {
    "BRINVALE BBS", "SYSOP", "NAME", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE",
    "SPRINGFIELD",  "1",     "100",  "60",
};

// The last line gets its end as well, so a test for a file without a final line end has to cut it
// off.
std::string Join(const Lines& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// The typical file with one line (1-based) replaced.
std::string WithLine(std::size_t number, std::string text) {
  Lines lines = kTypical;
  lines[number - 1] = std::move(text);
  return Join(lines);
}

// DoorState is global and outlives a test, so SetUp starts from a fresh record.
class DropFile : public ::testing::Test {
 protected:
  fixture::TempDir directory;

  void SetUp() override { DoorState = DoorRecord{}; }
  // Takes away the throwing handler one test installs, so that it does not stay behind for later
  // tests.
  void TearDown() override { platform::SetExitHandler(nullptr); }

  // Overwrites the file of the call before, so a table can call it row by row. ReadDropFile gets
  // the directory and works out the file's name itself.
  void Read(std::string_view bytes) {
    directory.Write("DORINFO1.DEF", bytes);
    ReadDropFile(directory.DosPathOf(""));
  }

  // Values no drop file in these tests gives, to see that a failed read
  // leaves every field alone.
  void FillWithMarkers() {
    DoorState.ComPort = 77;
    DoorState.BaudRate = 777;
    DoorState.UserName = "Marker Name";
    DoorState.UserAlias = "Marker Alias";
    DoorState.GraphicsMode = 7;
    DoorState.SecondsLeft = 7777;
  }

  // Leaves out DoorError, which a failed open is meant to change.
  void ExpectMarkersKept() {
    EXPECT_EQ(DoorState.ComPort, 77);
    EXPECT_EQ(DoorState.BaudRate, 777);
    EXPECT_EQ(DoorState.UserName, "Marker Name");
    EXPECT_EQ(DoorState.UserAlias, "Marker Alias");
    EXPECT_EQ(DoorState.GraphicsMode, 7);
    EXPECT_EQ(DoorState.SecondsLeft, 7777);
  }
};

TEST_F(DropFile, FillsTheSessionFromATypicalFile) {
  DoorState.DoorError = kDoorNotOpen;
  Read(Join(kTypical));
  EXPECT_EQ(DoorState.ComPort, 1);
  EXPECT_EQ(DoorState.BaudRate, 2400);
  EXPECT_EQ(DoorState.UserName, "John Doe");
  // No line of this format feeds the alias separately, so it is given the same name.
  EXPECT_EQ(DoorState.UserAlias, "John Doe");
  EXPECT_EQ(DoorState.GraphicsMode, kAnsi);
  EXPECT_EQ(DoorState.SecondsLeft, 3600);
  // Success is not reported: an earlier code stays.
  EXPECT_EQ(DoorState.DoorError, kDoorNotOpen);
}

TEST_F(DropFile, TakesThePortFromTheFourthCharacterOnly) {
  struct Case {
    std::string line;
    std::int32_t port;
  };
  // "COM10" gives 1, because the digit after the fourth character is not looked at. Lines too
  // short to have a fourth character, and ones with something other than a digit there, give 0.
  const std::vector<Case> cases = {
      {"COM2", 2}, {"COM10", 1}, {"COM", 0}, {"", 0}, {"COMX", 0}, {"COM-", 0}, {"COM 2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 4: \"" + c.line + "\"");
    DoorState.ComPort = 99;
    Read(WithLine(4, c.line));
    EXPECT_EQ(DoorState.ComPort, c.port);
  }
}

TEST_F(DropFile, TakesTheSpeedFromWhatPrecedesTheFirstBlank) {
  struct Case {
    std::string line;
    std::int32_t baud;
  };
  // Without a blank the whole line has to be the number, so "38400" counts and "2400,N,8,1" does
  // not. A leading blank leaves nothing before it, hence 0. Text after the blank may be of any
  // length, but a number too large to hold gives 0 and not the largest value.
  const std::vector<Case> cases = {
      {"19200 BAUD,N,8,1", 19200},
      {"0 BAUD", 0},
      {"2400,N,8,1", 0},
      {" 2400 BAUD", 0},
      {"38400", 38400},
      {"", 0},
      {"9600 " + std::string(100'000, 'x'), 9600},
      {std::string(100'000, '9') + " BAUD", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 5: \"" + c.line.substr(0, 40) + "\"");
    DoorState.BaudRate = 99;
    Read(WithLine(5, c.line));
    EXPECT_EQ(DoorState.BaudRate, c.baud);
  }
}

TEST_F(DropFile, JoinsAndProperCasesTheCallersName) {
  struct Case {
    std::string first;
    std::string last;
    std::string name;
  };
  // The joined name is held to 35 characters: 30 letters, a blank and "Klmn" in the fifth row, or
  // "John Y" and 29 more in the last. A missing first name leaves the joining blank in front,
  // while a missing last name leaves none behind. A letter after a hyphen or an apostrophe is a
  // capital too.
  const std::vector<Case> cases = {
      {"JOHN", "O'BRIEN", "John O'Brien"},
      {"mary-ann", "", "Mary-Ann"},
      {"", "SMITH", " Smith"},
      {"", "", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "KLMNOPQRST", "Abcdefghijklmnopqrstuvwxyzabcd Klmn"},
      {std::string(100'000, 'X'), "DOE", "X" + std::string(34, 'x')},
      {"JOHN", std::string(100'000, 'Y'), "John Y" + std::string(29, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lines 7 and 8: \"" + c.first.substr(0, 40) + "\", \"" + c.last.substr(0, 40) +
                 "\"");
    Lines lines = kTypical;
    lines[6] = c.first;
    lines[7] = c.last;
    Read(Join(lines));
    EXPECT_EQ(DoorState.UserName, c.name);
    EXPECT_EQ(DoorState.UserAlias, c.name);
  }
}

TEST_F(DropFile, KeepsTheLowEightBitsOfTheGraphicsMode) {
  struct Case {
    std::string line;
    std::uint8_t mode;
  };
  // 256 is 100h, whose low eight bits are 0; 257 leaves 1 and -1 leaves 255. Text that is no
  // number counts as 0.
  const std::vector<Case> cases = {
      {"0", kPlainText}, {"2", kAvatar}, {"256", 0}, {"257", 1}, {"-1", 255}, {"ANSI", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 10: \"" + c.line + "\"");
    DoorState.GraphicsMode = 99;
    Read(WithLine(10, c.line));
    EXPECT_EQ(DoorState.GraphicsMode, c.mode);
  }
}

TEST_F(DropFile, TurnsTheMinutesLeftIntoSeconds) {
  struct Case {
    std::string line;
    std::int32_t seconds;
  };
  // Leading blanks are passed over but a trailing one spoils the number. "$10" is hexadecimal, 16
  // minutes or 960 seconds. 35791395 times 60 is 2147483700, and less 4294967296 that is
  // -2147483596; 2147483648 does not fit before the multiplication and so gives 0.
  const std::vector<Case> cases = {
      {"45", 2700},
      {"45 ", 0},
      {"-5", -300},
      {"$10", 960},
      {"   45", 2700},
      {"", 0},
      // 35791395 minutes is past the 32-bit range in seconds and wraps.
      {"35791395", -2147483596},
      {"2147483648", 0},
      // Neither leading blanks nor leading zeros make a line too long to count.
      {std::string(100'000, ' ') + "45", 2700},
      {std::string(100'000, '0') + "45", 2700},
      {std::string(100'000, '4'), 0},
      {"45" + std::string(100'000, ' '), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 12: \"" + c.line.substr(0, 40) + "\" (" + std::to_string(c.line.size()) +
                 " characters)");
    DoorState.SecondsLeft = 99;
    Read(WithLine(12, c.line));
    EXPECT_EQ(DoorState.SecondsLeft, c.seconds);
  }
}

TEST_F(DropFile, ReadsAFileWithLineFeedsAloneAsOneSkippedLine) {
  FillWithMarkers();
  Read(Join(kTypical, "\n"));
  EXPECT_EQ(DoorState.ComPort, 0);
  EXPECT_EQ(DoorState.BaudRate, 0);
  EXPECT_EQ(DoorState.UserName, "");
  EXPECT_EQ(DoorState.UserAlias, "");
  EXPECT_EQ(DoorState.GraphicsMode, 0);
  EXPECT_EQ(DoorState.SecondsLeft, 0);
}

TEST_F(DropFile, ReadsMissingLinesAsEmpty) {
  FillWithMarkers();
  std::string sevenLines;
  for (std::size_t i = 0; i < 7; ++i) sevenLines += kTypical[i] + "\r\n";
  Read(sevenLines);
  EXPECT_EQ(DoorState.ComPort, 1);
  EXPECT_EQ(DoorState.BaudRate, 2400);
  EXPECT_EQ(DoorState.UserName, "John");
  EXPECT_EQ(DoorState.UserAlias, "John");
  EXPECT_EQ(DoorState.GraphicsMode, 0);
  EXPECT_EQ(DoorState.SecondsLeft, 0);
}

TEST_F(DropFile, AcceptsCarriageReturnsWithOrWithoutLineFeeds) {
  const std::vector<std::string> files = {
      Join(kTypical, "\r\n"),
      Join(kTypical, "\r"),
      // The last line needs no line end at all.
      Join(kTypical, "\r").substr(0, Join(kTypical, "\r").size() - 1),
      "BRINVALE BBS\rSYSOP\r\nNAME\rCOM1\r\n2400 BAUD,N,8,1\r0\r\nJOHN\rDOE\r\nSPRINGFIELD\r1\r\n"
      "100\r60\r\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(::testing::PrintToString(file));
    // A fresh record for each file, or the values of the one before would hide a file that was not
    // read.
    DoorState = DoorRecord{};
    Read(file);
    EXPECT_EQ(DoorState.ComPort, 1);
    EXPECT_EQ(DoorState.BaudRate, 2400);
    EXPECT_EQ(DoorState.UserName, "John Doe");
    EXPECT_EQ(DoorState.GraphicsMode, kAnsi);
    EXPECT_EQ(DoorState.SecondsLeft, 3600);
  }
}

TEST_F(DropFile, TakesALineFeedNotAfterACarriageReturnAsACharacter) {
  Lines lines = kTypical;
  // The LF stays in the name, and since it does not start a new word the h after it is lowered.
  lines[6] = "JO\nHN";
  Read(Join(lines));
  EXPECT_EQ(DoorState.UserName, "Jo\nhn Doe");

  // Only one LF belongs to the line end; the next starts line 12.
  std::string file = Join(kTypical);
  file.insert(file.find("100\r\n") + 5, "\n");
  DoorState = DoorRecord{};
  Read(file);
  EXPECT_EQ(DoorState.GraphicsMode, kAnsi);
  EXPECT_EQ(DoorState.SecondsLeft, 0);
}

TEST_F(DropFile, StopsAtTheEndOfFileCharacter) {
  Lines lines = kTypical;
  lines[6] = "JO\x1AHN";
  Read(Join(lines));
  EXPECT_EQ(DoorState.ComPort, 1);
  EXPECT_EQ(DoorState.BaudRate, 2400);
  EXPECT_EQ(DoorState.UserName, "Jo");
  EXPECT_EQ(DoorState.GraphicsMode, 0);
  EXPECT_EQ(DoorState.SecondsLeft, 0);

  // Right after a CR it ends the file just the same.
  std::string file = Join(kTypical);
  file.insert(file.find("JOHN"), "\x1A");
  DoorState = DoorRecord{};
  Read(file);
  EXPECT_EQ(DoorState.BaudRate, 2400);
  EXPECT_EQ(DoorState.UserName, "");
  EXPECT_EQ(DoorState.SecondsLeft, 0);
}

TEST_F(DropFile, SkipsAFirstLineOfAnyLength) {
  // Every position of the CR LF against the reader's buffer, for any buffer of
  // up to a kilobyte or so, and then one line far longer than any buffer.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 1100; ++length) lengths.push_back(length);
  lengths.push_back(100'000);
  for (std::size_t length : lengths) {
    SCOPED_TRACE("line 1 of " + std::to_string(length) + " characters");
    DoorState = DoorRecord{};
    Read(WithLine(1, std::string(length, 'B')));
    // ASSERT and not EXPECT, so the first length that fails ends the test instead of repeating the
    // failure for a thousand others.
    ASSERT_EQ(DoorState.ComPort, 1);
    ASSERT_EQ(DoorState.BaudRate, 2400);
    ASSERT_EQ(DoorState.UserName, "John Doe");
    ASSERT_EQ(DoorState.SecondsLeft, 3600);
  }
}

TEST_F(DropFile, FindsTheFileWhateverTheCaseOfItsName) {
  directory.Write("dorinfo1.def", Join(kTypical));
  ReadDropFile(directory.DosPathOf(""));
  // Success sets no code, so this is the value the fresh record started with.
  EXPECT_EQ(DoorState.DoorError, kDoorOk);
  EXPECT_EQ(DoorState.UserName, "John Doe");
}

TEST_F(DropFile, ReadsTheNodesOwnFileWhenAskedTo) {
  directory.Write("DORINFO1.DEF", WithLine(7, "FIRST"));
  directory.Write("DORINFO12.DEF", WithLine(7, "TWELFTH"));
  DoorState.NodeNumber = 12;

  // The node number alone does not choose the node's file: with NodeDropFile still off,
  // DORINFO1.DEF is read although the node is 12.
  ReadDropFile(directory.DosPathOf(""));
  EXPECT_EQ(DoorState.UserName, "First Doe");

  DoorState.NodeDropFile = true;
  ReadDropFile(directory.DosPathOf(""));
  EXPECT_EQ(DoorState.UserName, "Twelfth Doe");
}

TEST_F(DropFile, ReportsAFileThatCannotBeOpenedAndChangesNothingElse) {
  fixture::TempDir withDirectory;
  std::filesystem::create_directory(withDirectory.path() / "DORINFO1.DEF");
  fixture::TempDir withFifo;
  // Opening a FIFO for reading normally waits for a writer, so a reader that did not refuse it
  // would hang here.
  ASSERT_EQ(::mkfifo((withFifo.path() / "DORINFO1.DEF").c_str(), 0644), 0);
  fixture::TempDir empty;
  fixture::TempDir onlyNodeOne;
  // Node 12 has no file of its own here, and the last row shows that node 1's is not taken in its
  // place.
  onlyNodeOne.Write("DORINFO1.DEF", Join(kTypical));

  struct Case {
    const char* what;
    std::string directory;
    bool nodeFile;
  };
  const std::vector<Case> cases = {
      {"a directory of that name", withDirectory.DosPathOf(""), false},
      {"a FIFO of that name", withFifo.DosPathOf(""), false},
      {"no such file", empty.DosPathOf(""), false},
      {"no such directory", empty.DosPathOf("") + "MISSING\\", false},
      {"no file for node 12", onlyNodeOne.DosPathOf(""), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the error left by the row before, which would otherwise pass for this row's.
    DoorState = DoorRecord{};
    DoorState.NodeDropFile = c.nodeFile;
    DoorState.NodeNumber = 12;
    FillWithMarkers();
    ReadDropFile(c.directory);
    EXPECT_EQ(DoorState.DoorError, kDropFileNotOpened);
    ExpectMarkersKept();
  }
}

TEST_F(DropFile, StopsTheProgramOnAReadError) {
  // Reading the process's own memory at address 0 fails with an I/O error,
  // yet the file is a regular one as far as opening it goes.
  std::filesystem::create_symlink("/proc/self/mem", directory.path() / "DORINFO1.DEF");
  // Throws to get back into the test, where the program would normally end. If the handler never
  // runs, code stays 0 and the check at the end fails.
  platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
  int code = 0;
  try {
    ReadDropFile(directory.DosPathOf(""));
  } catch (const ProcessEnded& ended) {
    code = ended.code;
  }
  EXPECT_EQ(code, platform::kReadPastEnd);
}

TEST(LowerText, LowersOnlyTheLettersAToZ) {
  // The characters @ and [ stand just before A and after Z in ASCII, and the backquote and { just
  // before a and after z, so a range one too wide shows up.
  EXPECT_EQ(LowerText("Hello WORLD 123 @[`{"), "hello world 123 @[`{");
  // Bytes from 80h up are passed through, even where a code page has capital letters there.
  EXPECT_EQ(LowerText("\x8E\x99\x80"), "\x8E\x99\x80");
  EXPECT_EQ(LowerText(""), "");
}

}  // namespace

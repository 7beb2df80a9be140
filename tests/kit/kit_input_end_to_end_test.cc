// The kit's input tools as a caller on a socket meets them: a line of input
// that the minute warning falls into, and a terminal's answers at prompts.

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/vterm_screen.h"

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
const std::string kWarning = "* You have less then 1 minute left online!";
// A status answer, device attributes and the text area's size, as terminals
// send them when asked.
const std::string kAnswers = "\x1b[0n\x1b[?1;2c\x1b[8;25;80t";

// DOOR.SYS for a caller on the door's standard input and output with
// `seconds` left.
std::string DoorSys(int seconds) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "1";
  lines[9] = "JANE CALLER";
  lines[17] = std::to_string(seconds);
  lines[18] = std::to_string(seconds / 60);
  lines[19] = "GR";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

program_run::Launch Door(const fixture::TempDir& dir, const std::string& program) {
  program_run::Launch launch;
  launch.program = program;
  launch.arguments = {"node1", "--log=none", "--watch-dir=" + dir.PathOf("watch")};
  launch.directory = dir.path();
  return launch;
}

// The row of the caller's screen that reads `text`, counted from the top, or 0.
int RowReading(const TerminalScreen& screen, const std::string& text) {
  for (int row = 1; row <= TerminalScreen::kRows; ++row) {
    if (screen.RowText(row) == text) return row;
  }
  return 0;
}

// The caller types part of a name, the minute warning comes, and the caller
// mends and ends the line: the field stands below the warning as the door
// took it.
TEST(KitInputOnASocket, MinuteWarningInTheMiddleOfALineLeavesTheFieldAsTheDoorTakesIt) {
  fixture::TempDir dir;
  // The warning falls a few seconds after the door opens, while the caller
  // is at the field.
  dir.Write("node1/DOOR.SYS", DoorSys(64));
  program_run::Process door(Door(dir, LINE_DOOR_BINARY));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Name: ", kGenerous)) << door.callerBytes << door.localScreen;
  door.Send("Dorx");
  ASSERT_TRUE(door.WaitForText(kWarning, kGenerous)) << door.callerBytes;
  door.Send("\by\r");
  ASSERT_TRUE(door.WaitForText("(Y/n) ", kGenerous)) << door.callerBytes;
  door.Send("y");
  ASSERT_TRUE(door.WaitForText("Pick: ", kGenerous)) << door.callerBytes;
  door.Send("1");
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;

  TerminalScreen screen;
  screen.Feed(door.callerBytes);
  const int got = RowReading(screen, "got [Dory]");
  ASSERT_GT(got, 1) << screen.Dump();
  EXPECT_EQ(screen.RowText(got - 1), "Name: Dory") << screen.Dump();
  const int warning = RowReading(screen, kWarning);
  EXPECT_GT(warning, 0) << screen.Dump();
  EXPECT_LT(warning, got - 1) << "the field is below the warning\n" << screen.Dump();
  EXPECT_EQ(screen.Attribute(1, got - 1), 0x0E) << "the prompt in its colour";
  EXPECT_EQ(screen.Attribute(7, got - 1), 0x0F) << "the field in its own";
}

// Answers the caller's terminal sends pass no prompt and type nothing: the
// key the caller presses after them does.
TEST(KitInputOnASocket, TerminalAnswersPassNoPromptAndTheKeyAfterThemDoes) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR.SYS", DoorSys(3600));
  program_run::Process door(Door(dir, LINE_DOOR_BINARY));
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Name: ", kGenerous)) << door.callerBytes << door.localScreen;
  door.Send(kAnswers + "Do" + kAnswers + "ry\r");
  ASSERT_TRUE(door.WaitForText("(Y/n) ", kGenerous)) << door.callerBytes;
  door.Send(kAnswers + "n");
  ASSERT_TRUE(door.WaitForText("Pick: ", kGenerous)) << door.callerBytes;
  door.Send(kAnswers + "2");
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  TerminalScreen screen;
  screen.Feed(door.callerBytes);
  EXPECT_GT(RowReading(screen, "Name: Dory"), 0) << screen.Dump();
  EXPECT_GT(RowReading(screen, "got [Dory]"), 0) << screen.Dump();
  EXPECT_GT(RowReading(screen, "Again? (Y/n) N"), 0) << screen.Dump();
  EXPECT_GT(RowReading(screen, "Pick: 2"), 0) << screen.Dump();
}

// A door that reads any key: each answer, alone or in one piece with the
// others, is no key press at all.
TEST(KitInputOnASocket, TerminalAnswersAreNoKeyPressForADoorThatTakesAnyKey) {
  const std::vector<std::string> answers = {"\x1b[0n", "\x1b[?1;2c", "\x1b[8;25;80t", kAnswers};
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer.substr(1));
    fixture::TempDir dir;
    dir.Write("node1/DOOR.SYS", DoorSys(3600));
    program_run::Process door(Door(dir, KEY_DOOR_BINARY));
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("q ends.", kGenerous)) << door.callerBytes << door.localScreen;
    const std::size_t before = door.callerBytes.size();
    door.Send(answer + "a" + answer + "q");
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
    EXPECT_EQ(door.callerBytes.substr(before), "key [a] code 61\r\nkey [q] code 71\r\n");
  }
}

}  // namespace

#include "kit/kit_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/command_line.h"

namespace {

bool TakeColour(std::string_view name, std::optional<std::string_view> value, std::string& error) {
  if (name != "colour") return false;
  if (!value) error = "--colour needs a value";
  return true;
}

KitDoor Door() {
  KitDoor door;
  door.name = "Test Door";
  door.command = "test-door";
  door.version = "2.5";
  door.about = "Tests the kit.\n";
  door.options = "  --colour=N             the door's own option\n";
  door.option = &TakeColour;
  return door;
}

TEST(KitCommandLine, GivesTheDoorItsOptionsAndTheWordsAfterTheDropPath) {
  KitCommandLine line = ParseKitCommandLine(
      {"--colour=3", "/srv/bbs/node 1", "--line=fd:5", "one", "--telnet", "two"}, Door());
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.dropArgument, "/srv/bbs/node 1");
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(line.lineGiven);
  EXPECT_EQ(line.session.line.descriptor, 5);
  EXPECT_TRUE(line.session.line.telnet);
}

TEST(KitCommandLine, SaysWhatBrinvaleSaysOfEveryOptionBothTake) {
  // The shared options mean and say the same in any door as in Brinvale.
  const std::vector<std::string_view> arguments = {
      "--line=fd:x",     "--line=tcp:host", "--speed=fast", "--charset=latin1", "--drive=E",
      "--local=",        "--node=256",      "--log=",       "--watch-dir=",     "--telnet=yes",
      "--dump-screen=1", "--help=me",       "--line",       "--bogus",
  };
  for (std::string_view argument : arguments) {
    SCOPED_TRACE(std::string(argument));
    KitCommandLine kit = ParseKitCommandLine({argument, "node1"}, Door());
    CommandLine brinvale = ParseCommandLine({argument, "node1"});
    EXPECT_NE(kit.error, "");
    EXPECT_EQ(kit.error, brinvale.error);
  }
}

TEST(KitCommandLine, RefusesWhatNeitherTheKitNorTheDoorKnows) {
  EXPECT_EQ(ParseKitCommandLine({"--keys", "node1"}, Door()).error, "unknown option --keys");
  EXPECT_EQ(ParseKitCommandLine({"--colour"}, Door()).error, "--colour needs a value");
  KitDoor plain = Door();
  plain.option = nullptr;
  EXPECT_EQ(ParseKitCommandLine({"--colour=1"}, plain).error, "unknown option --colour");
}

TEST(KitCommandLine, HelpShowsTheDoorsTextAndTheDropFilesItAccepts) {
  KitDoor door = Door();
  door.dropFiles = kDorinfo1Def;
  std::string help = KitUsageText(door);
  EXPECT_TRUE(
      help.starts_with("Usage: test-door [OPTIONS] DROPPATH [ARGUMENTS]\n\nTests the kit.\n"))
      << help;
  EXPECT_NE(help.find("holds DORINFO1.DEF"), std::string::npos) << help;
  EXPECT_NE(help.find("--colour=N"), std::string::npos) << help;
  EXPECT_NE(help.find(kDoorOptionsHelp), std::string::npos) << help;
}

}  // namespace
